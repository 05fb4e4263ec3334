#pragma once
// Whole-file reads and in-place writes for image files (image files are
// written in place, not atomically: they are never edited, only replaced).
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "util/result.hpp"

namespace plixta::images {

// Creates or truncates the file and writes every byte; the error is the system's.
std::error_code write_file_in_place(const std::filesystem::path& path, std::string_view bytes);
// The whole file; `error` set on failure.
std::string read_whole_file(const std::filesystem::path& path, std::error_code& error);
// True when the path names a regular file (links followed).
bool is_regular_file(const std::filesystem::path& path);

}  // namespace plixta::images
