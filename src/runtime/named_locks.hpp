#pragma once
// Process-wide named locks, for holders that never wait on anything while
// holding them (use runtime::AsyncMutex for sections that `co_await`).
//
// Where two nest, take them in this order and release in reverse:
//   board lock (one board)  →  board-index lock  →  sync-state lock  →  queue lock
// Never hold two board locks at once.
#include <mutex>
#include <string_view>

namespace plixta::runtime {

std::mutex& board_index_lock();  // boards.json
std::mutex& sync_state_lock();   // sync-state.json
std::mutex& queue_lock();        // the offline queue
// One lock per board id, made on first use and kept for the process's life.
std::mutex& board_lock(std::string_view board_id);

}  // namespace plixta::runtime
