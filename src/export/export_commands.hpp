#pragma once
// The export commands: `pick_export_path` shows the save dialog and grants the
// chosen path once; `save_export_file` writes a raw body to a granted path.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "dispatch/command.hpp"
#include "platform/services.hpp"
#include "util/result.hpp"

namespace plixta::export_ {

// `dialogs` is the host's save dialog; without one (null) pick_export_path
// says that the host has none.
void register_export_commands(dispatch::CommandTable& table, std::shared_ptr<platform::Dialogs> dialogs);

// The dialog step with explicit dialogs (null: no dialog in this host).
boost::asio::awaitable<Result<std::optional<std::string>>> pick_export_path(platform::Dialogs* dialogs,
                                                                            std::string_view default_name,
                                                                            std::string_view extension);
dispatch::Outcome save_export_file(const dispatch::Request& request);

// Replaces the target through a temporary file beside it, so a failed export
// never destroys the file it would have replaced.
Status write_export(const std::filesystem::path& target, std::string_view bytes);

}  // namespace plixta::export_
