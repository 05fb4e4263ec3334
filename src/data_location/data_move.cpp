#include "data_location/data_move.hpp"

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "data_location/path_checks.hpp"
#include "data_location/location_rules.hpp"
#include "data_location/move_journal.hpp"
#include "data_location/move_testing.hpp"
#include "data_location/tree_copy.hpp"
#include "device_config/device_config.hpp"
#include "events/events.hpp"
#include "logging/log.hpp"
#include "logging/setup.hpp"
#include "runtime/asio.hpp"
#include "runtime/data_location_gate.hpp"
#include "user_data/user_data.hpp"

namespace plixta::data_location {
namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "data_location";
constexpr std::string_view kMoveRunning = "A data move is already in progress";
constexpr std::string_view kRecoveryRefused =
    "A data move is in progress; an interrupted move can only be recovered while none runs";

// The running move or recovery. One at a time: a second one is refused
// rather than sharing the journal and config.json with the first.
struct MoveSlot {
  std::mutex mutex;
  bool busy = false;
  std::shared_ptr<std::atomic<bool>> cancel;  // none during a recovery
};
MoveSlot& slot() {
  static auto* s = new MoveSlot;
  return *s;
}

class SlotClaim {
 public:
  explicit SlotClaim(std::shared_ptr<std::atomic<bool>> cancel) {
    std::lock_guard lock(slot().mutex);
    if (slot().busy) return;
    slot().busy = true;
    slot().cancel = std::move(cancel);
    owned_ = true;
  }
  SlotClaim(const SlotClaim&) = delete;
  SlotClaim& operator=(const SlotClaim&) = delete;
  ~SlotClaim() {
    if (!owned_) return;
    std::lock_guard lock(slot().mutex);
    slot().busy = false;
    slot().cancel.reset();
  }
  bool owned() const { return owned_; }

 private:
  bool owned_ = false;
};

// The copy the last verified move left behind: where, and what it copied there.
struct PreviousLocation {
  fs::path path;
  std::vector<std::string> entries;
};
std::mutex& previous_mutex() {
  static std::mutex m;
  return m;
}
std::optional<PreviousLocation>& previous_location() {
  static std::optional<PreviousLocation> p;
  return p;
}

std::optional<testing::MoveStep>& crash_step() {
  static std::optional<testing::MoveStep> step;
  return step;
}
std::function<void(const fs::path&)>& after_copy_change() {
  static std::function<void(const fs::path&)> change;
  return change;
}
bool crashes_at(testing::MoveStep step) { return crash_step() == step; }

using Events = std::shared_ptr<events::Channel>;

void emit(const Events& events, const DataMoveProgress& progress) {
  events::emit(events, "data-move-progress", to_json(progress));
}

DataMoveProgress fixed(std::string phase, std::uint8_t percent, std::uint64_t total, std::uint64_t transferred,
                       std::optional<std::string> error = std::nullopt) {
  DataMoveProgress p;
  p.phase = std::move(phase);
  p.progress = percent;
  p.total_bytes = total;
  p.transferred_bytes = transferred;
  p.error = std::move(error);
  return p;
}

// What a move leaves out of its copy and comparison: files the application
// itself writes while the move runs. In the application data root these are
// the device files (the move's own journal among them), which never travel
// with the data; anywhere, the write probe of the location checks and the log
// folder when it lies inside the location.
LeftOut left_out_for(const fs::path& location) {
  LeftOut out{std::string(kWriteProbeName)};
  const fs::path here = resolved_or_as_is(location);
  if (auto root = user_data::resolve_app_data_dir(); root && resolved_or_as_is(*root) == here) {
    out.insert("config.json");
    out.insert(std::string(kJournalFileName));
    out.insert("window-state.json");
  }
  const fs::path logs = resolved_or_as_is(log::default_log_folder());
  if (is_same_or_inside(logs, here) && logs != here) out.insert(logs.lexically_relative(here).generic_string());
  return out;
}

std::uint64_t size_to_copy(const fs::path& location, const LeftOut& left_out) {
  std::uint64_t total = directory_size(location);
  for (const auto& relative : left_out) {
    const fs::path p = location / relative;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) continue;
    const std::uint64_t size = S_ISDIR(st.st_mode) ? directory_size(p) : S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
    total -= std::min(total, size);
  }
  return total;
}

