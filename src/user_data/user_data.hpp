#pragma once
// Where the user's data lives. Every storage, image, sync and queue operation
// resolves its folder through these functions at the moment it needs it;
// nothing here caches a folder, so a change of the current user or of the data
// location takes effect for the next operation.
//
// Layout: <root> = $XDG_DATA_HOME (else ~/.local/share) + "com.plixta.desktop";
// <location> = the custom folder of <root>/config.json when set and reachable,
// else <root>; data folders are <location>/users/<id>/ and <location>/local/.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace plixta::user_data {

inline constexpr std::string_view kAppIdentifier = "com.plixta.desktop";

// The application data root, created when missing.
Result<std::filesystem::path> resolve_app_data_dir();
// The data location in force now (custom folder when set and accessible, else the root).
Result<std::filesystem::path> resolve_data_dir();

// The process-wide current user: absent means local use. Readers get a copy.
std::optional<std::string> current_user_id();
// A present id must pass validate_user_id; a refused id leaves the old value.
Status set_current_user(std::optional<std::string> user_id);
void clear_current_user();

// Data folders, each created when missing.
Result<std::filesystem::path> user_data_dir(std::string_view user_id);
Result<std::filesystem::path> local_data_dir();
Result<std::filesystem::path> current_data_dir();
Result<std::filesystem::path> images_dir();
// boards/ and quarantine/ inside the active data folder, created when missing.
Result<std::filesystem::path> boards_dir();
Result<std::filesystem::path> quarantine_dir();

// The user ids that have a data folder under <location>/users/, in listing order.
Result<std::vector<std::string>> list_users();

// True for a path inside the cloud object store ("u1/b2/p.webp"): non-empty,
// no leading "/", no backslash, no ":", at least one "/".
bool is_relative_slash_path(std::string_view text);

}  // namespace plixta::user_data
