#pragma once
// Starting the process-wide logger: standard output plus the rotating log
// file "Plixta.log" in the log folder, level Info, UTC time stamps.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace plixta::log {

// The log file's name without its extension (the product name).
inline constexpr std::string_view kLogFileStem = "Plixta";

// "$XDG_STATE_HOME/com.plixta.desktop/logs", or "~/.local/state/…" when unset.
std::filesystem::path default_log_folder();

// Creates the folder when missing, opens the log file for appending (rotating
// it at once when it is already 5 MiB or more) and installs the logger. Fails
// when the folder or the file cannot be made, or a logger is installed already.
Status init_logging(const std::filesystem::path& log_dir);

// A line from the page's logger (levels 1 trace … 5 error), cleaned of control
// characters and cut to 4,096 characters before it reaches the log.
void write_page_line(int level, std::string_view message);

}  // namespace plixta::log