// A move with data writes only into a folder that is empty and apart from the
// current location, so that its clean-up and the recovery's rollback remove
// nothing but what the move made, and nothing is copied into itself.
std::optional<std::string> refuse_target(const fs::path& target, const fs::path& location) {
  const fs::path there = resolved_or_as_is(target), here = resolved_or_as_is(location);
  if (there == here) return "The new location is the current data location";
  if (is_same_or_inside(there, here)) return "The new location lies inside the current data location";
  if (is_same_or_inside(here, there)) return "The new location holds the current data location";
  std::error_code ec;
  for (fs::directory_iterator it(there, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != kWriteProbeName) return "The new location must be an empty folder";
  }
  if (ec) return fmt::format("Failed to read directory {}: {}", there.string(), ec.message());
  return std::nullopt;
}

// The move itself, blocking file work, run while the data location is held.
Status run_move(const std::string& new_path, bool move_data, std::atomic<bool>& cancel, const Events& events) {
  PLIXTA_TRY(fs::path location, user_data::resolve_data_dir());
  const LeftOut left_out = left_out_for(location);
  const std::uint64_t total = size_to_copy(location, left_out);
  const fs::path target(new_path);
  std::optional<PreviousLocation> left_behind;

  if (move_data && path_exists(location)) {
    if (auto refusal = refuse_target(target, location)) {
      emit(events, fixed("error", 0, 0, 0, *refusal));
      return fail(*refusal);
    }
    PLIXTA_CHECK(start_migration_state(location, target));
    std::atomic<bool> crashed = false;  // the sink also runs on the ticker's thread
    ProgressSink sink = [&](const DataMoveProgress& progress) {
      emit(events, progress);
      if (crashes_at(testing::MoveStep::Copy) && progress.transferred_bytes > 0) {
        crashed = true;
        cancel.store(true);
      }
    };
    TreeCopy copy(location, target, left_out, cancel, total, sink);
    std::expected<void, CopyFailure> copied;
    Status flushed, journaled;
    Result<TreeCopy::Verdict> checked = TreeCopy::Verdict::Same;
    {
      // Events keep coming while a write or a flush stalls on a busy disk.
      ProgressTicker ticker(copy);
      copied = copy.copy();
      if (copied && !crashed) {
        copy.start_verifying();
        // The copy goes to disk first, so the journal's own flushed write
        // does not wait behind it.
        flushed = copy.flush_to_disk();
        if (flushed) journaled = update_migration_phase(MigrationPhase::Verifying);
        if (flushed && journaled) {
          if (after_copy_change()) after_copy_change()(target);
          checked = copy.verify();
        }
      }
    }
    if (crashed) return fail("interrupted during the copy");
    // A copy that could not be flushed (a full volume often says so only
    // now) may not be on disk: it goes like a copy that failed, rather than
    // being left for a recovery that would find its names and sizes intact.
    if (copied && !flushed) copied = std::unexpected(CopyFailure{CopyFailure::Kind::Failed, flushed.error()});
    if (!copied) {
      (void)abort_migration_state();
      (void)remove_created_entries(target, copy.created_entries());
      const bool cancelled = copied.error().kind == CopyFailure::Kind::Cancelled;
      emit(events, fixed(cancelled ? "cancelled" : "error", 0, total, copy.copied_bytes(), copied.error().text));
      return fail(copied.error().text);
    }
    PLIXTA_CHECK(journaled);
    PLIXTA_TRY(TreeCopy::Verdict verdict, checked);
    if (verdict == TreeCopy::Verdict::Differs) {
      (void)abort_migration_state();
      (void)remove_created_entries(target, copy.created_entries());
      const std::string text = "Verification failed. Data was not moved.";
      emit(events, fixed("error", 0, total, 0, text));
      return fail(text);
    }
    if (verdict == TreeCopy::Verdict::CriticalDiffers) {
      // The journal stays at "verifying"; the recovery then finds no copy and rolls back.
      (void)remove_created_entries(target, copy.created_entries());
      const std::string text = "Critical file checksum mismatch. Data was not moved.";
      emit(events, fixed("error", 0, total, 0, text));
      return fail(text);
    }
    if (crashes_at(testing::MoveStep::Verify)) return fail("interrupted after the verification");
    PLIXTA_CHECK(update_migration_phase(MigrationPhase::UpdatingConfig));
    left_behind = PreviousLocation{resolved_or_as_is(location), copy.created_entries()};
  }

  if (crashes_at(testing::MoveStep::Record)) return fail("interrupted before recording the location");
  PLIXTA_TRY(fs::path root, user_data::resolve_app_data_dir());
  PLIXTA_CHECK(device_config::set_custom_data_dir(root, new_path));
  if (crashes_at(testing::MoveStep::Delete)) return fail("interrupted before removing the journal");
  (void)finish_migration_state();
  {
    std::lock_guard lock(previous_mutex());
    if (left_behind) previous_location() = std::move(left_behind);
  }
  emit(events, fixed("cleanup", 98, total, total));
  emit(events, fixed("complete", 100, total, total));
  log::info(kTarget, "Data location changed to: {}", new_path);
  return {};
}

