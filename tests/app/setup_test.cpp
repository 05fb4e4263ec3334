// The setup step: the order of its calls and log lines, and that only a
// failure to start logging stops it. One process, because the logger is
// installed once per process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/setup.hpp"
#include "logging/setup.hpp"

namespace plixta::app {
namespace {

namespace fs = std::filesystem;

// Only logging's failure stops setup: the test expects setup_app to return its error text
// unchanged and no other step's lambda to be called.
TEST(SetupStep, LoggingFailureStopsEverythingElse) {
  std::vector<std::string> calls;
  SetupSteps steps;
  steps.start_logging = [] { return Status(fail("Failed to create log folder: denied")); };
  steps.register_window_state = [&] { calls.push_back("state"); };
  steps.place_main_window = [&] { calls.push_back("place"); };
  steps.spawn_board_index_migration = [&] { calls.push_back("migrate"); };
  const Status status = setup_app(steps);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Failed to create log folder: denied");
  EXPECT_TRUE(calls.empty());
}

TEST(SetupStep, LinesAndCallsComeInTheirOrder) {
  // The folder is keyed by process id and removed first, so a log file left by an earlier run
  // cannot satisfy the line search below.
  const fs::path dir = fs::temp_directory_path() / ("plixta-setup-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::vector<std::string> calls;
  SetupSteps steps;
  // Only this first call starts logging. The quiet and failing runs below leave start_logging
  // unset, yet their lines are expected in this same log, since the logger stays installed for the
  // process.
  steps.start_logging = [&] { return log::init_logging(dir); };
  steps.register_window_state = [&] { calls.push_back("state"); };
  steps.place_main_window = [&] { calls.push_back("place"); };
  steps.check_cloud_config = [&] {
    calls.push_back("cloud");
    return config::CloudConfigStatus{false, "Cloud sync is not configured. Set environment variables to enable.",
                                     {"PLIXTA_SUPABASE_URL environment variable not set", "second"}};
  };
  steps.has_legacy_layout = [&] {
    calls.push_back("legacy?");
    return Result<bool>(true);
  };
  steps.migrate_legacy_layout = [&] {
    calls.push_back("legacy-move");
    return Result<LegacyMove>(LegacyMove{true, 3, 7});
  };
  steps.spawn_board_index_migration = [&] { calls.push_back("migrate"); };
  ASSERT_TRUE(setup_app(steps));
  // legacy-move appears only because has_legacy_layout answered true. The quiet run below answers
  // false and must add no migration lines.
  EXPECT_EQ(calls, (std::vector<std::string>{"state", "place", "cloud", "legacy?", "legacy-move", "migrate"}));

  // Without an old layout only a debug line is produced, which level Info drops.
  SetupSteps quiet;
  // quiet sets only has_legacy_layout, leaving every other step at its default, and setup is still
  // expected to succeed.
  quiet.has_legacy_layout = [] { return Result<bool>(false); };
  ASSERT_TRUE(setup_app(quiet));
  SetupSteps failing;
  // A failing legacy check becomes a warning line and does not fail setup, unlike a logging
  // failure.
  failing.has_legacy_layout = [] { return Result<bool>(fail("Failed to get app data directory: gone")); };
  ASSERT_TRUE(setup_app(failing));

  std::ifstream in(dir / "Plixta.log");
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  const std::vector<std::string> expected = {
      "[WARN][app_lib] Cloud sync disabled: Cloud sync is not configured. Set environment variables to enable.",
      "[WARN][app_lib]   - PLIXTA_SUPABASE_URL environment variable not set",
      "[WARN][app_lib]   - second",
      "[INFO][app_lib] Legacy data structure detected, migrating to local/...",
      "[INFO][app_lib] Legacy migration complete: 3 boards, 7 images",
      "[WARN][app_lib] Could not check legacy data structure: Failed to get app data directory: gone",
  };
  // Each search starts just past the previous match, so the lines must appear in this order,
  // though other lines may sit between them.
  std::size_t at = 0;
  for (const auto& line : expected) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << text;
    at = found + line.size();
  }
  // The quiet run's debug line must be absent, which shows the Info level dropped it.
  EXPECT_EQ(text.find("No legacy data structure found"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plixta::app
