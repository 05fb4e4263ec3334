#pragma once
// The plugin commands the page of the main window may call. The program's own
// commands are not listed here: every one of them may be called. Any plugin
// call ("plugin:<plugin>|<command>") outside this table is refused before it
// runs with "Command {} not allowed by ACL".
#include <string>
#include <string_view>
#include <vector>

namespace plixta::config {

class PermissionTable {
 public:
  // The grant of the window `main`: the core default sets, the always-on-top
  // switch, clipboard text and image reads and text writes, the open dialog,
  // whole-file reads, logging, the opener, process exit and restart, the
  // updater and the websocket client.
  static PermissionTable main_window();

  // True when `command` (the full "plugin:x|y" name) is granted to `window`.
  bool allows(std::string_view command, std::string_view window) const;

  const std::vector<std::string>& commands() const { return commands_; }

 private:
  std::string window_;
  std::vector<std::string> commands_;  // sorted
};

}  // namespace plixta::config
