#pragma once
// Small text checks for values read from the environment.
#include <string>
#include <string_view>

namespace plixta::config {

bool is_valid_utf8(std::string_view text);
// Removes leading and trailing Unicode White_Space; `text` must be valid UTF-8.
std::string trim_white_space(std::string_view text);

}  // namespace plixta::config
