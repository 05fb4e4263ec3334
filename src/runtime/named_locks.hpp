#pragma once
// Process-wide named locks of the record files, for holders that never wait
// on anything while holding them (use runtime::AsyncMutex for sections that
// `co_await`). Nobody holds one of these mutexes directly: each record file
// has one door that takes its lock around the whole read-change-write
// (storage::update_board_file, storage::update_board_list, and
// update_record_file below for the other record files).
//
// Where two nest, take them in this order and release in reverse:
//   board lock (one board)  →  board-index lock  →  sync-state lock  →  queue lock
// Never hold two board locks at once.
#include <mutex>
#include <string_view>

namespace plixta::runtime {

enum class RecordFile {
  BoardIndex,    // boards.json
  SyncState,     // sync-state.json
  OfflineQueue,  // offline_queue.json
};

std::mutex& record_file_lock(RecordFile file);
// One lock per board id, made on first use and kept for the process's life.
std::mutex& board_lock(std::string_view board_id);

// Runs `change` (a read, change and write of `file`) under that file's lock.
template <class Change>
auto update_record_file(RecordFile file, Change&& change) -> decltype(change()) {
  std::lock_guard hold(record_file_lock(file));
  return change();
}

}  // namespace plixta::runtime
