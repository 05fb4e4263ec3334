#pragma once
// `sync-state.json` of a data folder: the persisted sync state with its
// queue of pending cloud operations. Every read-modify-write goes through
// `update_sync_state` (or, on the raw JSON, runtime::update_record_file with
// RecordFile::SyncState), which holds the sync-state lock from the read to
// the write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::sync_state {

struct PendingOperation {
  std::string operation_type;  // "create", "update", "delete"
  std::string target_type;     // "board", "element"
  std::string target_id;
  std::string queued_at;
  std::optional<std::string> board_id;
};

using CountMap = std::map<std::string, std::uint32_t>;

struct SyncState {
  std::optional<std::string> user_id;
  std::string device_id;
  std::optional<std::string> last_sync_at;
  std::vector<PendingOperation> pending_operations;
  bool auto_delete_orphaned_boards = false;
  std::optional<std::string> last_pull_watermark;
  std::vector<std::string> cloud_detached_board_ids;
  CountMap board_metadata_failure_counts;
  CountMap board_metadata_unparseable_counts;
  CountMap pending_board_metadata_refresh;
  std::vector<std::string> quarantined_board_ids;
  bool board_order_adopted = false;
};

// sync-state.json of the active data folder (the folder created when missing).
Result<std::filesystem::path> sync_state_path();

// The caller holds the lock. A missing file is created with a fresh device id.
Result<SyncState> read_sync_state(const std::filesystem::path& path);
// `read_sync_state` under the lock, for reads that change nothing.
Result<SyncState> read_sync_state_locked(const std::filesystem::path& path);
Status write_sync_state(const std::filesystem::path& path, const SyncState& state);
// Reads the state (a missing file is created first), lets `change` edit it
// and writes it back, under the sync-state lock.
Status update_sync_state(const std::filesystem::path& path, const std::function<void(SyncState&)>& change);

Result<SyncState> parse_sync_state(std::string_view text);
json::Value to_json(const SyncState& state);
json::Value to_json(const PendingOperation& operation);

}  // namespace plixta::sync_state
