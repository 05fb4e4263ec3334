#pragma once
// Per board (by local board id, case-sensitive), the element changes recorded
// since the board's last upload, and a save counter. The save path fills it,
// the upload engine reads it and starts tracking anew, image migration drops
// the recorded changes; deleting or setting aside a board file forgets it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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

// Drops the board's entry, if any. Never fails and checks nothing.
void forget_board_sync_cache(std::string_view board_id);

}  // namespace plixta::sync_cache
