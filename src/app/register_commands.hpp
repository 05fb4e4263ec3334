#pragma once
#include "dispatch/command.hpp"

namespace plixta::app {

// Fills the fixed command table with every module's commands.
void register_commands(dispatch::CommandTable& table);

}  // namespace plixta::app
