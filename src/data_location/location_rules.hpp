#pragma once
// The rules a data location and a move target are held to: the path rule,
// the target check with its space figures, the write probe, the recursive
// size, the size text and the board count of a location.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::data_location {

inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::uint64_t kSpaceMargin = 524'288'000;  // 500 MiB on top of the data
inline constexpr std::string_view kWriteProbeName = ".plixta_write_test";

struct LocationValidation {
  bool valid = false;
  std::optional<std::string> error;
  std::optional<std::uint64_t> available_space;
  std::optional<std::uint64_t> required_space;
};
json::Value to_json(const LocationValidation& validation);

// The resolved path (absolute, links followed) or the refusal text.
Result<std::filesystem::path> validate_data_path(std::string_view path);
// The LocationValidation of a proposed target; an error only when the
// current data location cannot be resolved.
Result<LocationValidation> validate_move_target(std::string_view path);
// Writes and removes the probe file; false when the write fails.
bool check_write_permission(const std::filesystem::path& folder);
// Bytes of the files below `folder`, links to folders followed (a cycle is cut).
std::uint64_t directory_size(const std::filesystem::path& folder);
// "{} bytes", "{:.1} KB", "{:.1} MB", "{:.1} GB" (1024-based).
std::string format_byte_size(std::uint64_t bytes);
// Entries of the top-level "boards" array; 0 for anything unreadable.
std::uint64_t count_boards_in_list_file(const std::filesystem::path& index);
// The boards of every data folder of a location: local/, each users/<id>/,
// and a root-level index of the old layout when local/ has none.
std::uint64_t count_boards_in_location(const std::filesystem::path& location);

// True when `inner` is `outer` or lies below it, compared component by
// component (both are expected resolved).
bool is_same_or_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);
// The path with links followed where it exists, else as given.
std::filesystem::path resolved_or_as_is(const std::filesystem::path& path);

}  // namespace plixta::data_location
