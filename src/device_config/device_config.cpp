/*
 * Reads, writes and checks config.json in the application data root. read_device_config walks the
 * JSON object against a three-key shape, refuses a key given twice and requires only "version";
 * device_config_to_json writes the same keys back. load_device_config turns a missing, unreadable
 * or unparsable file into a default DeviceConfig and logs which case happened; save_device_config
 * writes through atomic_write. set_custom_data_dir checks the folder first, then loads, changes
 * and saves, so a version already on disk is kept.
 */
#include "device_config/device_config.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"
#include "records/field_reading.hpp"
#include "util/time.hpp"

namespace plixta::device_config {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "device_config";
// The switch in read_device_config and the {0} passed to require_fields refer to these keys by
// position: 0 version, 1 dataDirectory, 2 migratedAt. Reordering them breaks both.
constexpr std::string_view kKeys[] = {"version", "dataDirectory", "migratedAt"};
constexpr json::RecordShape kShape{"struct DeviceConfig", kKeys, {}, 0, false};

// Gives the text in the JSON string form that json::append_string writes, for the debug log line.
std::string json_quoted(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}
// Shows an optional the way the debug line expects: Some("...") when set, None when empty.
std::string debug_text(const std::optional<std::string>& value) { return value ? "Some(" + json_quoted(*value) + ")" : "None"; }

}  // namespace

Result<DeviceConfig> read_device_config(std::string_view text) {
  return records::read_document<DeviceConfig>(text, [](const json::Value& value) -> Result<DeviceConfig> {
    DeviceConfig config;
    auto visit = [&](std::size_t i, const json::Value& v) -> Status {
      switch (i) {
        case 0: return records::read_into(config.version, v, json::read_string);
        case 1: return records::read_optional(config.data_directory, v, json::read_string);
        // Index 2 is migratedAt. Other keys are ignored by the shape and never reach this switch.
        default: return records::read_optional(config.migrated_at, v, json::read_string);
      }
    };
    // Refuse makes a repeated key an error; seen records which of the three keys appeared.
    PLIXTA_TRY(json::FieldMask seen, json::walk_record(value, kShape, json::Duplicates::Refuse, visit));
    // Only version is required. A document without it is refused, even though the struct has a
    // default version.
    PLIXTA_CHECK(json::require_fields(seen, kShape, {0}));
    return config;
  });
}

std::string device_config_to_json(const DeviceConfig& config) {
  json::Object o;
  o.push_back("version", config.version);
  if (config.data_directory) o.push_back("dataDirectory", *config.data_directory);
  if (config.migrated_at) o.push_back("migratedAt", *config.migrated_at);
  return json::write_pretty(o);
}

DeviceConfig load_device_config(const fs::path& root) {
  const fs::path path = root / "config.json";
  std::error_code ec;
  // An error from exists also yields false, so an inaccessible path is logged as "No config.json
  // found".
  if (!fs::exists(path, ec)) {
    log::debug(kTarget, "No config.json found, using defaults");
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // A file that fails to open or read gives the defaults instead of an error, so the caller always
  // gets a config.
  if (!in || in.bad()) {
    log::warn(kTarget, "Failed to read config.json, using defaults: {}",
              std::error_code(errno, std::generic_category()).message());
    return {};
  }
  auto config = read_device_config(text.str());
  if (!config) {
    log::warn(kTarget, "Failed to parse config.json (corrupted?), using defaults: {}", config.error());
    return {};
  }
  log::debug(kTarget, "Loaded config.json: DeviceConfig {{ version: {}, data_directory: {}, migrated_at: {} }}",
             json_quoted(config->version), debug_text(config->data_directory), debug_text(config->migrated_at));
  return std::move(*config);
}

Status save_device_config(const fs::path& root, const DeviceConfig& config) {
  auto written = files::atomic_write(root / "config.json", device_config_to_json(config));
  if (!written) return fail(fmt::format("Failed to write config.json: {}", written.error()));
  log::info(kTarget, "Saved config.json");
  return {};
}

Status set_custom_data_dir(const fs::path& root, const std::string& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return fail(fmt::format("Path does not exist or is not a directory: {}", path));
  // Both checks run before anything is loaded, so a refused path leaves config.json as it was.
  if (!is_accessible_dir(path)) return fail(fmt::format("Cannot access directory: {}", path));
  DeviceConfig config = load_device_config(root);
  config.data_directory = path;
  // Each successful call stamps the current time, even when the path is the one already recorded.
  config.migrated_at = time::now_rfc3339();
  PLIXTA_CHECK(save_device_config(root, config));
  log::info(kTarget, "Set custom data directory: {}", path);
  return {};
}

bool is_accessible_dir(const fs::path& path) {
  std::error_code ec;
  // A non-directory and an error status both give false.
  if (!fs::is_directory(path, ec) || ec) return false;
  // Opening the iterator is the listing test. No entry is read, so an empty but listable folder
  // passes.
  fs::directory_iterator it(path, ec);
  return !ec;
}

}  // namespace plixta::device_config
