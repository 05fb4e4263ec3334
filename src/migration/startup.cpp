/*
 * Brings boards.json up to `kCurrentVersion` one version step at a time, on a blocking worker
 * started at startup. run_data_migration first asks needs_data_migration, then calls
 * migrate_board_list. That work runs under the board index's lock: locate the file, back it up,
 * parse it, apply the steps in order and write the result. Each step stamps "version",
 * "lastMigration" and a "migrationHistory" record on the top-level object. Backups get fixed-width
 * time-stamped names, so sorting them by name sorts them by age and lets all but the newest three
 * be pruned. Failures are logged, never raised to the caller.
 */
#include "migration/startup.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include "board_order/sort_key.hpp"
#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "runtime/named_locks.hpp"
#include "runtime/runtime.hpp"
#include "storage/board_save.hpp"
#include "storage/file_access.hpp"
#include "textutil/text.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::migration {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "app_lib::migration";
constexpr std::string_view kBackupPrefix = "boards.json.backup-";

// The file is read as raw bytes and only then checked as UTF-8, so invalid text fails before any
// parsing.
Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read boards.json: {}", std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string contents = buffer.str();
  if (!text::is_valid_utf8(contents)) return fail("Failed to read boards.json: stream did not contain valid UTF-8");
  return contents;
}

Result<json::Value> read_value(const fs::path& path) {
  PLIXTA_TRY(auto text, read_whole(path));
  auto value = json::parse(text);
  // Parse errors are returned with a "boards.json" prefix.
  if (!value) return fail(fmt::format("Failed to parse boards.json: {}", value.error()));
  return value;
}

// Produces 15 characters in UTC; after the 19-character prefix this gives the 34-character names
// that is_board_list_backup_name accepts.
std::string backup_stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &tm);
  return buffer;
}

// `success` is always true; failed steps return before any record is made.
json::Value record_value(std::string_view from, std::string_view to, const std::string& at) {
  return json::Object{{"from", std::string(from)}, {"to", std::string(to)}, {"timestamp", at}, {"success", true}};
}

// Replace discards any earlier history. AppendIfList appends to an existing array, creates one
// when the key is absent and leaves a non-array alone. AppendOrNew replaces a non-array with a new
// list.
enum class History { Replace, AppendIfList, AppendOrNew };

void stamp_step(json::Object& top, std::string_view from, std::string_view to, History history) {
  // The same timestamp goes into "lastMigration" and into the history record.
  std::string now = time::now_rfc3339();
  top.set("version", std::string(to));
  top.set("lastMigration", now);
  json::Value record = record_value(from, to, now);
  // Looked up after both `set` calls, because a `set` that appends may move the members.
  json::Value* list = top.find("migrationHistory");
  switch (history) {
    case History::Replace:
      top.set("migrationHistory", json::Array{record});
      break;
    case History::AppendIfList:
      if (!list)
        top.set("migrationHistory", json::Array{record});
      else if (list->is_array())
        list->if_array()->push_back(record);
      break;
    case History::AppendOrNew:
      if (list && list->is_array())
        list->if_array()->push_back(record);
      else
        top.set("migrationHistory", json::Array{record});
      break;
  }
}

// A missing value, a non-string and an empty string all give nullopt, so an empty userId groups
// with a missing one.
std::optional<std::string> non_empty_text(const json::Value* v) {
  if (v && v->is_string() && !v->if_string()->empty()) return *v->if_string();
  return std::nullopt;
}

// Groups boards by userId, parentId and template flag, and gives each group fresh keys from
// initial_keys in array order, replacing any existing sortKey. The map sorts its keys, so `order`
// records first-seen group order. With boards [A(u1), B(u2), C(u1)], A and C take keys 0 and 1 of
// a two-key set, and B takes the only key of its own set.
Status give_sort_keys(json::Object& top) {
  json::Value* boards = top.find("boards");
  if (!boards || !boards->is_array()) return {};
  using GroupKey = std::tuple<std::optional<std::string>, std::optional<std::string>, bool>;
  std::vector<GroupKey> order;
  std::map<GroupKey, std::vector<std::size_t>> groups;
  auto& items = *boards->if_array();
  for (std::size_t i = 0; i < items.size(); ++i) {
    GroupKey key{std::nullopt, std::nullopt, false};
    if (const json::Object* o = items[i].if_object()) {
      const json::Value* tpl = o->find("isTemplate");
      // The template flag is true only for the JSON boolean true; a string "true" counts as false.
      key = {non_empty_text(o->find("userId")), non_empty_text(o->find("parentId")), tpl && tpl->if_bool() && *tpl->if_bool()};
    }
    auto [it, inserted] = groups.try_emplace(key);
    if (inserted) order.push_back(key);
    it->second.push_back(i);
  }
  std::size_t given = 0;
  for (const auto& key : order) {
    // Non-object entries fall into the default group and count toward its size, but they are
    // skipped below and receive no key.
    const auto& members = groups[key];
    auto keys = board_order::initial_keys(members.size());
    if (!keys) return fail(fmt::format("Failed to generate sort keys for {} boards: {}", members.size(), keys.error->display()));
    for (std::size_t k = 0; k < members.size(); ++k) {
      json::Object* o = items[members[k]].if_object();
      if (!o) continue;
      o->set("sortKey", (*keys)[k]);
      ++given;
    }
  }
  log::info(kTarget, "Applied migration 0.4.0 -> 0.5.0: gave {} board(s) a sortKey", given);
  return {};
}