MigrationRecovery recovery_failed(std::string text) {
  log::error(kTarget, "Migration recovery failed: {}", text);
  return MigrationRecovery{true, std::nullopt, std::move(text)};
}

// Removes from the target what the interrupted move copied there: the
// entries named like those of its source. The target folder itself, and
// anything else in it, stay.
Status roll_back_target(const MigrationState& state) {
  const fs::path target(*state.target_path);
  if (!state.source_path) {
    log::warn("device_config", "Interrupted move names no source; its target {} is left as it is", target.string());
    return {};
  }
  const fs::path source(*state.source_path);
  const fs::path there = resolved_or_as_is(target), from = resolved_or_as_is(source);
  auto location = user_data::resolve_data_dir();
  const fs::path here = location ? resolved_or_as_is(*location) : from;
  if (is_same_or_inside(there, from) || is_same_or_inside(from, there) || is_same_or_inside(there, here) ||
      is_same_or_inside(here, there)) {
    log::warn("device_config", "Interrupted move's target {} overlaps live data; it is left as it is", target.string());
    return {};
  }
  log::info("device_config", "Rolling back migration: removing partial target directory");
  for (const auto& name : entries_a_copy_makes(source, left_out_for(source))) {
    std::error_code ec;
    fs::remove_all(target / name, ec);
    if (ec) return fail(fmt::format("Failed to remove partial target directory: {}", ec.message()));
  }
  return {};
}

}  // namespace

json::Value to_json(const MigrationRecovery& r) {
  json::Object o;
  o.push_back("recoveryNeeded", r.recovery_needed);
  o.push_back("action", r.action ? json::Value(*r.action) : json::Value(nullptr));
  o.push_back("error", r.error ? json::Value(*r.error) : json::Value(nullptr));
  return o;
}

asio::awaitable<Status> change_data_location(std::string new_path, bool move_data, Events events) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  SlotClaim claim(cancel);
  if (!claim.owned()) co_return fail(std::string(kMoveRunning));
  emit(events, fixed("preparing", 0, 0, 0));
  Result<LocationValidation> checked = co_await runtime::blocking([&] { return validate_move_target(new_path); });
  if (!checked) co_return fail(checked.error());
  if (!checked->valid) {
    const std::string text = checked->error.value_or("Invalid location");
    emit(events, fixed("error", 0, 0, 0, text));
    co_return fail(text);
  }
  // From here until the new location is recorded no other task touches a
  // data folder: running ones are waited for, later ones wait.
  runtime::SharedGate::Hold hold = co_await runtime::data_location_gate().hold_alone();
  co_return co_await runtime::blocking([&] { return run_move(new_path, move_data, *cancel, events); });
}

