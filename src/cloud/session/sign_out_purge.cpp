// The sign-out clean-up of the signed-in user's folder. The user's own boards
// are released to local/ first, so they stay usable without an account (a
// transfer is whole or nothing). Boards that belong to another account
// (shared ones, kept only while signed in) are then taken out of the index
// and only after that their files deleted, so a failure part-way never
// leaves an index that lists deleted boards.
#include <fmt/format.h>

#include "board_purge/purge.hpp"
#include "data_folders/board_transfer.hpp"
#include "cloud/session/session.hpp"
#include "events/events.hpp"
#include "files/atomic_write.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"

namespace plixta::cloud::session {
namespace {

constexpr std::string_view kTarget = "cloud::auth";

// names follows index order. unsafe_skipped adds the index entries left in place for a bad id to
// the purge report's skipped ids; the other counters are copied from the report.
struct PurgeSummary {
  std::vector<std::string> names;
  std::size_t images_deleted = 0;
  std::size_t unsafe_skipped = 0;
  std::size_t queued_ops_dropped = 0;
  std::size_t pending_ops_dropped = 0;
  bool sweep_incomplete = false;
};

// Another account's entry: a "userId" text that differs from the user's (an empty text included).
bool owned_by_another(const json::Value& entry, std::string_view user_id) {
  const json::Value* owner = entry.find("userId");
  return owner && owner->is_string() && *owner->if_string() != user_id;
}

// Falls back when the key is missing or its value is not a string.
std::string text_or(const json::Value& entry, std::string_view key, std::string_view fallback) {
  const json::Value* value = entry.find(key);
  return value && value->is_string() ? *value->if_string() : std::string(fallback);
}

Result<PurgeSummary> purge_other_accounts(const std::string& user_id) {
  // The user id is validated before it is used to build a folder path.
  PLIXTA_CHECK(security::validate_user_id(user_id));
  PLIXTA_TRY(auto folder, user_data::user_data_dir(user_id));
  const auto index_path = folder / "boards.json";
  std::error_code ec;
  // No index file, or an error while checking for it, gives an empty summary and touches nothing.
  if (!std::filesystem::exists(index_path, ec) || ec) return PurgeSummary{};
  PLIXTA_TRY(auto index, storage::read_json_value_file(index_path));
  json::Array* boards = index.is_object() ? (index.find("boards") ? index.if_object()->find("boards")->if_array() : nullptr)
                                          : nullptr;
  // The index must be an object with a "boards" array, else the purge fails before anything
  // changes.
  if (!boards) return fail("boards.json missing boards array");

  PurgeSummary summary;
  std::vector<std::string> purge_ids, survivor_ids, cloud_ids;
  json::Array kept;
  // Entries are moved into kept unless they belong to another account and have a valid id.
  // Example: own A, foreign B with a valid id, foreign C with no id gives purge_ids [B],
  // survivor_ids [A], kept [A, C] and unsafe_skipped 1.
  for (json::Value& entry : *boards) {
    if (entry.is_object() && owned_by_another(entry, user_id)) {
      const json::Value* id = entry.find("id");
      if (id && id->is_string() && security::validate_id(*id->if_string(), "board")) {
        purge_ids.push_back(*id->if_string());
        // A cloud id is collected only when it is a string.
        if (auto cloud_id = entry.find("cloudId"); cloud_id && cloud_id->is_string()) {
          cloud_ids.push_back(*cloud_id->if_string());
        }
        summary.names.push_back(text_or(entry, "name", "Untitled"));
        continue;
      }
      log::warn("board_purge", "Left a board with a missing or unsafe id in place during purge");
      ++summary.unsafe_skipped;
    }
    if (const json::Value* id = entry.find("id"); id && id->is_string()) survivor_ids.push_back(*id->if_string());
    kept.push_back(std::move(entry));
  }
  // With nothing to purge the index is not rewritten, though unsafe_skipped may already be
  // counted.
  if (purge_ids.empty()) return summary;
  *boards = std::move(kept);
  // A failed write returns before purge_boards, so no board file is deleted.
  PLIXTA_CHECK(files::atomic_write(index_path, storage::to_pretty_json_bytes(index)));
  // A failure here can leave files partly deleted while the written index already omits those
  // boards.
  PLIXTA_TRY(auto report, board_purge::purge_boards(folder, purge_ids, survivor_ids, cloud_ids));
  log::info("board_purge", "Purged {} board(s) owned by another account ({} images deleted, {} queued ops and {} pending ops dropped)",
            purge_ids.size(), report.images_deleted, report.queued_ops_dropped, report.pending_ops_dropped);
  summary.images_deleted = report.images_deleted;
  summary.unsafe_skipped += report.unsafe_ids_skipped;
  summary.queued_ops_dropped = report.queued_ops_dropped;
  summary.pending_ops_dropped = report.pending_ops_dropped;
  summary.sweep_incomplete = report.sweep_incomplete;
  return summary;
}

// Moves the user's boards from the user's folder to the local folder; the caller only logs the
// outcome counts.
Result<data_folders::BoardTransferOutcome> release_own_boards(const std::string& user_id) {
  PLIXTA_TRY(auto folder, user_data::user_data_dir(user_id));
  PLIXTA_TRY(auto local, user_data::local_data_dir());
  return data_folders::transfer_boards_between_folders(folder, local, user_id);
}

}  // namespace

// Without a current user there is nothing to clean. A failed release is only logged and the purge
// still runs. A failed purge logs and returns without an event.
void sign_out_purge(const std::shared_ptr<events::Channel>& events) {
  const auto user_id = user_data::current_user_id();
  if (!user_id) return;
  if (auto released = release_own_boards(*user_id)) {
    log::info(kTarget,
              "Sign-out released {} board(s) to local/ ({} left behind, {} images moved, {} copied, {} board conflicts, "
              "{} file conflicts)",
              released->boards_moved, released->boards_left_behind, released->images_moved, released->images_copied,
              released->boards_skipped_conflicts, released->files_skipped_conflicts);
  } else {
    log::error(kTarget, "Sign-out could not release boards to local/; they stay under users/: {}", released.error());
  }
  auto purged = purge_other_accounts(*user_id);
  if (!purged) {
    log::error(kTarget,
               "Sign-out could not purge boards owned by another account: {}. Check whether any board files were "
               "already removed before assuming they are intact.",
               purged.error());
    return;
  }
  log::info(kTarget,
            "Sign-out purged {} board(s) owned by another account ({} images deleted, {} skipped for an unsafe id, {} "
            "queued ops and {} pending ops dropped)",
            purged->names.size(), purged->images_deleted, purged->unsafe_skipped, purged->queued_ops_dropped,
            purged->pending_ops_dropped);
  // An incomplete sweep is logged but still leads to the event, since the boards themselves are
  // gone.
  if (purged->sweep_incomplete) {
    log::error(kTarget,
               "The boards and images above are deleted, but a queue or pending-op sweep failed; stale entries for "
               "them may remain under users/");
  }
  // The event is sent only when at least one board was purged; "count" equals the number of names.
  if (purged->names.empty()) return;
  json::Object payload;
  payload.push_back("count", static_cast<std::uint64_t>(purged->names.size()));
  json::Array names;
  for (auto& name : purged->names) names.push_back(json::Value(std::move(name)));
  payload.push_back("boardNames", json::Value(std::move(names)));
  events::emit(events, "team-boards-purged", json::Value(std::move(payload)));
}

}  // namespace plixta::cloud::session
