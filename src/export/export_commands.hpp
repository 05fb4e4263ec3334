#pragma once
// The export commands: `pick_export_path` shows the save dialog and grants the
// chosen path once; `save_export_file` writes a raw body to a granted path.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/command.hpp"
#include "platform/services.hpp"
#include "util/result.hpp"

namespace plixta::export_ {

void register_export_commands(dispatch::CommandTable& table);

// The desktop's dialogs. The test host has none and pick_export_path says so,
// unless the environment names a folder in PLIXTA_TEST_EXPORT_DIR: then the
// folder dialog below stands in, so end-to-end tests can export. Real dialogs
// are always used when given; the variable is never read for them.
void install_dialogs(std::shared_ptr<platform::Dialogs> dialogs);

// A save "dialog" without a window: it answers `folder`/<suggested name>, and
// refuses a suggested name that is empty, "." or "..", or holds a slash or NUL.
std::shared_ptr<platform::Dialogs> folder_save_dialog(std::filesystem::path folder);

// The dialog step with explicit dialogs (null: no dialog in this host).
Result<std::optional<std::string>> pick_export_path(platform::Dialogs* dialogs, std::string_view default_name,
                                                    std::string_view extension);
dispatch::Outcome save_export_file(const dispatch::Request& request);

// Replaces the target through a temporary file beside it, so a failed export
// never destroys the file it would have replaced.
Status write_export(const std::filesystem::path& target, std::string_view bytes);

}  // namespace plixta::export_
