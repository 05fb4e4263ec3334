#pragma once
// Random version-4 UUIDs (36 lower-case characters with hyphens) from the
// system's secure random source, for new boards, migrated todo items and sync-state device ids.
#include <string>

namespace plixta::ids {

std::string new_uuid_v4();

}  // namespace plixta::ids
