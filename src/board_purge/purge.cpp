/*
 * Deletes what a data folder keeps for purged boards, in a fixed order. Ids are checked first, and
 * image references are gathered from purged and surviving board files while those files still
 * exist. Each board file and its cached version and elements are then removed under that board's
 * lock, followed by the images only purged boards used. Last, the offline queue and sync-state
 * pending operations are swept. A failed board file removal ends the purge with an error, while a
 * failed sweep is only logged and marked as sweep_incomplete.
 */
#include "board_purge/purge.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "cloud/offline_queue/offline_queue.hpp"
#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "runtime/named_locks.hpp"
#include "storage/board_caches.hpp"
#include "storage/board_files.hpp"
#include "storage/file_access.hpp"
#include "sync_state/sync_state.hpp"
#include "util/time.hpp"

namespace plixta::board_purge {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "app_lib::board_purge";
constexpr std::string_view kQueueTarget = "app_lib::cloud::offline_queue";

// Records a non-empty string reference both whole and by its part after the last slash, so
// "a/b.png" adds "a/b.png" and "b.png"; a trailing slash adds only the whole string.
void add_reference(const json::Value* v, std::set<std::string>& names) {
  if (!v || !v->is_string() || v->if_string()->empty()) return;
  const std::string& s = *v->if_string();
  names.insert(s);
  auto slash = s.rfind('/');
  if (slash != std::string::npos && slash + 1 < s.size()) names.insert(s.substr(slash + 1));
}

// symlink_status keeps a symlink from passing as the images directory.
bool is_real_dir(const fs::path& p) {
  std::error_code ec;
  auto status = fs::symlink_status(p, ec);
  return !ec && fs::is_directory(status);
}

// Runs under the offline queue record-file lock. A missing file means nothing to do and a read
// failure is an error, but a queue that cannot be parsed is only logged and left alone, without
// marking the sweep incomplete.
Status sweep_offline_queue(const fs::path& data_folder, const std::set<std::string>& ids, PurgeReport& report) {
  namespace q = cloud::offline_queue;
  return runtime::update_record_file(runtime::RecordFile::OfflineQueue, [&]() -> Status {
    fs::path path = data_folder / "offline_queue.json";
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    auto text = storage::read_file_capped(path, "offline queue");
    if (!text) return fail(fmt::format("Failed to read offline queue: {}", text.error.message));
    auto queue = q::read_offline_queue(*text.value);
    if (!queue) {
      log::warn(kQueueTarget, "Offline queue is unreadable, leaving it alone during purge: {}", queue.error());
      return {};
    }
    std::size_t dropped = std::erase_if(queue->operations, [&](const auto& op) { return ids.contains(op.board_id); });
    if (dropped == 0) return {};
    // The queue gets a fresh last_modified and is rewritten only when something was dropped.
    queue->last_modified = time::now_rfc3339();
    PLIXTA_CHECK(q::write_offline_queue_at(path, *queue));
    log::info(kQueueTarget, "Dropped {} queued operation(s) for purged boards", dropped);
    report.queued_ops_dropped = dropped;
    return {};
  });
}

// On the raw JSON, so every other member of the state stays as it is.
Status sweep_pending_operations(const fs::path& data_folder, const std::set<std::string>& ids, PurgeReport& report) {
  // Presence is checked before the sync-state lock is taken; a file absent at that moment is not
  // swept.
  fs::path path = data_folder / "sync-state.json";
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  return runtime::update_record_file(runtime::RecordFile::SyncState, [&]() -> Status {
    PLIXTA_TRY(auto value, storage::read_json_value_file(path));
    json::Value* ops = value.is_object() ? value.if_object()->find("pendingOperations") : nullptr;
    // A state with no pendingOperations array, or an empty one, is left untouched.
    if (!ops || !ops->is_array() || ops->if_array()->empty()) return {};
    std::size_t dropped = std::erase_if(*ops->if_array(), [&](const json::Value& entry) {
      return storage::pending_operation_touches_boards(ids, entry);
    });
    if (dropped == 0) return {};
    // Written atomically, and only when an entry was dropped.
    auto written = files::atomic_write(path, storage::to_pretty_json_bytes(value));
    if (!written) return fail(written.error());
    report.pending_ops_dropped = dropped;
    return {};
  });
}

}  // namespace

bool collect_board_image_references(const fs::path& board_file, std::set<std::string>& names) {
  auto text = storage::read_file_capped(board_file, "board file");
  // Any read, parse or missing-elements failure returns false before a name is added, so callers
  // can tell an unscanned board from one with no images.
  if (!text) return false;
  auto value = json::parse(*text.value);
  if (!value) return false;
  const json::Value* elements = value->find("elements");
  if (!elements || !elements->is_array()) return false;
  // Elements without a string type are skipped; only image and link elements carry references.
  for (const auto& e : *elements->if_array()) {
    const json::Value* type = e.find("type");
    if (!type || !type->is_string()) continue;
    if (*type->if_string() == "image") {
      add_reference(e.find("src"), names);
      add_reference(e.find("thumbnailSrc"), names);
    } else if (*type->if_string() == "link") {
      add_reference(e.find("previewImageSrc"), names);
    }
  }
  return true;
}

