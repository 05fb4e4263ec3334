/*
 * Handles the boards kept in local/ while nobody is signed in: reporting them, handing them to a
 * signed-in user, and deleting them. claim_local_boards first carries local/sync-state.json into
 * the user's folder under the sync-state lock, then moves the boards through
 * transfer_boards_between_folders, and finally moves the quarantine entries. delete_local_data
 * refuses when any local board carries a userId string, and otherwise removes the index together
 * with the boards, images and quarantine folders.
 */
#include "data_folders/local_boards.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "data_location/path_checks.hpp"
#include "data_location/location_rules.hpp"
#include "files/atomic_write.hpp"
#include "logging/log.hpp"
#include "runtime/named_locks.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::data_folders {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "user_data";

// The triple (operationType, targetType, targetId), each possibly absent.
using OperationKey = std::array<std::optional<json::Value>, 3>;
// Two operations are the same when their three members are equal or absent alike; all other
// members are ignored. A non-object entry gives three empty slots.
OperationKey pending_operation_key(const json::Value& entry) {
  OperationKey key;
  if (!entry.is_object()) return key;
  const std::string_view members[] = {"operationType", "targetType", "targetId"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (const json::Value* v = entry.find(members[i])) key[i] = *v;
  }
  return key;
}

// Null when the document is not an object or has no pendingOperations array.
const json::Array* pending_operations(const json::Value& doc) {
  const json::Value* ops = doc.is_object() ? doc.find("pendingOperations") : nullptr;
  return ops ? ops->if_array() : nullptr;
}

// Carries the pending operations queued in local/ into the user's sync state.
Status carry_pending_operations(const fs::path& local, const fs::path& user, std::string_view user_id) {
  const fs::path local_state = local / "sync-state.json", user_state = user / "sync-state.json";
  PLIXTA_TRY(json::Value local_doc, storage::read_json_value_file(local_state));
  if (const json::Value* owner = local_doc.is_object() ? local_doc.find("userId") : nullptr;
      owner && owner->is_string() && *owner->if_string() != user_id) {
    log::info(kTarget, "Left sync-state.json in local/ - it belongs to another account");
    return {};
  }
  if (!data_location::entry_exists(user_state)) return move_path(local_state, user_state);
  PLIXTA_TRY(json::Value user_doc, storage::read_json_value_file(user_state));
  const json::Array* local_ops = pending_operations(local_doc);
  if (local_ops && !local_ops->empty()) {
    json::Value* user_ops_value = user_doc.is_object() ? user_doc.if_object()->find("pendingOperations") : nullptr;
    // A user state without a pendingOperations array is refused only when there is something to
    // carry.
    if (!user_ops_value || !user_ops_value->is_array()) return fail("sync-state.json pendingOperations is not an array");
    json::Array& user_ops = *user_ops_value->if_array();
    std::vector<OperationKey> known;
    for (const auto& op : user_ops) known.push_back(pending_operation_key(op));
    std::uint64_t carried = 0;
    for (const auto& op : *local_ops) {
      const OperationKey key = pending_operation_key(op);
      if (std::find(known.begin(), known.end(), key) != known.end()) continue;
      user_ops.push_back(op);
      ++carried;
    }
    if (auto written = files::atomic_write(user_state, storage::to_pretty_json_bytes(user_doc)); !written)
      return fail(written.error());
    log::info(kTarget, "Carried {} pending operation(s) queued while signed out into the user's sync state", carried);
  }
  std::error_code ec;
  // Reached also when nothing was carried, so the local file is removed once the user's file is
  // settled.
  fs::remove(local_state, ec);
  if (ec) return fail(fmt::format("Failed to remove local sync-state.json: {}", ec.message()));
  return {};
}

}  // namespace

json::Value to_json(const LocalBoardsInfo& info) {
  json::Object o;
  o.push_back("hasLocalBoards", info.has_local_boards);
  o.push_back("boardCount", info.board_count);
  o.push_back("imageCount", info.image_count);
  o.push_back("hasPendingSyncOperations", info.has_pending_sync_operations);
  return o;
}

// stat follows symlinks, so a link to a regular file counts. An unreadable folder gives the count
// reached so far, or 0.
std::uint64_t count_files_in_dir(const fs::path& folder) {
  std::uint64_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++count;
  }
  return count;
}

