#pragma once
// Per board (by local board id, case-sensitive), the element changes recorded
// since the board's last upload, and a save counter. The save path fills it,
// the upload engine reads it and starts tracking anew, whole-board rewrites
// (whole saves, skipped saves, image migration) drop the recorded changes;
// deleting or setting aside a board file forgets it. Every operation holds
// the entry's shard lock only for the change itself and never fails.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sync_cache/sharded_map.hpp"

namespace plixta::sync_cache {

struct RecordedChanges {
  std::set<std::string> changed;
  std::set<std::string> removed;
  bool operator==(const RecordedChanges&) const = default;
};

struct DirtySet {
  // Absent: changes are not tracked, the next upload sends the whole board.
  std::optional<RecordedChanges> changes;
  // Raised by every save of the board, also a skipped one.
  std::uint64_t generation = 0;
  bool operator==(const DirtySet&) const = default;
};

// The process-wide map, created empty on first use (thread-safe). A board
// without an entry counts as no recorded changes and generation 0.
ShardedMap<DirtySet>& board_sync_cache();

// A copy of the board's entry; none when it has no entry.
std::optional<DirtySet> lookup_dirty_set(std::string_view board_id);

// Generation + 1 and no recorded changes: the file was rewritten in a way the
// id sets do not describe, so the next upload sends the whole board.
void invalidate_board_sync_cache(std::string_view board_id);

// Generation + 1; while changes are recorded, each changed id joins the
// changed set and leaves the removed set, then each removed id the reverse.
void invalidate_board_sync_cache_elements(std::string_view board_id, const std::vector<std::string>& changed,
                                          const std::vector<std::string>& removed);

// Empty recorded changes (tracking on): the file now matches the cloud.
void reset_board_sync_cache(std::string_view board_id);

// Drops the board's entry, if any. Checks nothing.
void forget_board_sync_cache(std::string_view board_id);

}  // namespace plixta::sync_cache