Status cancel_data_move() {
  std::lock_guard lock(slot().mutex);
  if (!slot().cancel) return fail("No data move operation in progress");
  slot().cancel->store(true);
  log::info(kTarget, "Data move operation cancelled");
  return {};
}

asio::awaitable<MigrationRecovery> check_and_recover_migration() {
  SlotClaim claim(nullptr);
  if (!claim.owned()) co_return recovery_failed(std::string(kRecoveryRefused));
  runtime::SharedGate::Hold hold = co_await runtime::data_location_gate().hold_alone();
  co_return co_await runtime::blocking([] { return recover_interrupted_move(); });
}

MigrationRecovery recover_interrupted_move() {
  auto path = journal_path();
  if (!path) return recovery_failed(path.error());
  const auto state = load_migration_state(*path);
  if (!state || !state->in_progress) return {};

  bool finish = false;
  if (state->source_path && state->target_path && path_exists(*state->target_path)) {
    finish = state->phase >= MigrationPhase::UpdatingConfig ||
             verify_directory_copy(*state->source_path, *state->target_path, left_out_for(*state->source_path));
  }
  if (finish) {
    auto root = user_data::resolve_app_data_dir();
    if (!root) return recovery_failed(root.error());
    if (auto recorded = device_config::set_custom_data_dir(*root, *state->target_path); !recorded)
      return recovery_failed(recorded.error());
    if (auto cleared = clear_migration_state(*path); !cleared) return recovery_failed(cleared.error());
    log::info("device_config", "Migration completed successfully");
    log::info("device_config", "Recovered from incomplete migration: completed");
    return MigrationRecovery{true, std::string("complete"), std::nullopt};
  }
  if (state->target_path && path_exists(*state->target_path)) {
    if (auto rolled = roll_back_target(*state); !rolled) return recovery_failed(rolled.error());
  }
  if (auto cleared = clear_migration_state(*path); !cleared) return recovery_failed(cleared.error());
  log::info("device_config", "Migration rolled back successfully");
  log::info("device_config", "Recovered from incomplete migration: rolled back");
  return MigrationRecovery{true, std::string("rollback"), std::nullopt};
}

Result<std::uint64_t> delete_old_data(std::string_view old_path) {
  PLIXTA_TRY(fs::path old, validate_data_path(old_path));
  PLIXTA_TRY(fs::path location, user_data::resolve_data_dir());
  const fs::path here = resolved_or_as_is(location);
  if (is_same_or_inside(old, here) || is_same_or_inside(here, old)) return fail("Cannot delete the current data location");
  if (!path_exists(old)) return fail("Old data path does not exist");
  std::lock_guard lock(previous_mutex());
  auto& previous = previous_location();
  if (!previous || previous->path != old)
    return fail("Only the data location that a verified move left behind can be deleted");
  // Only what the move copied goes; the application's own files and
  // anything else in that folder stay, and the folder goes once it is empty.
  std::uint64_t freed = 0;
  for (const auto& name : previous->entries) {
    const fs::path entry = old / name;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) continue;
    freed += S_ISDIR(st.st_mode) ? directory_size(entry) : S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
    std::error_code ec;
    fs::remove_all(entry, ec);
    if (ec) return fail(fmt::format("Failed to delete old data: {}", ec.message()));
  }
  std::error_code ec;
  auto root = user_data::resolve_app_data_dir();
  if (!(root && is_same_or_inside(resolved_or_as_is(*root), old)) && fs::is_empty(old, ec)) fs::remove(old, ec);
  previous.reset();
  log::info(kTarget, "Deleted old data at {}, freed {} bytes", old.string(), freed);
  return freed;
}

namespace testing {
void crash_at(std::optional<MoveStep> step) { crash_step() = step; }
void after_copy(std::function<void(const fs::path&)> change) { after_copy_change() = std::move(change); }
}  // namespace testing

}  // namespace plixta::data_location
