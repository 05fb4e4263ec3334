#pragma once
// The process-wide sync-in-progress lock. A pull or full sync holds it for
// its whole run; sign-out takes it before it touches the data folders, so a
// sync that spans a sign-out never writes the old account's boards into the
// folder of the next one.
#include "runtime/asio.hpp"

namespace plixta::sync_lock {

runtime::AsyncMutex& sync_in_progress();

}  // namespace plixta::sync_lock
