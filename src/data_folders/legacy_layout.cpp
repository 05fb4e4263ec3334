/*
 * Moves the old root-level layout into local/, using the root boards.json both as the marker of
 * that layout and as the last item to move. has_legacy_layout decides whether there is anything to
 * do. migrate_legacy_layout creates local/boards and local/images, then moves boards/, images/,
 * sync-state.json and quarantine/ in that order and answers with counts and a timestamp. Entries
 * move only where local/ lacks that name, so a rerun after an interruption skips what has already
 * arrived.
 */
#include "data_folders/legacy_layout.hpp"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "data_location/path_checks.hpp"
#include "data_folders/local_boards.hpp"
#include "data_location/location_rules.hpp"
#include "logging/log.hpp"
#include "runtime/named_locks.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::data_folders {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "user_data";

// The entries of a root folder into its local/ twin; the emptied root folder goes.
Status move_folder(const fs::path& from, const fs::path& to) {
  // Entries local/ already has stay in the root folder, which keeps it from being empty so the
  // remove below leaves it; the count of those entries is dropped.
  PLIXTA_TRY([[maybe_unused]] std::uint64_t left, move_directory_entries(from, to));
  std::error_code ignored;
  fs::remove(from, ignored);  // only when empty
  return {};
}

}  // namespace

Result<bool> has_legacy_layout() {
  PLIXTA_TRY(fs::path root, user_data::resolve_app_data_dir());
  PLIXTA_TRY(fs::path location, user_data::resolve_data_dir());
  // Example: a root boards.json with no local/boards.json gives true; once the root index has
  // moved, the answer is false.
  return data_location::path_exists(root / "boards.json") && !data_location::path_exists(location / "local" / "boards.json");
}

Result<LocalDataTransfer> migrate_legacy_layout() {
  PLIXTA_TRY(fs::path root, user_data::resolve_app_data_dir());
  LocalDataTransfer answer;
  answer.destination = "local";
  PLIXTA_TRY(bool present, has_legacy_layout());
  // No legacy layout: migrated stays false and only the timestamp is set.
  if (!present) {
    answer.timestamp = time::now_rfc3339();
    return answer;
  }
  log::info(kTarget, "Starting legacy data migration to local/ directory");
  PLIXTA_TRY(fs::path local, user_data::local_data_dir());
  std::error_code ec;
  fs::create_directories(local / "boards", ec);
  if (ec) return fail(fmt::format("Failed to create local boards directory: {}", ec.message()));
  fs::create_directories(local / "images", ec);
  if (ec) return fail(fmt::format("Failed to create local images directory: {}", ec.message()));

  if (data_location::is_folder(root / "boards")) {
    PLIXTA_CHECK(move_folder(root / "boards", local / "boards"));
    log::info(kTarget, "Moved boards/ to local/boards/");
  }
  if (data_location::is_folder(root / "images")) {
    // Counted before the move, so this includes every regular file in the root images/, even those
    // that stay behind as conflicts.
    answer.images_count = count_files_in_dir(root / "images");
    PLIXTA_CHECK(move_folder(root / "images", local / "images"));
    log::info(kTarget, "Moved images/ to local/images/ ({} files)", answer.images_count);
  }
  if (data_location::path_exists(root / "sync-state.json") && !data_location::path_exists(local / "sync-state.json")) {
    // The move runs under the sync-state lock, like every other change to that file.
    auto moved = runtime::update_record_file(runtime::RecordFile::SyncState,
                                             [&] { return move_path(root / "sync-state.json", local / "sync-state.json"); });
    if (!moved) return fail(fmt::format("Failed to move sync-state.json: {}", moved.error()));
    log::info(kTarget, "Moved sync-state.json to local/");
  }
  if (data_location::is_folder(root / "quarantine")) {
    fs::create_directories(local / "quarantine", ec);
    if (ec) return fail(fmt::format("Failed to create local quarantine directory: {}", ec.message()));
    PLIXTA_CHECK(move_folder(root / "quarantine", local / "quarantine"));
    log::info(kTarget, "Moved quarantine/ to local/quarantine/");
  }
  // Last: until the index has arrived the layout stays recognisable, and the
  // next start finishes the move.
  if (data_location::path_exists(root / "boards.json") && !data_location::path_exists(local / "boards.json")) {
    if (auto moved = move_path(root / "boards.json", local / "boards.json"); !moved)
      return fail(fmt::format("Failed to move boards.json: {}", moved.error()));
    log::info(kTarget, "Moved boards.json to local/");
    // The board count is read from the index in its new place.
    answer.boards_count = data_location::count_boards_in_list_file(local / "boards.json");
  }
  log::info(kTarget, "Legacy migration complete: {} boards, {} images", answer.boards_count, answer.images_count);
  answer.migrated = true;
  answer.timestamp = time::now_rfc3339();
  return answer;
}

}  // namespace plixta::data_folders
