/*
 * Deletes a board and keeps the sync-state queue of pending operations. delete_board takes the
 * board's lock, then the index lock, and removes the file, its cache entries and its index
 * entries. Only after both locks are released does it queue a cloud delete and clear retry state.
 * The other functions validate their input, then make one read-change-write of sync state through
 * update_sync_state.
 */
#include "storage/board_delete.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "storage/board_caches.hpp"
#include "storage/board_files.hpp"
#include "storage/board_index.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"
#include "sync_cache/board_sync_cache.hpp"
#include "textutil/text.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "app_lib::storage";

}  // namespace

Status delete_board(const std::string& board_id) {
  PLIXTA_CHECK(security::validate_id(board_id, "board"));
  PLIXTA_TRY(fs::path boards_folder, boards_dir());
  PLIXTA_TRY(fs::path data_folder, user_data::current_data_dir());
  PLIXTA_TRY(fs::path board_path, board_file_path(boards_folder, board_id));

  std::optional<std::string> cloud_id;
  // The board's lock, then the index. The index is read before the file is
  // removed, so that an unreadable index never leaves an entry whose board
  // file is already gone.
  PLIXTA_CHECK(update_board_file(board_id, [&] {
    return update_board_list(
        data_folder,
        [&](std::optional<BoardList>& stored) -> Result<bool> {
          std::error_code ec;
          // Removing with an error code treats a file that is already gone as no error, so a
          // repeated delete still cleans the index.
          fs::remove(board_path, ec);
          if (ec) return fail(fmt::format("Failed to delete board file: {}", ec.message()));
          // Caches are dropped whether or not an index exists.
          forget_board_version(board_id);
          forget_cached_board_elements(board_id);
          sync_cache::forget_board_sync_cache(board_id);
          if (!stored) return false;
          BoardList& list = *stored;
          auto first =
              std::find_if(list.boards.begin(), list.boards.end(), [&](const auto& b) { return b.id == board_id; });
          // The first matching entry supplies the cloud id; erase_if then drops every entry with
          // this id, duplicates included.
          if (first != list.boards.end()) cloud_id = first->cloud_id;
          std::erase_if(list.boards, [&](const auto& b) { return b.id == board_id; });
          list.cloud_metadata_baselines.erase(board_id);
          return true;
        },
        "Failed to write boards.json: {}");
  }));
  std::optional<std::string> target;
  // An empty cloud id counts as none. Without one, the local id is queued only when
  // current_user_id answers a user.
  if (cloud_id && !cloud_id->empty())
    target = cloud_id;
  else if (user_data::current_user_id())
    target = board_id;
  // Runs after both locks are released, so here the sync-state lock is never nested inside the
  // board or index lock.
  if (target) PLIXTA_CHECK(queue_pending_board_delete(*target));

  auto path = sync_state::sync_state_path();
  if (!path) {
    // Once the file and the index entry are gone the delete counts as done; failures in the
    // cleanup that follows are only logged.
    log::warn(kTarget, "Could not locate sync-state.json after deleting a board: {}", path.error());
    return {};
  }
  if (auto cleared = clear_board_sync_retry_state(*path, board_id); !cleared)
    log::warn(kTarget, "Deleted board {} but could not clear its sync retry state: {}", board_id, cleared.error());
  return {};
}

Status queue_pending_board_delete(const std::string& target_id) {
  PLIXTA_TRY(fs::path path, sync_state::sync_state_path());
  bool appended = false;
  PLIXTA_CHECK(sync_state::update_sync_state(path, [&](sync_state::SyncState& state) {
    // Deduplicated by operation type, target type and id, so deleting the same cloud board twice
    // queues one operation.
    bool queued = std::any_of(state.pending_operations.begin(), state.pending_operations.end(), [&](const auto& op) {
      return op.operation_type == "delete" && op.target_type == "board" && op.target_id == target_id;
    });
    if (queued) {
      log::debug(kTarget, "Pending delete for cloud board {} already queued, skipping duplicate", target_id);
      return;
    }
    state.pending_operations.push_back({"delete", "board", target_id, time::now_rfc3339(), std::nullopt});
    appended = true;
  }));
  if (appended) log::info(kTarget, "Queued pending delete for cloud board {}", target_id);
  return {};
}

Result<bool> clear_board_sync_retry_state(const fs::path& path, const std::string& board_id) {
  bool removed = false;
  PLIXTA_CHECK(sync_state::update_sync_state(path, [&](sync_state::SyncState& state) {
    // Each erase answers how many entries it removed; |= stays true once any of the four stores
    // held the board.
    removed |= state.board_metadata_failure_counts.erase(board_id) > 0;
    removed |= state.board_metadata_unparseable_counts.erase(board_id) > 0;
    removed |= state.pending_board_metadata_refresh.erase(board_id) > 0;
    removed |= std::erase(state.quarantined_board_ids, board_id) > 0;
  }));
  return removed;
}

Status queue_sync_operation(const std::string& operation_type, const std::string& target_type,
                            const std::string& target_id, const std::optional<std::string>& board_id) {
  // Only these three operation types and two target types are accepted; a rejected text goes
  // through text::cut_for_message before it enters the message.
  if (operation_type != "create" && operation_type != "update" && operation_type != "delete")
    return fail(fmt::format("Invalid operation type: {}", text::cut_for_message(operation_type)));
  if (target_type != "board" && target_type != "element")
    return fail(fmt::format("Invalid target type: {}", text::cut_for_message(target_type)));
  PLIXTA_CHECK(security::validate_id(target_id, "target"));
  if (board_id) PLIXTA_CHECK(security::validate_id(*board_id, "board"));
  PLIXTA_TRY(fs::path path, sync_state::sync_state_path());
  // The time is taken before the sync-state change runs.
  std::string queued_at = time::now_rfc3339();
  return sync_state::update_sync_state(path, [&](sync_state::SyncState& state) {
    // Unlike queue_pending_board_delete, nothing here removes duplicates.
    state.pending_operations.push_back({operation_type, target_type, target_id, queued_at, board_id});
  });
}

Status clear_pending_operations() {
  PLIXTA_TRY(fs::path path, sync_state::sync_state_path());
  // Clears every pending operation, including queued board deletes.
  return sync_state::update_sync_state(path, [](sync_state::SyncState& state) { state.pending_operations.clear(); });
}

Result<sync_state::SyncState> get_sync_state() {
  PLIXTA_TRY(fs::path path, sync_state::sync_state_path());
  return sync_state::read_sync_state_locked(path);
}

Result<bool> get_auto_delete_orphaned_boards() {
  // Reads the whole sync state to answer one flag.
  PLIXTA_TRY(auto state, get_sync_state());
  return state.auto_delete_orphaned_boards;
}

Status set_auto_delete_orphaned_boards(bool enabled) {
  PLIXTA_TRY(fs::path path, sync_state::sync_state_path());
  return sync_state::update_sync_state(path, [&](sync_state::SyncState& state) { state.auto_delete_orphaned_boards = enabled; });
}

}  // namespace plixta::storage
