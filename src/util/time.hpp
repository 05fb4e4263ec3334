#pragma once
// Time stamps as the core writes them: RFC 3339 in UTC with the offset
// "+00:00" (never "Z") and 0, 3, 6 or 9 fraction digits, the fewest that show
// the sub-second part exactly. The parser takes any RFC 3339 stamp.
#include <chrono>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::time {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

Timestamp now();
std::string format_rfc3339(Timestamp t);  // "2026-12-15T04:43:07.120+00:00"
std::string now_rfc3339();

// Accepts "T" or "t" (or a space) between date and time, "Z"/"z" or a numeric
// offset, and a fraction of any length (digits past the ninth are dropped).
// Errors read "Invalid RFC 3339 timestamp: {}".
Result<Timestamp> parse_rfc3339(std::string_view text);

}  // namespace plixta::time
