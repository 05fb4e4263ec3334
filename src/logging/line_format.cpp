/*
 * Builds the text of one log line with a UTC stamp, and cleans page lines and maps the page's
 * numeric levels onto `Level`.
 */
#include "logging/line_format.hpp"

#include <fmt/format.h>

#include <ctime>

#include "textutil/text.hpp"

namespace plixta::log {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  // Reached only for a value outside the enumeration.
  return "INFO";
}

std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // POSIX gmtime_r converts to UTC; tm_year counts from 1900 and tm_mon from 0, hence the +1900
  // and +1 below.
  gmtime_r(&seconds, &utc);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     level_name(level), target, message);
}

std::string clean_page_line(std::string_view message) {
  // The cut counts code points, so a multi-byte character is never split.
  const std::string_view kept = text::truncate_code_points(message, kPageLineLimit);
  std::string out(kept);
  for (char& c : out) {
    // The cast to unsigned keeps UTF-8 bytes (0x80 and up) unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  // The kept text is shorter only when a cut happened, and only then is "..." added.
  if (kept.size() < message.size()) out += "...";
  return out;
}

Level page_level(int level) {
  switch (level) {
    case 1: return Level::Trace;
    case 2: return Level::Debug;
    case 4: return Level::Warn;
    case 5: return Level::Error;
    // Level 3, 0, 6 or any other value becomes Info.
    default: return Level::Info;
  }
}

}  // namespace plixta::log
