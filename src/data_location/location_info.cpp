/*
 * Builds the Storage tab's view of the data location from the device config and the resolved data
 * folder, and clears the custom location from that config.
 */
#include "data_location/location_info.hpp"

#include "data_location/location_rules.hpp"
#include "device_config/device_config.hpp"
#include "logging/log.hpp"
#include "textutil/text.hpp"
#include "user_data/user_data.hpp"

namespace plixta::data_location {
namespace fs = std::filesystem;

json::Value to_json(const DataLocationInfo& info) {
  json::Object o;
  o.push_back("path", info.path);
  o.push_back("size", info.size);
  o.push_back("boardCount", info.board_count);
  o.push_back("isDefault", info.is_default);
  o.push_back("isWritable", info.is_writable);
  o.push_back("isUnavailable", info.is_unavailable);
  o.push_back("configuredPath", info.configured_path ? json::Value(*info.configured_path) : json::Value(nullptr));
  return o;
}

Result<DataLocationInfo> get_data_location() {
  PLIXTA_TRY(fs::path root, user_data::resolve_app_data_dir());
  const auto config = device_config::load_device_config(root);
  DataLocationInfo info;
  // A configured folder that cannot be accessed marks the location unavailable; it then counts as
  // default, and its path is reported separately in configured_path.
  info.is_unavailable = config.data_directory && !device_config::is_accessible_dir(*config.data_directory);
  PLIXTA_TRY(fs::path location, user_data::resolve_data_dir());
  info.size = directory_size(location);
  info.board_count = count_boards_in_location(location);
  // The path goes through utf8_lossy, so the reply holds UTF-8 text even when the folder name is
  // not valid UTF-8.
  info.path = text::utf8_lossy(location.string());
  info.is_writable = check_write_permission(location);
  info.is_default = !config.data_directory || info.is_unavailable;
  if (info.is_unavailable) info.configured_path = config.data_directory;
  return info;
}

// Drops the migration time together with the custom folder; a failed save is returned as the
// failure, and then nothing is logged.
Status reset_data_location() {
  PLIXTA_TRY(fs::path root, user_data::resolve_app_data_dir());
  auto config = device_config::load_device_config(root);
  config.data_directory.reset();
  config.migrated_at.reset();
  PLIXTA_CHECK(device_config::save_device_config(root, config));
  log::info("device_config", "Reset data location to default");
  log::info("data_location", "Data location reset to default");
  return {};
}

}  // namespace plixta::data_location
