#pragma once
// A process-wide map split into shards, each behind its own readers-writer
// lock: lookups take the shard's shared lock, changes its exclusive lock, and
// an operation locks only the shard of its key. Locks are held for one map
// operation only; never call back into the same map from inside a callback.
#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plixta::sync_cache {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V, std::size_t Shards = 16>
class ShardedMap {
 public:
  // Calls `read(const V*)` under the shared lock; the pointer is null when the
  // key has no entry.
  template <class F>
  auto read(std::string_view key, F&& read) const {
    const Shard& shard = shard_of(key);
    std::shared_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    return read(it == shard.map.end() ? nullptr : &it->second);
  }

  // Calls `change(V&)` under the exclusive lock, creating a default entry first.
  template <class F>
  auto update(std::string_view key, F&& change) {
    Shard& shard = shard_of(key);
    std::unique_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    if (it == shard.map.end()) it = shard.map.emplace(std::string(key), V{}).first;
    return change(it->second);
  }

  // Removes the entry; it is destroyed after the lock is released.
  bool erase(std::string_view key) {
    Shard& shard = shard_of(key);
    typename Map::node_type node;
    {
      std::unique_lock lock(shard.mutex);
      auto it = shard.map.find(key);
      if (it == shard.map.end()) return false;
      node = shard.map.extract(it);
    }
    return !node.empty();
  }

 private:
  using Map = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;
  struct Shard {
    mutable std::shared_mutex mutex;
    Map map;
  };

  Shard& shard_of(std::string_view key) { return shards_[StringHash{}(key) % Shards]; }
  const Shard& shard_of(std::string_view key) const { return shards_[StringHash{}(key) % Shards]; }

  std::array<Shard, Shards> shards_;
};

}  // namespace plixta::sync_cache
