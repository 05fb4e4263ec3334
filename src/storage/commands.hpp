#pragma once
// The board commands of the page: list, read, save whole or as a patch,
// create, place and reorder, delete, and the pending-operation commands.
#include "dispatch/command.hpp"

namespace plixta::storage {

void register_storage_commands(dispatch::CommandTable& table);

}  // namespace plixta::storage
