#pragma once
// The per-board caches of the save road and the stale-write guard:
// - the last sync version this process read or wrote for each board file,
//   with the file's stamp after this process's own write;
// - the element list of the last read or write of each board file;
// The upload delta of each board is the one cache of src/sync_cache.
// Each map is sharded with one reader-writer lock per shard, held for one map
// operation only, never across file input or output.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_write.hpp"
#include "records/board.hpp"
#include "util/result.hpp"

namespace plixta::storage {

struct BoardVersionEntry {
  std::int32_t sync_version = 0;
  std::optional<files::FileStamp> stamp;
};

std::optional<BoardVersionEntry> lookup_board_version(std::string_view board_id);
void remember_board_version(std::string_view board_id, std::int32_t version);
void remember_board_version_and_stamp(std::string_view board_id, std::int32_t version,
                                      std::optional<files::FileStamp> stamp);
void forget_board_version(std::string_view board_id);

struct CachedElements {
  std::int32_t sync_version = 0;
  std::vector<records::Element> elements;
  // The compact text of each element as this process last wrote it, aligned
  // with `elements`; empty (or an empty entry) where it is not known.
  std::vector<std::string> texts;
};
void cache_board_elements(std::string_view board_id, std::int32_t version, std::vector<records::Element> elements,
                          std::vector<std::string> texts = {});
void forget_cached_board_elements(std::string_view board_id);
// Removes and answers the entry only when its version equals `version`.
std::optional<CachedElements> take_cached_board_elements(std::string_view board_id, std::int32_t version);

// The header version of a board file clamped into 32 bits, or none.
std::optional<std::int32_t> read_on_disk_sync_version(const std::filesystem::path& path);
// The header version as the probe reads it (unclamped), or none.
std::optional<std::int64_t> probe_sync_version(std::string_view text);

struct GuardedWrite {
  bool written = false;  // false: skipped, the file on disk is newer
  std::optional<files::FileStamp> stamp;
};
// Writes unless the file on disk carries a larger (clamped) sync version.
Result<GuardedWrite> atomic_write_if_not_stale(const std::filesystem::path& path, std::string_view bytes,
                                               std::int32_t incoming, std::optional<files::FileStamp> expected);

// After the sync engine wrote a board file itself.
void remember_synced_board_file(const records::BoardData& data);
Status write_board_file_from_sync(const records::BoardData& data);

}  // namespace plixta::storage
