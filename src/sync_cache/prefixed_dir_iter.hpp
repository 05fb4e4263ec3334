#pragma once
// Hands out, one at a time, the names in a folder listing that begin with a
// prefix (byte for byte; files, folders and links alike, in listing order).
// Used to find the set-aside copies "board-{id}.json.corrupt-…" of a board.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plixta::sync_cache {

class PrefixedDirIter {
 public:
  // The listing is one the caller opened; `prefix` must outlive the walk.
  PrefixedDirIter(std::filesystem::directory_iterator listing, std::string_view prefix)
      : listing_(std::move(listing)), prefix_(prefix) {}

  // The next matching name, or none once the listing has ended (and ever after).
  std::optional<std::string> next();

  bool finished() const { return finished_; }

 private:
  std::filesystem::directory_iterator listing_;
  std::string_view prefix_;
  bool finished_ = false;
};

std::optional<std::string> next_dir_entry_with_prefix(PrefixedDirIter& walk);

// Entries the listing fails to read in a row before the walk gives up.
inline constexpr std::size_t kMaxListingErrorsInARow = 1024;

}  // namespace plixta::sync_cache
