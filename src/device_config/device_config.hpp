#pragma once
// The device configuration `config.json` in the application data root: where
// the user chose to keep the board data (a custom data location, or none).
// Read afresh by every operation that needs it; nothing caches it. Written
// with atomic_write, so a crash never leaves a half-written file that would
// forget the custom location.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::device_config {

struct DeviceConfig {
  std::string version = "1.0.0";
  std::optional<std::string> data_directory;  // exactly as recorded
  std::optional<std::string> migrated_at;     // RFC 3339, when it was recorded
};

// An object: "version" required text, the other two text or null, other keys
// ignored, a key given twice or trailing text refused.
Result<DeviceConfig> read_device_config(std::string_view text);
// Indented, keys in the order version, dataDirectory, migratedAt; unset keys left out.
std::string device_config_to_json(const DeviceConfig& config);

// config.json of `root`; a missing, unreadable or invalid file gives the
// defaults (only the log tells the cases apart) and stays as it is.
DeviceConfig load_device_config(const std::filesystem::path& root);
// "Failed to write config.json: {}" with atomic_write's text.
Status save_device_config(const std::filesystem::path& root, const DeviceConfig& config);
// Checks that `path` is a listable folder, then records it with the current time.
// "Path does not exist or is not a directory: {}", "Cannot access directory: {}".
Status set_custom_data_dir(const std::filesystem::path& root, const std::string& path);

// True when the path is a directory (links followed) that can be listed.
bool is_accessible_dir(const std::filesystem::path& path);

}  // namespace plixta::device_config