// Applies exactly one step from `version` and reports the following version in `next`; an
// unrecognised version fails and ends the loop in migrate_board_list.
Status apply_step(json::Value& value, const std::string& version, std::string& next) {
  json::Object* top = value.if_object();
  if (!top) return fail("boards.json is not a valid JSON object");
  json::Array* boards = nullptr;
  if (json::Value* b = top->find("boards")) boards = b->if_array();
  if (version == "0.1.0") {
    stamp_step(*top, "0.1.0", "0.2.0", History::Replace);
    log::info(kTarget, "Applied migration 0.1.0 -> 0.2.0: Added version field and migration history");
    next = "0.2.0";
  } else if (version == "0.2.0") {
    stamp_step(*top, "0.2.0", "0.3.0", History::AppendIfList);
    if (boards)
      for (const auto& board : *boards)
        if (const json::Value* id = board.find("id"); id && id->is_string())
          log::info(kTarget, "Board {} will be migrated on load", *id->if_string());
    log::info(kTarget, "Applied migration 0.2.0 -> 0.3.0: Updated version for todo element migration");
    next = "0.3.0";
  } else if (version == "0.3.0") {
    stamp_step(*top, "0.3.0", "0.4.0", History::AppendIfList);
    if (boards)
      for (auto& board : *boards) {
        json::Object* o = board.if_object();
        // A board is logged only when ensure_board_sync_fields returns true.
        if (!o || !storage::ensure_board_sync_fields(*o)) continue;
        if (const json::Value* id = o->find("id"); id && id->is_string())
          log::info(kTarget, "Added sync fields to board {}", *id->if_string());
      }
    log::info(kTarget, "Applied migration 0.3.0 -> 0.4.0: Added sync fields to boards");
    next = "0.4.0";
  } else if (version == "0.4.0") {
    stamp_step(*top, "0.4.0", "0.5.0", History::AppendOrNew);
    PLIXTA_CHECK(give_sort_keys(*top));
    next = "0.5.0";
  } else {
    return fail(fmt::format("Unknown version: {}", text::cut_for_message(version)));
  }
  return {};
}

// True for an empty string; only fixed-length slices are passed here.
bool digits(std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); }
// Assumes every character is a digit; inputs are at most four digits long.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

// Layout: 19-character prefix, 8 date digits at offset 19, '_' at 27, 6 clock digits at 28, 34
// characters in all. year_month_day::ok rejects month 13 or February 30, and a seconds value of 60
// is rejected too.
bool is_board_list_backup_name(std::string_view name) {
  if (name.size() != 34 || !name.starts_with(kBackupPrefix)) return false;
  std::string_view date = name.substr(19, 8), clock = name.substr(28, 6);
  if (!digits(date) || name[27] != '_' || !digits(clock)) return false;
  using namespace std::chrono;
  year_month_day ymd{year(number(date.substr(0, 4))), month(static_cast<unsigned>(number(date.substr(4, 2)))),
                     day(static_cast<unsigned>(number(date.substr(6, 2))))};
  return ymd.ok() && number(clock.substr(0, 2)) < 24 && number(clock.substr(2, 2)) < 60 && number(clock.substr(4, 2)) < 60;
}

// boards.json in the current data folder is preferred when it exists. Otherwise the root's path is
// returned even when no file is there. A failure to resolve the root fails even when the current
// folder has the file.
Result<fs::path> locate_board_list_for_migration() {
  auto folder = user_data::current_data_dir();
  auto root = user_data::resolve_app_data_dir();
  if (!root) return fail(root.error());
  std::error_code ec;
  if (folder && fs::exists(*folder / "boards.json", ec)) return *folder / "boards.json";
  log::debug(kTarget, "boards.json not found in current data dir, checking root");
  return *root / "boards.json";
}

// A missing file needs nothing. A missing, non-string or different "version" needs migration, and
// an unreadable file is an error.
Result<bool> needs_data_migration() {
  PLIXTA_TRY(fs::path path, locate_board_list_for_migration());
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  PLIXTA_TRY(auto value, read_value(path));
  const json::Value* version = value.find("version");
  return !(version && version->is_string() && *version->if_string() == kCurrentVersion);
}