Result<PurgeReport> purge_boards(const fs::path& data_folder, const std::vector<std::string>& purge_ids,
                                 const std::vector<std::string>& survivor_ids,
                                 const std::vector<std::string>& extra_pending_ids) {
  PurgeReport report;
  std::vector<std::string> safe;
  for (const auto& id : purge_ids) {
    // Unsafe ids are counted and left out of every later step, the sweeps included.
    if (auto valid = security::validate_id(id, "board"); !valid) {
      log::warn(kTarget, "Refusing to purge a board with an unsafe id: {}", valid.error());
      ++report.unsafe_ids_skipped;
      continue;
    }
    safe.push_back(id);
  }
  // With no safe id nothing is touched, and the report holds only the skip count.
  if (safe.empty()) return report;

  fs::path boards = data_folder / "boards";
  std::set<std::string> purged_refs, surviving_refs;
  for (const auto& id : safe) {
    // A purged board that cannot be scanned only yields fewer candidate images, so no image is
    // deleted on its account.
    if (auto file = storage::board_file_path(boards, id)) collect_board_image_references(*file, purged_refs);
  }
  bool survivors_complete = true;
  for (const auto& id : survivor_ids) {
    // A survivor with an invalid id or an unreadable file leaves its image use unknown, which
    // blocks all image deletion below.
    auto file = security::validate_id(id, "board") ? storage::board_file_path(boards, id) : Result<fs::path>(fail(""));
    if (!file || !collect_board_image_references(*file, surviving_refs)) survivors_complete = false;
  }

  for (const auto& id : safe) {
    // A path failure returns at once; boards earlier in the list stay deleted and the sweeps do
    // not run.
    PLIXTA_TRY(fs::path path, storage::board_file_path(boards, id));
    PLIXTA_CHECK(storage::update_board_file(id, [&]() -> Status {
      std::error_code ec;
      // The cache entries are forgotten even when the file is already missing.
      if (fs::exists(path, ec)) {
        fs::remove(path, ec);
        if (ec) return fail(fmt::format("Failed to delete board file {}: {}", id, ec.message()));
      }
      storage::forget_board_version(id);
      storage::forget_cached_board_elements(id);
      return {};
    }));
  }

  fs::path images = data_folder / "images";
  if (!survivors_complete) {
    log::warn(kTarget,
              "Not deleting any images: a surviving board could not be scanned, so the set of images still in use is "
              "unknown");
  } else if (is_real_dir(images)) {
    for (const auto& name : purged_refs) {
      // Names with a slash or backslash are skipped, so only the bare names that add_reference
      // also records can be deleted. Even those are deleted only when no survivor refers to them
      // and they pass validate_image_path.
      if (name.find_first_of("/\\") != std::string::npos || surviving_refs.contains(name) ||
          !security::validate_image_path(name))
        continue;
      auto path = security::ensure_within_directory(images, images / name);
      if (!path) {
        log::warn(kTarget, "Refusing to delete an image outside the images directory");
        continue;
      }
      std::error_code ec;
      auto status = fs::symlink_status(*path, ec);
      // Only regular files are removed; a symlink or directory under that name is left in place.
      if (ec || !fs::is_regular_file(status)) continue;
      if (fs::remove(*path, ec))
        ++report.images_deleted;
      else
        log::warn(kTarget, "Failed to delete image {}: {}", name, ec.message());
    }
  }

  // The offline queue is swept for the safe ids alone, while pending operations are also swept for
  // extra_pending_ids.
  std::set<std::string> safe_set(safe.begin(), safe.end());
  if (auto swept = sweep_offline_queue(data_folder, safe_set, report); !swept) {
    log::error(kTarget,
               "Purged the boards but could not sweep the offline queue; stale entries for them may remain and will be "
               "refused by the server: {}",
               swept.error());
    report.sweep_incomplete = true;
  }
  std::set<std::string> pending_keys = safe_set;
  pending_keys.insert(extra_pending_ids.begin(), extra_pending_ids.end());
  if (auto swept = sweep_pending_operations(data_folder, pending_keys, report); !swept) {
    log::error(kTarget, "Purged the boards but could not sweep sync-state pending ops; stale entries for them may remain: {}",
               swept.error());
    report.sweep_incomplete = true;
  }
  return report;
}

}  // namespace plixta::board_purge
