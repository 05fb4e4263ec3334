#pragma once
// The setup step: run once before the first command is dispatched (desktop:
// on the event loop's first turn, after the hidden window exists; test host:
// before it starts listening). In order: logging, the window-state record,
// placing and showing the main window, the cloud-configuration log line, the
// recovery of a data move that an earlier run left unfinished, the move of an
// old root-level data layout into local/, the background removal
// of temporary files that a killed earlier run left behind, and the
// background migration of the board index. Only a failure to start logging
// fails it.
#include <functional>

#include "config/cloud_settings.hpp"
#include "platform/host.hpp"
#include "util/result.hpp"

namespace plixta::app {

struct LegacyMove {
  bool migrated = false;
  std::uint64_t boards_count = 0;
  std::uint64_t images_count = 0;
};

// What the step calls; a step left empty is passed over.
struct SetupSteps {
  std::function<Status()> start_logging;
  std::function<void()> register_window_state;
  std::function<void()> place_main_window;
  std::function<config::CloudConfigStatus()> check_cloud_config;
  std::function<void()> recover_data_move;  // logs its own outcome
  std::function<Result<bool>()> has_legacy_layout;
  std::function<Result<LegacyMove>()> migrate_legacy_layout;
  std::function<void()> spawn_stale_temp_file_removal;  // must not wait for the removal
  std::function<void()> spawn_board_index_migration;  // must not wait for the migration
};

Status setup_app(const SetupSteps& steps);

// The steps of this build; `window` is the main window (null in the test host).
SetupSteps default_setup_steps(platform::Window* window);

}  // namespace plixta::app
