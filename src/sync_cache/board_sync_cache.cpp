#include "sync_cache/board_sync_cache.hpp"

namespace plixta::sync_cache {

ShardedMap<DirtySet>& board_sync_cache() {
  static ShardedMap<DirtySet>* cache = new ShardedMap<DirtySet>();  // lives until the process ends
  return *cache;
}

void forget_board_sync_cache(std::string_view board_id) { board_sync_cache().erase(board_id); }

}  // namespace plixta::sync_cache