// Never fails: a missing local folder yields all false and zero. A sync state that cannot be read
// counts as having pending operations.
LocalBoardsInfo check_local_boards() {
  LocalBoardsInfo info;
  auto local = user_data::local_data_dir();
  if (!local) return info;
  const fs::path state = *local / "sync-state.json";
  if (data_location::entry_exists(state)) {
    auto doc = storage::read_json_value_file(state);
    const json::Array* ops = doc ? pending_operations(*doc) : nullptr;
    info.has_pending_sync_operations = !doc || (ops && !ops->empty());
  }
  if (data_location::entry_exists(*local / "boards.json")) {
    info.board_count = data_location::count_boards_in_list_file(*local / "boards.json");
    info.image_count = count_files_in_dir(*local / "images");
  }
  // Decided by the board count alone; pictures without boards do not count.
  info.has_local_boards = info.board_count > 0;
  return info;
}

Result<LocalDataTransfer> claim_local_boards(std::string_view user_id) {
  PLIXTA_CHECK(security::validate_user_id(user_id));
  PLIXTA_TRY(fs::path local, user_data::local_data_dir());
  PLIXTA_TRY(fs::path user, user_data::user_data_dir(user_id));
  if (data_location::entry_exists(local / "sync-state.json")) {
    PLIXTA_CHECK(runtime::update_record_file(runtime::RecordFile::SyncState,
                                             [&] { return carry_pending_operations(local, user, user_id); }));
  }
  LocalDataTransfer answer;
  answer.destination = std::string(user_id);
  // With no listed boards, the claim ends here after the sync state has been carried, and no
  // transfer runs.
  if (data_location::count_boards_in_list_file(local / "boards.json") == 0) {
    answer.timestamp = time::now_rfc3339();
    return answer;
  }
  log::info(kTarget, "Claiming local boards for user {}", user_id);
  PLIXTA_TRY(BoardTransferOutcome moved, transfer_boards_between_folders(local, user, user_id));
  std::uint64_t files_conflicts = moved.files_skipped_conflicts;
  std::error_code ec;
  if (fs::is_directory(local / "quarantine", ec)) {
    fs::create_directories(user / "quarantine", ec);
    if (ec) return fail(fmt::format("Failed to create user quarantine directory: {}", ec.message()));
    PLIXTA_TRY(std::uint64_t left, move_directory_entries(local / "quarantine", user / "quarantine"));
    // Quarantine entries the user already has stay in local/ and are counted with the file
    // conflicts.
    files_conflicts += left;
    // Succeeds only when every entry has moved; otherwise the folder stays.
    fs::remove(local / "quarantine", ec);  // only when empty
  }
  if (moved.boards_skipped_conflicts > 0 || files_conflicts > 0) {
    log::info(kTarget, "Migration conflicts: {} boards skipped, {} files skipped (cloud versions kept)",
              moved.boards_skipped_conflicts, files_conflicts);
  }
  answer.migrated = true;
  answer.boards_count = moved.boards_moved;
  // Both moved and copied pictures count as arrived.
  answer.images_count = moved.images_moved + moved.images_copied;
  answer.boards_skipped_conflicts = moved.boards_skipped_conflicts;
  answer.files_skipped_conflicts = files_conflicts;
  answer.timestamp = time::now_rfc3339();
  return answer;
}

// Any local board with a userId string blocks the whole delete before anything is removed. The
// items are then removed in the listed order, and the first failure stops the rest.
Status delete_local_data() {
  PLIXTA_TRY(fs::path local, user_data::local_data_dir());
  if (data_location::entry_exists(local / "boards.json")) {
    PLIXTA_TRY(json::Value doc, storage::read_json_value_file(local / "boards.json"));
    const json::Value* boards = doc.is_object() ? doc.find("boards") : nullptr;
    if (boards && boards->is_array()) {
      for (const auto& entry : *boards->if_array()) {
        const json::Value* owner = entry.is_object() ? entry.find("userId") : nullptr;
        if (owner && owner->is_string())
          return fail("Local boards belong to a signed-in account and were not deleted. Sign in to that account to manage them.");
      }
    }
  }
  const std::pair<const char*, const char*> items[] = {{"boards.json", "Failed to delete boards.json: {}"},
                                                       {"boards", "Failed to delete boards directory: {}"},
                                                       {"images", "Failed to delete images directory: {}"},
                                                       {"quarantine", "Failed to delete quarantine directory: {}"}};
  for (const auto& [name, text] : items) {
    if (!data_location::entry_exists(local / name)) continue;
    std::error_code ec;
    fs::remove_all(local / name, ec);
    const std::string cause = ec.message();
    // Each message template has one placeholder, filled with the error text.
    if (ec) return fail(fmt::vformat(text, fmt::make_format_args(cause)));
  }
  log::info(kTarget, "Deleted all local boards");
  return {};
}

}  // namespace plixta::data_folders
