/*
 * Registers five application-level commands in a command table, all answered on the UI thread.
 * Each handler reads its arguments through Args, with PLIXTA_TRY returning a refusal early, and
 * replies with a JSON value: the cloud configuration check, the current user id, null after
 * switching users, a supported/reason object for window pinning, and null for the back button.
 */
#include "app/app_commands.hpp"

#include "config/cloud_settings.hpp"
#include "dispatch/args.hpp"
#include "user_data/user_data.hpp"

namespace plixta::app {

using dispatch::Args;
using dispatch::Outcome;
using dispatch::Reply;
using dispatch::Request;

namespace {

Outcome check_cloud_config(const Request&) { return Reply(config::to_json(config::check_cloud_config())); }

Outcome get_user_context(const Request&) {
  // "local" is the answer when no current user id is set.
  return Reply(json::Value(user_data::current_user_id().value_or("local")));
}

Outcome set_user_context(const Request& request) {
  // An absent userId reads as an empty optional and is passed on as is.
  PLIXTA_TRY(auto user_id, Args(request).optional_text("userId"));
  PLIXTA_CHECK(user_data::set_current_user(std::move(user_id)));
  return Reply(json::Value(nullptr));
}

// Keeping the window on top is available unless the display refuses it
// (Wayland grants no keep-above to a client).
Outcome get_window_pin_support(const std::function<std::optional<std::string>()>& unsupported_reason) {
  // A null function counts the same as one that gives no reason: pinning is supported.
  const std::optional<std::string> reason = unsupported_reason ? unsupported_reason() : std::nullopt;
  json::Object answer;
  answer.push_back("supported", !reason.has_value());
  if (reason) {
    answer.push_back("reason", *reason);
  } else {
    // The reason key is always present, null when pinning is supported, so the answer keeps a
    // fixed shape.
    answer.push_back("reason", nullptr);
  }
  return Reply(json::Value(std::move(answer)));
}

// The back-button bridge serves phone builds only; the desktop reads and ignores it.
Outcome set_back_button_active(const Request& request) {
  // The argument is still read, so a missing or non-boolean active value is refused.
  PLIXTA_TRY([[maybe_unused]] bool active, Args(request).boolean("active"));
  return Reply(json::Value(nullptr));
}

}  // namespace

void register_app_commands(dispatch::CommandTable& table,
                           std::function<std::optional<std::string>()> pin_unsupported_reason) {
  table.add(dispatch::ui_thread_command("check_cloud_config", check_cloud_config));
  table.add(dispatch::ui_thread_command("get_user_context", get_user_context));
  table.add(dispatch::ui_thread_command("set_user_context", set_user_context));
  // The lambda takes ownership of the reason function and keeps it for as long as the table holds
  // the command.
  table.add(dispatch::ui_thread_command(
      "get_window_pin_support",
      [reason = std::move(pin_unsupported_reason)](const Request&) { return get_window_pin_support(reason); }));
  table.add(dispatch::ui_thread_command("set_back_button_active", set_back_button_active));
}

}  // namespace plixta::app
