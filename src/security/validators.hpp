#pragma once
// Checks for every id, file name and path that reaches the core from outside,
// before it is used in a path or a request. Each answers the user-facing text.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace plixta::security {

Status validate_id(std::string_view id, std::string_view kind);  // "Invalid board ID format"
Status validate_user_id(std::string_view id);
Status validate_filename(std::string_view name);
Status validate_image_path(std::string_view name);
Status validate_timestamp(std::string_view text);
bool is_valid_hex_color(std::string_view text);

// The resolved form of `target` when it lies inside `base`.
Result<std::filesystem::path> ensure_within_directory(const std::filesystem::path& base,
                                                      const std::filesystem::path& target);

}  // namespace plixta::security
