/*
 * Keeps two process-wide caches keyed by board id, each spread over sixteen hashed shards, and
 * guards board-file writes against overwriting a larger sync version. The version probe reads only
 * the header version from a board file's JSON and skips every other value without building it. It
 * handles both the object form with a "board" member and an array form whose first item is the
 * header. The sync-side helpers update the caches inside the board's lock once the file is
 * written.
 */
#include "storage/board_caches.hpp"

#include <array>
#include <functional>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "json/reader.hpp"
#include "logging/log.hpp"
#include "storage/board_files.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"
#include "sync_cache/board_sync_cache.hpp"

namespace plixta::storage {
namespace {

template <class V>
class ShardedMap {
 public:
  std::optional<V> get(std::string_view key) const {
    const Shard& s = shard(key);
    std::shared_lock lock(s.mutex);
    // Each lookup builds a std::string from the key, since the map uses the default hash and
    // equality.
    auto it = s.map.find(std::string(key));
    if (it == s.map.end()) return std::nullopt;
    // Answers a copy, so no reference outlives the shared lock.
    return it->second;
  }
  void put(std::string_view key, V value) {
    Shard& s = shard(key);
    std::unique_lock lock(s.mutex);
    s.map.insert_or_assign(std::string(key), std::move(value));
  }
  void erase(std::string_view key) {
    Shard& s = shard(key);
    std::unique_lock lock(s.mutex);
    s.map.erase(std::string(key));
  }
  // Runs `f` on the entry (created when missing) under the shard's exclusive lock.
  template <class F>
  void update(std::string_view key, F&& f) {
    Shard& s = shard(key);
    std::unique_lock lock(s.mutex);
    f(s.map[std::string(key)]);
  }
  template <class F>
  auto with_entry(std::string_view key, F&& f) {
    Shard& s = shard(key);
    std::unique_lock lock(s.mutex);
    // Hands f the whole shard map and the key under the exclusive lock, so a find followed by an
    // erase cannot be split by another call.
    return f(s.map, std::string(key));
  }

