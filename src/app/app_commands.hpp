#pragma once
// The commands of the application itself, all answered on the UI thread:
// check_cloud_config, get_user_context, set_user_context,
// get_window_pin_support and set_back_button_active.
#include <functional>
#include <optional>
#include <string>

#include "dispatch/command.hpp"

namespace plixta::app {

// `pin_unsupported_reason` tells why keeping the window on top cannot be
// granted here (null or answering nothing: it can).
void register_app_commands(dispatch::CommandTable& table,
                           std::function<std::optional<std::string>()> pin_unsupported_reason = nullptr);

}  // namespace plixta::app
