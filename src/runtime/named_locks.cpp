/*
 * Hands out mutexes that live for the whole process: a fixed array for the three record files, and
 * a map of per-board mutexes that grows on first use and never shrinks.
 */
#include "runtime/named_locks.hpp"

#include <memory>
#include <string>
#include <unordered_map>

namespace plixta::runtime {
namespace {

struct BoardLocks {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::mutex guard;
  std::unordered_map<std::string, std::unique_ptr<std::mutex>, Hash, std::equal_to<>> locks;
};

BoardLocks& board_locks() {
  static auto* locks = new BoardLocks;
  return *locks;
}

}  // namespace

std::mutex& record_file_lock(RecordFile file) {
  // Indexed by the enum's value, so the array size must match the count of RecordFile values.
  static auto* locks = new std::mutex[3];
  return locks[static_cast<int>(file)];
}

std::mutex& board_lock(std::string_view board_id) {
  auto& all = board_locks();
  std::lock_guard hold(all.guard);
  auto it = all.locks.find(board_id);
  // Each mutex sits behind a unique_ptr, so the reference handed out stays valid when the map
  // rehashes.
  if (it == all.locks.end()) it = all.locks.emplace(std::string(board_id), std::make_unique<std::mutex>()).first;
  return *it->second;
}

}  // namespace plixta::runtime
