#pragma once
// Replaces a whole record file so that no reader, crash or power cut ever sees
// a half-written file: sibling temporary file, flush, rename over, flush folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.hpp"

namespace plixta::files {

// The file as a write left it; compared only for equality.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last-write time as the file system reports it
  bool operator==(const FileStamp&) const = default;
};

// Errors begin with "Failed to create temp file: ", "Failed to write to temp file: ",
// "Failed to sync temp file: " or "Failed to rename temp file: ".
// The stamp is absent when the written file's metadata could not be read.
Result<std::optional<FileStamp>> atomic_write(const std::filesystem::path& target,
                                              std::string_view bytes);

// The stamp of a file as it is now, or nothing when it cannot be read.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// The temporary name a call with this number would use (for tests and clean-up).
std::filesystem::path temp_path_for(const std::filesystem::path& target, std::uint64_t call_number);

}  // namespace plixta::files
