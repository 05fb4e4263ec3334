/*
 * Wraps one process-wide sharded map of DirtySet entries with the small edits that the save,
 * upload and delete paths need. Each edit is a single update or erase call, so it runs under that
 * key's shard lock alone.
 */
#include "sync_cache/board_sync_cache.hpp"

namespace plixta::sync_cache {

ShardedMap<DirtySet>& board_sync_cache() {
  static ShardedMap<DirtySet>* cache = new ShardedMap<DirtySet>();  // lives until the process ends
  return *cache;
}

std::optional<DirtySet> lookup_dirty_set(std::string_view board_id) {
  return board_sync_cache().read(board_id, [](const DirtySet* d) { return d ? std::optional(*d) : std::nullopt; });
}

void invalidate_board_sync_cache(std::string_view board_id) {
  board_sync_cache().update(board_id, [](DirtySet& d) {
    ++d.generation;
    d.changes.reset();
  });
}

void invalidate_board_sync_cache_elements(std::string_view board_id, const std::vector<std::string>& changed,
                                          const std::vector<std::string>& removed) {
  board_sync_cache().update(board_id, [&](DirtySet& d) {
    ++d.generation;
    // update first creates a default entry for an unknown board, and its changes are absent, so
    // only the generation rises and no ids are recorded.
    if (!d.changes) return;
    for (const auto& id : changed) {
      d.changes->changed.insert(id);
      d.changes->removed.erase(id);
    }
    for (const auto& id : removed) {
      d.changes->removed.insert(id);
      d.changes->changed.erase(id);
    }
  });
}

void reset_board_sync_cache(std::string_view board_id) {
  board_sync_cache().update(board_id, [](DirtySet& d) { d.changes.emplace(); });
}

void forget_board_sync_cache(std::string_view board_id) { board_sync_cache().erase(board_id); }

}  // namespace plixta::sync_cache
