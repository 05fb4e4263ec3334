#pragma once
// The shell's plugin commands, the calls the page names "plugin:<plugin>|<command>".
// Every call first meets the permission list of the fixed configuration: a
// command it does not grant to the calling window is refused with
// "Command {} not allowed by ACL" before anything runs. Granted commands that
// this build offers:
//   log|log                      {level 1..5, message}: the page's line into the core's log
//   fs|read_file                 {path}: whole file as raw bytes, only inside the read scope
//   opener|open_url              {url}: http, https and mailto addresses only
//   opener|reveal_item_in_dir    {path} or {paths}
//   clipboard-manager|read_text  → text or null
//   clipboard-manager|write_text {text}
//   clipboard-manager|read_image → an image resource id (or null), then
//   image|size {rid} → {width, height} and image|rgba {rid} → raw RGBA bytes
//   dialog|open                  {options: {title, filters, defaultPath, multiple, directory, recursive}}
//                                → null, a path, or a list of paths; chosen paths join the read scope
//   app|name, app|version, app|identifier
//   window|set_always_on_top     {value}
//   process|exit                 {code}
//   process|restart              starts the (possibly replaced) executable anew
//   event|emit                   {event, payload}: the page's event, back to its own listeners
// Without a service (the test host has no clipboard, dialogs or opener) the
// call answers a plain error text saying so.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/permissions.hpp"
#include "dispatch/command.hpp"
#include "platform/host.hpp"
#include "platform/services.hpp"

namespace plixta::platform::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";
bool is_plugin_call(std::string_view name);

using PluginCall = std::function<void(const dispatch::Request&, dispatch::Responder)>;

struct PluginContext {
  config::PermissionTable permissions;
  std::string app_name;
  std::string app_version;
  std::string app_identifier;
  Services services;  // members may be null
  // The main window while one exists (desktop); null in the test host.
  std::function<Window*()> main_window;
  // Ends the application with an exit code (desktop); null where the page may not end it.
  std::function<void(int)> request_exit;
  // Restarts the application (desktop; a recording stand-in in tests); null where unavailable.
  std::function<void()> request_restart;
  // Plugins built outside the shell (the updater), by full command name.
  std::vector<std::pair<std::string, PluginCall>> more_plugins;
  // Why a missing service is missing, e.g. "in the test host".
  std::string no_service_reason = "in this host";
};

class PluginRouter {
 public:
  explicit PluginRouter(PluginContext context);
  ~PluginRouter();
  // Answers the call exactly once (some plugins answer from another thread).
  void handle(dispatch::Request request, dispatch::Responder respond) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace plixta::platform::shell