Result<fs::path> create_board_list_backup(const fs::path& board_list) {
  if (!board_list.has_parent_path()) return fail("Failed to get parent directory");
  fs::path folder = board_list.parent_path();
  std::string name = fmt::format("{}{}", kBackupPrefix, backup_stamp());
  fs::path backup = folder / name;
  std::error_code ec;
  if (!fs::exists(board_list, ec)) return fail("boards.json does not exist, cannot create backup");
  // A backup made within the same second replaces the earlier one of that name.
  fs::copy_file(board_list, backup, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code gone;
    // Warns only when a partial backup exists and removing it failed with an error.
    if (fs::exists(backup, gone) && !fs::remove(backup, gone) && gone)
      log::warn(kTarget, "Failed to remove partial backup {} after a failed copy: {}", backup.string(), gone.message());
    return fail(fmt::format("Failed to create backup: {}", ec.message()));
  }
  std::vector<std::string> older;
  bool found_new = false;
  fs::directory_iterator it(folder, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code kind;
      // is_regular_file follows links, so the is_symlink test is what excludes links to files.
      if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
      std::string entry = it->path().filename().string();
      if (!is_board_list_backup_name(entry)) continue;
      if (entry == name) {
        found_new = true;
        continue;
      }
      older.push_back(std::move(entry));
    }
    std::sort(older.begin(), older.end());
    // The new backup plus two older ones make three; when the new one was not listed, three older
    // ones are kept. With 5 older backups and keep 2, the 3 oldest are removed.
    std::size_t keep = found_new ? 2 : 3;
    std::vector<fs::path> pruned;
    for (std::size_t i = 0; i + keep < older.size(); ++i) {
      std::error_code removed;
      if (fs::remove(folder / older[i], removed))
        pruned.push_back(folder / older[i]);
      else
        log::warn(kTarget, "Failed to prune old backup {}: {}", (folder / older[i]).string(), removed.message());
    }
    // Prunes are logged only after the loop, and only for removals that succeeded.
    for (const auto& p : pruned) log::info(kTarget, "Pruned old backup: {}", p.string());
  }
  log::info(kTarget, "Created backup at: {}", backup.string());
  return backup;
}

Result<storage::MigrationRecord> migrate_board_list() {
  // Other writers of the index (saves, creation, placement, deletion) wait
  // for the migration, so none of their entries is lost in its rewrite. It
  // works on the raw JSON, so it takes the index's door by its lock.
  return runtime::update_record_file(runtime::RecordFile::BoardIndex, []() -> Result<storage::MigrationRecord> {
    PLIXTA_TRY(fs::path path, locate_board_list_for_migration());
    // The backup is made before the file is read, so a failed backup aborts before anything
    // changes.
    PLIXTA_TRY(fs::path backup, create_board_list_backup(path));
    (void)backup;
    PLIXTA_TRY(auto value, read_value(path));
    const json::Value* v = value.find("version");
    // A file with no string version is treated as version "0.1.0".
    std::string start = v && v->is_string() ? *v->if_string() : std::string("0.1.0");
    log::info(kTarget, "Migrating from version {} to {}", start, kCurrentVersion);
    std::string version = start;
    // Each step either advances `version` or fails. A version newer than kCurrentVersion matches
    // no step and fails as unknown.
    while (version != kCurrentVersion) {
      std::string next;
      PLIXTA_CHECK(apply_step(value, version, next));
      version = next;
    }
    // The file is written once, after every step has succeeded; a failed step returns before this
    // line.
    auto written = files::atomic_write(path, storage::to_pretty_json_bytes(value));
    if (!written) return fail(fmt::format("Failed to write migrated data: {}", written.error()));
    log::info(kTarget, "Migration successful");
    // A fresh timestamp, separate from the ones stamped into the file.
    return storage::MigrationRecord{start, std::string(kCurrentVersion), time::now_rfc3339(), true};
  });
}

// Every outcome is logged here and nothing is returned, so startup never sees a failure.
void run_data_migration() {
  auto needed = needs_data_migration();
  if (!needed) {
    log::warn("app_lib", "Could not check migration status: {}", needed.error());
    return;
  }
  if (!*needed) {
    log::info("app_lib", "Data version up-to-date");
    return;
  }
  log::info("app_lib", "Data migration needed, starting migration...");
  auto record = migrate_board_list();
  if (!record) {
    log::error("app_lib", "Migration failed: {}", record.error());
    return;
  }
  // The doubled braces print literal braces in fmt.
  log::info("app_lib", "Migration successful: MigrationRecord {{ from: \"{}\", to: \"{}\", timestamp: \"{}\", success: {} }}",
            record->from, record->to, record->timestamp, record->success);
}

// Returns at once; the check and the migration run on a blocking worker.
void run_startup_migration() { runtime::spawn_blocking([] { run_data_migration(); }); }

}  // namespace plixta::migration