 private:
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, V> map;
  };
  // The shard is the key's hash modulo 16, so one key always lands in one shard and all its
  // operations share one lock.
  Shard& shard(std::string_view key) { return shards_[std::hash<std::string_view>{}(key) % shards_.size()]; }
  const Shard& shard(std::string_view key) const { return shards_[std::hash<std::string_view>{}(key) % shards_.size()]; }
  std::array<Shard, 16> shards_;
};

ShardedMap<BoardVersionEntry>& version_cache() {
  static ShardedMap<BoardVersionEntry> m;
  return m;
}
ShardedMap<CachedElements>& element_cache() {
  static ShardedMap<CachedElements> m;
  return m;
}

// Any value outside the 32-bit range, high or low, becomes the 32-bit maximum: 3000000000 and
// -3000000000 both give 2147483647.
std::int32_t clamp_version(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Reads the one key of a reduced record: `board` at the top, `syncVersion`
// (alias `sync_version`) in the header; everything else is skipped unbuilt.
Result<std::optional<std::int64_t>> probe_header(json::Reader& r) {
  // A null header yields no version rather than a failure.
  if (r.peek() == 'n') {
    PLIXTA_CHECK(r.skip_value());
    return std::optional<std::int64_t>{};
  }
  std::optional<std::int64_t> version;
  bool seen = false;
  auto read_version = [&]() -> Status {
    // A null version is skipped and leaves the version absent; any other value that is not an
    // integer fails the probe.
    if (r.peek() == 'n') return r.skip_value();
    PLIXTA_TRY(json::Value v, r.read_value());
    if (const auto* i = v.if_int()) {
      version = *i;
      return {};
    }
    return fail("invalid type for syncVersion");
  };
  // In the array form of a header, the version is the first item and the rest are skipped.
  if (r.peek() == '[') {
    PLIXTA_CHECK(r.begin_array());
    PLIXTA_TRY(bool has, r.next_item());
    if (has) {
      PLIXTA_CHECK(read_version());
      for (;;) {
        PLIXTA_TRY(bool more, r.next_item());
        if (!more) break;
        PLIXTA_CHECK(r.skip_value());
      }
    }
    return version;
  }
  PLIXTA_CHECK(r.begin_object());
  std::string key;
  for (;;) {
    PLIXTA_TRY(bool more, r.next_member(key));
    if (!more) break;
    if (key == "syncVersion" || key == "sync_version") {
      // Both spellings count as one field, so a header that holds both fails as a duplicate.
      if (seen) return fail("duplicate field `syncVersion`");
      seen = true;
      PLIXTA_CHECK(read_version());
    } else {
      PLIXTA_CHECK(r.skip_value());
    }
  }
  return version;
}

Result<std::optional<std::int64_t>> probe_top(json::Reader& r) {
  std::optional<std::int64_t> version;
  if (r.peek() == '[') {
    PLIXTA_CHECK(r.begin_array());
    PLIXTA_TRY(bool has, r.next_item());
    if (has) {
      // In the array form of the whole file, the header is the first item.
      PLIXTA_TRY(version, probe_header(r));
      for (;;) {
        PLIXTA_TRY(bool more, r.next_item());
        if (!more) break;
        PLIXTA_CHECK(r.skip_value());
      }
    }
  } else {
    PLIXTA_CHECK(r.begin_object());
    bool seen = false;
    std::string key;
    for (;;) {
      PLIXTA_TRY(bool more, r.next_member(key));
      if (!more) break;
      if (key == "board") {
        if (seen) return fail("duplicate field `board`");
        seen = true;
        PLIXTA_TRY(version, probe_header(r));
      } else {
        PLIXTA_CHECK(r.skip_value());
      }
    }
  }
  PLIXTA_CHECK(r.finish());
  return version;
}

}  // namespace

std::optional<BoardVersionEntry> lookup_board_version(std::string_view id) { return version_cache().get(id); }
void remember_board_version(std::string_view id, std::int32_t version) {
  version_cache().put(id, BoardVersionEntry{version, std::nullopt});
}
void remember_board_version_and_stamp(std::string_view id, std::int32_t version, std::optional<files::FileStamp> stamp) {
  version_cache().put(id, BoardVersionEntry{version, stamp});
}
void forget_board_version(std::string_view id) { version_cache().erase(id); }

void cache_board_elements(std::string_view id, std::int32_t version, std::vector<records::Element> elements,
                          std::vector<std::string> texts) {
  // Texts that do not pair one to one with the elements are dropped, so an entry holds either no
  // texts or one per element.
  if (texts.size() != elements.size()) texts.clear();
  element_cache().put(id, CachedElements{version, std::move(elements), std::move(texts)});
}
void forget_cached_board_elements(std::string_view id) { element_cache().erase(id); }
std::optional<CachedElements> take_cached_board_elements(std::string_view id, std::int32_t version) {
  return element_cache().with_entry(id, [&](auto& map, const std::string& key) -> std::optional<CachedElements> {
    auto it = map.find(key);
    // On a version mismatch the entry stays cached and none is answered. On a match it is moved
    // out and erased, so a second take answers none.
    if (it == map.end() || it->second.sync_version != version) return std::nullopt;
    auto entry = std::move(it->second);
    map.erase(it);
    return entry;
  });
}

std::optional<std::int64_t> probe_sync_version(std::string_view text) {
  json::Reader reader(text);
  auto version = probe_top(reader);
  // Any probe failure, such as malformed JSON, a wrong type or a duplicate field, reads as no
  // version.
  if (!version) return std::nullopt;
  return *version;
}

std::optional<std::int32_t> read_on_disk_sync_version(const std::filesystem::path& path) {
  auto text = read_file_capped(path, "board file");
  if (!text) {
    // A missing file is the ordinary absent case and is not logged; other read errors are logged
    // and also answer none.
    if (text.error.kind != FileReadError::Kind::NotFound)
      log::warn("app_lib::storage",
                "Could not read on-disk sync_version from {}: {} \u2014 treating as absent, which skips the "
                "stale-write rebase",
                path.string(), text.error.message);
    return std::nullopt;
  }
  auto version = probe_sync_version(*text.value);
  if (!version) return std::nullopt;
  return clamp_version(*version);
}

Result<GuardedWrite> atomic_write_if_not_stale(const std::filesystem::path& path, std::string_view bytes,
                                               std::int32_t incoming, std::optional<files::FileStamp> expected) {
  // When the caller's expected stamp equals the file's current stamp, the file is taken as
  // unchanged and the read is skipped.
  bool fast = expected && files::stamp_of(path) == expected;
  if (!fast) {
    auto text = read_file_capped(path, "board file");
    // An unreadable file or an unparsable header does not block the write; only a readable, larger
    // version does.
    if (text) {
      // The version is clamped exactly as the rebase clamps it, so a header
      // above the 32-bit range does not block every later save.
      auto on_disk = probe_sync_version(*text.value);
      // Equal versions still write: on-disk 7 against incoming 7 goes ahead, while 8 against 7 is
      // skipped.
      if (on_disk && clamp_version(*on_disk) > incoming) {
        log::debug("app_lib::cloud::locking", "atomic_write_if_not_stale: skipping write, on-disk sync_version {} > incoming {}",
                   *on_disk, incoming);
        return GuardedWrite{false, std::nullopt};
      }
    }
  }
  // The new stamp is answered so the caller can pass it as `expected` on its next write.
  PLIXTA_TRY(auto stamp, files::atomic_write(path, bytes));
  return GuardedWrite{true, stamp};
}

void remember_synced_board_file(const records::BoardData& data) {
  // Stores the version with no stamp.
  remember_board_version(data.board.id, data.board.sync_version);
  // The elements are copied from data, and no texts are passed, so the cached entry carries none.
  cache_board_elements(data.board.id, data.board.sync_version, data.elements);
  sync_cache::reset_board_sync_cache(data.board.id);
}

Status write_board_file_from_sync(const records::BoardData& data) {
  PLIXTA_CHECK(security::validate_id(data.board.id, "board"));
  PLIXTA_TRY(auto folder, boards_dir());
  // The write and the cache updates both run inside the board's lock, so the file and its caches
  // change together for other saves to this board.
  return update_board_file(data.board.id, [&]() -> Status {
    PLIXTA_CHECK(write_board_file(folder, data));
    remember_synced_board_file(data);
    return {};
  });
}

}  // namespace plixta::storage
