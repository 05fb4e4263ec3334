/*
 * Turns the move journal into JSON and back, and keeps it on disk at the path journal_path derives
 * from the application data root. read_migration_state checks the document against a fixed key
 * list, refuses duplicate keys and requires inProgress and phase; migration_state_to_json writes
 * only the optional fields that are set. start_migration_state writes a fresh journal, and
 * update_migration_phase loads it, changes only the phase and saves it back, so it fails until a
 * journal has been started. finish and abort both remove the file through clear_migration_state,
 * which treats a missing file as success.
 */
#include "data_location/move_journal.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "data_location/path_checks.hpp"
#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"
#include "records/field_reading.hpp"
#include "textutil/text.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::data_location {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "device_config";
// Each key's position here is the index walk_record hands to the visitor in read_migration_state,
// so reordering this list changes which field each key fills.
constexpr std::string_view kKeys[] = {"inProgress", "sourcePath", "targetPath", "startedAt", "phase"};
constexpr json::RecordShape kShape{"struct MigrationState", kKeys, {}, 0, false};
// Both tables are indexed by the enum's integer value, so their order must follow MigrationPhase:
// index 3 is "updatingConfig" for UpdatingConfig.
constexpr std::string_view kPhaseTexts[] = {"notStarted", "copying", "verifying", "updatingConfig", "complete"};
constexpr std::string_view kPhaseNames[] = {"NotStarted", "Copying", "Verifying", "UpdatingConfig", "Complete"};

// Maps the stored text back to a phase by its index in kPhaseTexts, so "verifying" at index 2
// gives Verifying. Any other text fails with the list of accepted texts, including a differently
// cased one such as the debug name "Copying".
Result<MigrationPhase> read_phase(const json::Value& v) {
  PLIXTA_TRY(std::string text, json::read_string(v));
  for (std::size_t i = 0; i < std::size(kPhaseTexts); ++i) {
    if (text == kPhaseTexts[i]) return static_cast<MigrationPhase>(i);
  }
  return fail(json::unknown_variant(text, kPhaseTexts));
}

}  // namespace

std::string_view phase_text(MigrationPhase phase) { return kPhaseTexts[static_cast<int>(phase)]; }
std::string_view phase_debug_name(MigrationPhase phase) { return kPhaseNames[static_cast<int>(phase)]; }

Result<MigrationState> read_migration_state(std::string_view text) {
  return records::read_document<MigrationState>(text, [](const json::Value& value) -> Result<MigrationState> {
    MigrationState state;
    // i is the key's index in kKeys; index 4 ("phase") is the only one that reaches the default
    // branch.
    auto visit = [&](std::size_t i, const json::Value& v) -> Status {
      switch (i) {
        case 0: return records::read_into(state.in_progress, v, json::read_bool);
        case 1: return records::read_optional(state.source_path, v, json::read_string);
        case 2: return records::read_optional(state.target_path, v, json::read_string);
        case 3: return records::read_optional(state.started_at, v, json::read_string);
        default: return records::read_into(state.phase, v, read_phase);
      }
    };
    PLIXTA_TRY(json::FieldMask seen, json::walk_record(value, kShape, json::Duplicates::Refuse, visit));
    // Only inProgress (0) and phase (4) are required; the two paths and the start time stay empty
    // when absent.
    PLIXTA_CHECK(json::require_fields(seen, kShape, {0, 4}));
    return state;
  });
}

// Unset optional fields are left out rather than written as null, which read_migration_state
// accepts because those keys are not required.
std::string migration_state_to_json(const MigrationState& state) {
  json::Object o;
  o.push_back("inProgress", state.in_progress);
  if (state.source_path) o.push_back("sourcePath", *state.source_path);
  if (state.target_path) o.push_back("targetPath", *state.target_path);
  if (state.started_at) o.push_back("startedAt", *state.started_at);
  o.push_back("phase", std::string(phase_text(state.phase)));
  return json::write_pretty(o);
}

Result<fs::path> journal_path() {
  PLIXTA_TRY(fs::path root, user_data::resolve_app_data_dir());
  return root / kJournalFileName;
}

std::optional<MigrationState> load_migration_state(const fs::path& path) {
  struct stat st {};
  // stat comes first so that a missing journal, the normal case when no move is running, returns
  // nothing without a warning; only a file that exists but can't be read or parsed is logged.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    log::warn(kTarget, "Failed to read migration state: {}", std::error_code(errno, std::generic_category()).message());
    return std::nullopt;
  }
  auto state = read_migration_state(text.str());
  if (!state) {
    log::warn(kTarget, "Failed to parse migration state (corrupted?): {}", state.error());
    return std::nullopt;
  }
  return std::move(*state);
}

Status save_migration_state(const fs::path& path, const MigrationState& state) {
  auto written = files::atomic_write(path, migration_state_to_json(state));
  if (!written) return fail(fmt::format("Failed to write migration state: {}", written.error()));
  log::debug(kTarget, "Saved migration state to {}", path.string());
  return {};
}

// Paths are stored through utf8_lossy, so bytes that aren't valid UTF-8 are journaled in lossy
// form; an existing journal at the path is overwritten.
Status start_migration_state(const fs::path& source, const fs::path& target) {
  PLIXTA_TRY(fs::path path, journal_path());
  MigrationState state;
  state.in_progress = true;
  state.source_path = text::utf8_lossy(source.string());
  state.target_path = text::utf8_lossy(target.string());
  state.started_at = time::now_rfc3339();
  state.phase = MigrationPhase::Copying;
  PLIXTA_CHECK(save_migration_state(path, state));
  log::info(kTarget, "Migration started: {} -> {}", source.string(), target.string());
  return {};
}

// Read-modify-write: every field except phase is kept as it is on disk.
Status update_migration_phase(MigrationPhase phase) {
  PLIXTA_TRY(fs::path path, journal_path());
  auto state = load_migration_state(path);
  if (!state) return fail("No migration state found");
  state->phase = phase;
  PLIXTA_CHECK(save_migration_state(path, *state));
  log::debug(kTarget, "Migration phase updated to {}", phase_debug_name(phase));
  return {};
}

Status clear_migration_state(const fs::path& path) {
  // entry_exists uses lstat, so a journal that is a dangling link is still removed rather than
  // skipped.
  if (!entry_exists(path)) return {};
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return fail(fmt::format("Failed to remove migration state: {}", ec.message()));
  log::debug(kTarget, "Cleared migration state at {}", path.string());
  return {};
}

Status abort_migration_state() {
  PLIXTA_TRY(fs::path path, journal_path());
  return clear_migration_state(path);
}

// The success line is logged only after the removal itself succeeds; a removal error returns early
// without it.
Status finish_migration_state() {
  PLIXTA_TRY(fs::path path, journal_path());
  PLIXTA_CHECK(clear_migration_state(path));
  log::info(kTarget, "Migration completed successfully");
  return {};
}

}  // namespace plixta::data_location
