#pragma once
// The commands of the application itself, all answered on the UI thread:
// check_cloud_config, get_user_context, set_user_context,
// get_window_pin_support and set_back_button_active.
#include "dispatch/command.hpp"

namespace plixta::app {

void register_app_commands(dispatch::CommandTable& table);

}  // namespace plixta::app
