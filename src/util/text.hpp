#pragma once
// Text helpers on UTF-8: trimming by the Unicode White_Space property and
// lengths in code points.
#include <cstddef>
#include <string>
#include <string_view>

namespace plixta::text {

bool is_white_space(char32_t c);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Code points in `s`; a byte that does not start a well-formed sequence
// counts as one.
std::size_t code_point_count(std::string_view s);
// The first `max` code points of `s`, never splitting a sequence.
std::string_view truncate_code_points(std::string_view s, std::size_t max);

}  // namespace plixta::text
