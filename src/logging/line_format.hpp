#pragma once
// The text of one log line and the clean-up of lines that come from the page.
#include <chrono>
#include <string>
#include <string_view>

#include "logging/log.hpp"

namespace plixta::log {

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// "[2026-12-15][04:51:07][INFO][storage] message": UTC date and time, level
// and target each in square brackets, a blank, the message. No line break.
std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message);

// Longest page line kept, in characters (code points); longer ones are cut
// there and gain "...".
inline constexpr std::size_t kPageLineLimit = 4096;

// Every control character (0 to 31 and 127) becomes a blank, and a line of more
// than `kPageLineLimit` characters is cut to that many with "..." appended.
std::string clean_page_line(std::string_view message);

// The page's numeric levels: 1 trace, 2 debug, 3 info, 4 warn, 5 error;
// anything else is read as info.
Level page_level(int level);

}  // namespace plixta::log
