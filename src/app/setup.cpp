/*
 * Runs the start-up steps held in a SetupSteps table in a fixed order, skipping any step left
 * empty, and builds the table this build uses. Each step's outcome is only logged, except the
 * logging start-up itself, which is checked through PLIXTA_CHECK. The legacy-layout check and
 * migration work as a pair: the migration runs only when the check reports a legacy layout. The
 * sweep of leftover temporary files runs on a blocking worker, so setup returns before the sweep
 * finishes.
 */
#include "app/setup.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "data_folders/legacy_layout.hpp"
#include "data_location/data_move.hpp"
#include "files/stale_temp_files.hpp"
#include "logging/log.hpp"
#include "logging/setup.hpp"
#include "migration/startup.hpp"
#include "runtime/runtime.hpp"
#include "user_data/user_data.hpp"
#include "window_state/window_state.hpp"

namespace plixta::app {

namespace {
constexpr std::string_view kTarget = "app_lib";

// The folders whose record files go through atomic writes: the data root
// (the window state lives there too) and a custom data location. Image
// folders hold no such files and may be large, so they are not walked.
void remove_stale_temp_files() {
  // The custom data location can be the same folder as the data root; sorting and then removing
  // adjacent duplicates sweeps it only once, so no file is counted twice.
  std::vector<std::filesystem::path> folders;
  if (auto root = user_data::resolve_app_data_dir()) folders.push_back(*root);
  if (auto location = user_data::resolve_data_dir()) folders.push_back(*location);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  files::StaleTempSweep total;
  for (const auto& folder : folders) {
    const auto swept = files::remove_stale_temp_files(folder, {"images", "quarantine"});
    // Totals from every folder are summed so that a single log line reports the whole sweep.
    total.removed += swept.removed;
    total.bytes += swept.bytes;
  }
  // A sweep that found nothing logs nothing.
  if (total.removed > 0)
    log::info(kTarget, "Removed {} temporary file(s) ({} bytes) left by an earlier run", total.removed, total.bytes);
}
}  // namespace

Status setup_app(const SetupSteps& steps) {
  // This is the only step that can end setup_app with an error, and it runs before any step that
  // logs.
  if (steps.start_logging) PLIXTA_CHECK(steps.start_logging());
  // The window-state record is created before placement, because placement reads that same tracked
  // record.
  if (steps.register_window_state) steps.register_window_state();
  if (steps.place_main_window) steps.place_main_window();

  // A missing cloud configuration never fails setup; each missing item gets its own warning line
  // under the summary.
  if (steps.check_cloud_config) {
    const config::CloudConfigStatus status = steps.check_cloud_config();
    if (status.is_configured) {
      log::info(kTarget, "Cloud sync: {}", status.message);
    } else {
      log::warn(kTarget, "Cloud sync disabled: {}", status.message);
      for (const auto& missing : status.missing_config) log::warn(kTarget, "  - {}", missing);
    }
  }

  if (steps.recover_data_move) steps.recover_data_move();

  // There are three outcomes: a failed check warns, a negative answer logs at debug level, and a
  // positive answer runs the migration.
  if (steps.has_legacy_layout) {
    const Result<bool> legacy = steps.has_legacy_layout();
    if (!legacy) {
      log::warn(kTarget, "Could not check legacy data structure: {}", legacy.error());
    } else if (!*legacy) {
      log::debug(kTarget, "No legacy data structure found");
    } else {
      log::info(kTarget, "Legacy data structure detected, migrating to local/...");
      const Result<LegacyMove> moved =
          steps.migrate_legacy_layout ? steps.migrate_legacy_layout() : Result<LegacyMove>(fail("no migration step"));
      if (!moved) {
        log::error(kTarget, "Legacy migration failed: {}", moved.error());
      } else if (moved->migrated) {
        log::info(kTarget, "Legacy migration complete: {} boards, {} images", moved->boards_count, moved->images_count);
      } else {
        log::info(kTarget, "Legacy migration skipped (already migrated)");
      }
    }
  }

  if (steps.spawn_stale_temp_file_removal) steps.spawn_stale_temp_file_removal();
  if (steps.spawn_board_index_migration) steps.spawn_board_index_migration();
  // Success is returned even when the legacy migration failed, because that failure has already
  // been logged.
  return {};
}

// Every step is filled in except place_main_window, which is set only when a window is given; the
// test host passes null.
SetupSteps default_setup_steps(platform::Window* window) {
  SetupSteps steps;
  steps.start_logging = [] { return log::init_logging(log::default_log_folder()); };
  // tracked_window_state() is called only for its effect, and the returned value is discarded.
  steps.register_window_state = [] { window_state::tracked_window_state(); };
  if (window) {
    steps.place_main_window = [window] { window_state::place_main_window(*window, window_state::tracked_window_state()); };
  }
  steps.check_cloud_config = [] { return config::check_cloud_config(); };
  // A move cut short by a crash or power loss is finished or rolled back
  // before anything reads the data folders.
  steps.recover_data_move = [] { (void)data_location::recover_interrupted_move(); };
  steps.has_legacy_layout = [] { return data_folders::has_legacy_layout(); };
  steps.migrate_legacy_layout = []() -> Result<LegacyMove> {
    // PLIXTA_TRY passes a migration error straight back; on success the three fields are copied
    // into this module's LegacyMove.
    PLIXTA_TRY(auto moved, data_folders::migrate_legacy_layout());
    return LegacyMove{moved.migrated, moved.boards_count, moved.images_count};
  };
  // remove_stale_temp_files runs on the runtime's blocking pool, which keeps this step from
  // waiting for the sweep.
  steps.spawn_stale_temp_file_removal = [] { runtime::spawn_blocking(remove_stale_temp_files); };
  steps.spawn_board_index_migration = [] { migration::run_startup_migration(); };
  return steps;
}

}  // namespace plixta::app
