#pragma once
// The journal of a running data move, `migration_state.json` in the
// application data root: from where, to where, since when and how far. It is
// written with atomic_write, so a crash mid-write never leaves a torn journal;
// a move that is interrupted leaves it for the recovery.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::data_location {

inline constexpr std::string_view kJournalFileName = "migration_state.json";

// The order matters: the recovery asks whether a phase comes before UpdatingConfig.
enum class MigrationPhase { NotStarted, Copying, Verifying, UpdatingConfig, Complete };
std::string_view phase_text(MigrationPhase phase);        // "copying"
std::string_view phase_debug_name(MigrationPhase phase);  // "Copying"

struct MigrationState {
  bool in_progress = false;
  std::optional<std::string> source_path;
  std::optional<std::string> target_path;
  std::optional<std::string> started_at;
  MigrationPhase phase = MigrationPhase::NotStarted;
};

Result<MigrationState> read_migration_state(std::string_view text);
std::string migration_state_to_json(const MigrationState& state);

// The journal's path: the application data root joined with the file name.
Result<std::filesystem::path> journal_path();

// None when the file is missing (silently) or unreadable or invalid (with a warning).
std::optional<MigrationState> load_migration_state(const std::filesystem::path& path);
Status save_migration_state(const std::filesystem::path& path, const MigrationState& state);
// A fresh journal at phase Copying, replacing any earlier one unread.
Status start_migration_state(const std::filesystem::path& source, const std::filesystem::path& target);
// "No migration state found" when there is no readable journal.
Status update_migration_phase(MigrationPhase phase);
Status abort_migration_state();
// Removes the journal and logs "Migration completed successfully".
Status finish_migration_state();
Status clear_migration_state(const std::filesystem::path& path);

}  // namespace plixta::data_location
