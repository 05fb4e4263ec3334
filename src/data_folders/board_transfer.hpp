#pragma once
// Moving one user's boards from one data folder to another (local/ and
// users/<id>/): each board's entry in boards.json, its board file and the
// pictures it uses. Nothing in the destination is ever replaced; what it
// already has wins and the source's copy stays, counted as a conflict.
//
// A transfer is whole or nothing: when a step fails, every file it moved is
// put back, every file it copied removed and both indexes left as they were,
// so each board stays listed by exactly one index with all its pictures. A
// moving board whose file exists but cannot be scanned for its pictures
// stays where it is. The board-index lock is held for the whole transfer:
// callers must not hold it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::data_folders {

struct BoardTransferOutcome {
  std::uint64_t boards_moved = 0;
  std::uint64_t boards_left_behind = 0;
  std::uint64_t images_moved = 0;
  std::uint64_t images_copied = 0;
  std::uint64_t boards_skipped_conflicts = 0;
  std::uint64_t files_skipped_conflicts = 0;
};

// The answer of claim_local_boards and migrate_legacy_data (snake_case keys).
struct LocalDataTransfer {
  bool migrated = false;
  std::uint64_t boards_count = 0;
  std::uint64_t images_count = 0;
  std::string destination;
  std::string timestamp;  // set when the answer is built
  std::uint64_t boards_skipped_conflicts = 0;
  std::uint64_t files_skipped_conflicts = 0;
};
json::Value to_json(const LocalDataTransfer& transfer);

Result<BoardTransferOutcome> transfer_boards_between_folders(const std::filesystem::path& source,
                                                             const std::filesystem::path& destination,
                                                             std::string_view user_id);

// Rename, else copy through a temporary file and remove the source.
// "Failed to move {}: rename: {}, copy: {}".
Status move_path(const std::filesystem::path& source, const std::filesystem::path& destination);
Status move_by_copy(const std::filesystem::path& source, const std::filesystem::path& destination);
// Moves each entry whose name the destination lacks; answers how many stayed.
Result<std::uint64_t> move_directory_entries(const std::filesystem::path& source,
                                             const std::filesystem::path& destination);

}  // namespace plixta::data_folders
