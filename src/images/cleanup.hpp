#pragma once
// Orphan clean-up: image files that no board refers to move into the data
// folder's `quarantine/`, and files that have spent more than 30 days there
// are deleted. An unreadable board index or board file refuses the whole run
// before anything moves; recently modified files are never moved.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "image_refs/image_refs.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::images {

using image_refs::ReferenceSet;

// Every name the boards of this data folder refer to, set-aside board files included.
Result<ReferenceSet> scan_image_references(const std::filesystem::path& data_dir,
                                           const std::filesystem::path& boards_dir);

struct CleanupFolders {
  std::filesystem::path data_dir;
  std::filesystem::path boards_dir;
  std::filesystem::path images_dir;
};

struct CleanupResult {
  std::uint64_t quarantined_count = 0;
  std::vector<std::string> quarantined_files;
  std::uint64_t bytes_freed = 0;
  std::uint64_t expired_deleted = 0;
};
json::Value to_json(const CleanupResult& result);

// One run at a time per process (later calls wait, in arrival order).
// `gc_start` is in seconds since 1970; files modified within 60 s before it are left alone.
Result<CleanupResult> cleanup_orphan_images(const CleanupFolders& folders, std::uint64_t gc_start);

}  // namespace plixta::images
