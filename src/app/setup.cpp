#include "app/setup.hpp"

#include "logging/log.hpp"
#include "logging/setup.hpp"
#include "window_state/window_state.hpp"
#include "migration/startup.hpp"

namespace plixta::app {

namespace {
constexpr std::string_view kTarget = "app_lib";
}

Status setup_app(const SetupSteps& steps) {
  if (steps.start_logging) PLIXTA_CHECK(steps.start_logging());
  if (steps.register_window_state) steps.register_window_state();
  if (steps.place_main_window) steps.place_main_window();

  if (steps.check_cloud_config) {
    const config::CloudConfigStatus status = steps.check_cloud_config();
    if (status.is_configured) {
      log::info(kTarget, "Cloud sync: {}", status.message);
    } else {
      log::warn(kTarget, "Cloud sync disabled: {}", status.message);
      for (const auto& missing : status.missing_config) log::warn(kTarget, "  - {}", missing);
    }
  }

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

  if (steps.spawn_board_index_migration) steps.spawn_board_index_migration();
  return {};
}

SetupSteps default_setup_steps(platform::Window* window) {
  SetupSteps steps;
  steps.start_logging = [] { return log::init_logging(log::default_log_folder()); };
  steps.register_window_state = [] { window_state::tracked_window_state(); };
  if (window) {
    steps.place_main_window = [window] { window_state::place_main_window(*window, window_state::tracked_window_state()); };
  }
  steps.check_cloud_config = [] { return config::check_cloud_config(); };
  // The old root-level layout move joins here once the user-data module offers it.
  steps.spawn_board_index_migration = [] { migration::run_startup_migration(); };
  return steps;
}

}  // namespace plixta::app
