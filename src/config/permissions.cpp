/*
 * Builds the main window's table of allowed plugin commands and answers lookups against it.
 * main_window expands each plugin area into full "plugin:<plugin>|<command>" names, then sorts
 * them and removes duplicates. allows relies on that order for its binary search, and the table is
 * tied to exactly one window label.
 */
#include "config/permissions.hpp"

#include <algorithm>
#include <initializer_list>

namespace plixta::config {
namespace {

void add_area(std::vector<std::string>& out, std::string_view plugin, std::initializer_list<std::string_view> commands) {
  for (std::string_view c : commands) {
    // Plugin "fs" with command "read_file" gives "plugin:fs|read_file".
    std::string name = "plugin:";
    name += plugin;
    name += '|';
    name += c;
    out.push_back(std::move(name));
  }
}

}  // namespace

PermissionTable PermissionTable::main_window() {
  PermissionTable t;
  t.window_ = "main";
  auto& c = t.commands_;
  // The default sets of the shell's core areas.
  add_area(c, "app", {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
                      "supports_multiple_windows", "app_version"});
  add_area(c, "event", {"listen", "unlisten", "emit", "emit_to"});
  add_area(c, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  add_area(c, "menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                       "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                       "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
                       "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"});
  add_area(c, "path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                       "is_absolute"});
  add_area(c, "resources", {"close"});
  add_area(c, "tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                       "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                       "set_show_menu_on_left_click"});
  add_area(c, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  add_area(c, "window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                         "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                         "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
                         "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
                         "available_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name",
                         "scene_identifier", "internal_toggle_maximize"});
  // The single grants.
  add_area(c, "window", {"set_always_on_top"});
  // Single grants follow the core sets; any command of these plugins that is not named here stays
  // refused.
  add_area(c, "clipboard-manager", {"read_image", "read_text", "write_text"});
  add_area(c, "dialog", {"open"});
  add_area(c, "fs", {"read_file"});
  add_area(c, "log", {"log"});
  add_area(c, "opener", {"open_url", "reveal_item_in_dir"});
  add_area(c, "process", {"exit", "restart"});
  add_area(c, "updater", {"check", "download", "install", "download_and_install"});
  add_area(c, "websocket", {"connect", "send"});
  // Sorting is required for binary_search in allows, and unique then keeps a name repeated across
  // calls only once.
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  return t;
}

bool PermissionTable::allows(std::string_view command, std::string_view window) const {
  // Any window label other than "main" is refused outright, whatever the command.
  if (window != window_) return false;
  // The comparator goes through string_view so that a stored std::string and the string_view key
  // compare both ways. "plugin:fs|read_file" is granted, while "plugin:fs|write_file" is not,
  // since only read_file was added for fs.
  return std::binary_search(commands_.begin(), commands_.end(), command,
                            [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
}

}  // namespace plixta::config
