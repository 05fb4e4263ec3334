#pragma once
// Deleting one board of the active data folder (file, index entry, cloud
// baseline, caches), queuing its cloud delete, and the pending-operation
// commands on `sync-state.json`.
#include <optional>
#include <string>

#include "sync_state/sync_state.hpp"
#include "util/result.hpp"

namespace plixta::storage {

Status delete_board(const std::string& board_id);
Status queue_pending_board_delete(const std::string& target_id);
Result<bool> clear_board_sync_retry_state(const std::filesystem::path& sync_state_file, const std::string& board_id);

Status queue_sync_operation(const std::string& operation_type, const std::string& target_type,
                            const std::string& target_id, const std::optional<std::string>& board_id);
Status clear_pending_operations();
Result<sync_state::SyncState> get_sync_state();
Result<bool> get_auto_delete_orphaned_boards();
Status set_auto_delete_orphaned_boards(bool enabled);

}  // namespace plixta::storage
