#pragma once
#include "dispatch/command.hpp"
#include "platform/services.hpp"

namespace plixta::app {

// Fills the fixed command table with every module's commands. A service the
// host lacks is null (the test host has no clipboard or dialogs of its own).
void register_commands(dispatch::CommandTable& table, const platform::Services& services);

}  // namespace plixta::app
