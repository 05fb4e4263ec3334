/*
 * Reads and writes the board index boards.json. Reading walks the top-level record, its entries,
 * migration records and cloud metadata baselines against fixed key tables, refusing repeated keys.
 * Writing builds the top-level object in a fixed key order and pretty-prints it, leaving out
 * optional parts that are absent. update_board_list is the locked read-change-write path.
 * load_board_list, save_board_list, write_board_list_file and read_board_list_file read or write
 * directly and take no lock themselves.
 */
#include "storage/board_index.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "board_order/order.hpp"
#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "records/field_reading.hpp"
#include "runtime/named_locks.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"
#include "textutil/text.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;
namespace {

using json::Duplicates;
using json::FieldMask;
using json::RecordShape;
using json::Value;
using records::read_into;
using records::read_optional;

// The position of each key is the field index the visitor in read_board_list_value switches on, so
// reordering this table changes what each case reads.
constexpr std::string_view kListKeys[] = {"version", "boards", "lastMigration", "migrationHistory",
                                          "cloudMetadataBaselines"};
// The positional form may stop before `version` or `cloudMetadataBaselines`.
constexpr RecordShape kListShape{"struct BoardList", kListKeys, {}, FieldMask{1} << 0 | FieldMask{1} << 4};
constexpr std::string_view kMigrationKeys[] = {"from", "to", "timestamp", "success"};
constexpr RecordShape kMigrationShape{"struct MigrationRecord", kMigrationKeys};
constexpr std::string_view kBaselineKeys[] = {"name", "parentId"};
// Bit 1 marks `parentId`, the same role the list shape's mask gives `version` and
// `cloudMetadataBaselines`.
constexpr RecordShape kBaselineShape{"struct CloudMetadataBaseline", kBaselineKeys, {}, FieldMask{1} << 1};

Result<MigrationRecord> read_migration_record(const Value& value) {
  MigrationRecord r;
  // Indices 0 to 2 of the key table are the three strings, so the visitor writes through this
  // table; index 3 is `success`, read as a bool.
  std::string* texts[] = {&r.from, &r.to, &r.timestamp};
  auto visit = [&](std::size_t i, const Value& v) {
    return i < 3 ? read_into(*texts[i], v, json::read_string) : read_into(r.success, v, json::read_bool);
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kMigrationShape, Duplicates::Refuse, visit));
  // All four members are required, so a record without `success` is an error rather than false.
  PLIXTA_CHECK(json::require_fields(seen, kMigrationShape, {0, 1, 2, 3}));
  return r;
}

Result<CloudMetadataBaseline> read_baseline(const Value& value) {
  CloudMetadataBaseline b;
  auto visit = [&](std::size_t i, const Value& v) {
    return i == 0 ? read_into(b.name, v, json::read_string) : read_optional(b.parent_id, v, json::read_string);
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kBaselineShape, Duplicates::Refuse, visit));
  // Only `name` is required; `parentId` stays empty when absent.
  PLIXTA_CHECK(json::require_fields(seen, kBaselineShape, {0}));
  return b;
}

// Entries are read as strictly as board files: a key given twice is refused.
Result<records::Board> read_entry(const Value& value) { return records::read_board_value(value, Duplicates::Refuse); }

}  // namespace

Result<BoardList> read_board_list_value(const Value& value) {
  BoardList list;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(list.version, v, json::read_string);
      case 1: return records::read_list(list.boards, v, read_entry);
      case 2: return read_optional(list.last_migration, v, json::read_string);
      case 3:
        return read_optional(list.migration_history, v, [](const Value& x) -> Result<std::vector<MigrationRecord>> {
          std::vector<MigrationRecord> history;
          PLIXTA_CHECK(records::read_list(history, x, read_migration_record));
          return history;
        });
      // Index 4, `cloudMetadataBaselines`, the only field left after the cases above.
      default: return records::read_map(list.cloud_metadata_baselines, v, read_baseline);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kListShape, Duplicates::Refuse, visit));
  // Only `boards` is required; a file without `version` keeps the struct default "0.2.0".
  PLIXTA_CHECK(json::require_fields(seen, kListShape, {1}));
  return list;
}

Result<BoardList> read_board_list(std::string_view text) {
  return records::read_document<BoardList>(text, read_board_list_value);
}

std::string board_list_to_pretty_json(const BoardList& list) {
  json::Object top;
  top.push_back("version", list.version);
  json::Array boards;
  boards.reserve(list.boards.size());
  for (const auto& board : list.boards) boards.push_back(records::to_json(board));
  top.push_back("boards", std::move(boards));
  if (list.last_migration) top.push_back("lastMigration", *list.last_migration);
  if (list.migration_history) {
    json::Array history;
    for (const auto& r : *list.migration_history)
      history.push_back(json::Object{{"from", r.from}, {"to", r.to}, {"timestamp", r.timestamp}, {"success", r.success}});
    top.push_back("migrationHistory", std::move(history));
  }
  // An empty baseline map is left out of the file, and a missing member reads back as an empty
  // map.
  if (!list.cloud_metadata_baselines.empty()) {
    json::Object baselines;
    for (const auto& [id, b] : list.cloud_metadata_baselines) {
      json::Object entry{{"name", b.name}};
      if (b.parent_id) entry.push_back("parentId", *b.parent_id);
      baselines.push_back(id, std::move(entry));
    }
    top.push_back("cloudMetadataBaselines", std::move(baselines));
  }
  return json::write_pretty(json::Value(std::move(top)));
}

Status update_board_list(const fs::path& data_folder, const BoardListChange& change, std::string_view write_failure) {
  const fs::path path = data_folder / "boards.json";
  return runtime::update_record_file(runtime::RecordFile::BoardIndex, [&]() -> Status {
    PLIXTA_TRY(auto list, read_board_list_file(path));
    PLIXTA_TRY(const bool write, change(list));
    // Either `change` declined to write or no list exists; in both cases the file is left as it is
    // and the call succeeds.
    if (!write || !list) return {};
    auto written = files::atomic_write(path, board_list_to_pretty_json(*list));
    // write_failure is a runtime format string with one placeholder; the default "{}" passes
    // atomic_write's text through unchanged.
    if (!written) return fail(fmt::format(fmt::runtime(write_failure), written.error()));
    return {};
  });
}

Result<fs::path> board_index_path() {
  PLIXTA_TRY(fs::path folder, user_data::current_data_dir());
  return folder / "boards.json";
}

Result<BoardList> load_board_list() {
  PLIXTA_TRY(fs::path path, board_index_path());
  std::error_code ec;
  auto status = fs::status(path, ec);
  // A status error is treated like a missing file, so a path that cannot be checked yields a fresh
  // list rather than an error.
  if (ec || !fs::exists(status)) {
    BoardList fresh;
    // The fresh list carries "0.4.0", which is neither kCurrentIndexVersion nor the struct
    // default.
    fresh.version = "0.4.0";
    return fresh;
  }
  // Unlike read_board_list_file, this read is not capped; it reads the whole file and checks UTF-8
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read boards.json: {}", std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string contents = buffer.str();
  if (!text::is_valid_utf8(contents)) return fail("Failed to read boards.json: stream did not contain valid UTF-8");
  auto list = read_board_list(contents);
  if (!list) return fail(fmt::format("Failed to parse boards.json: {}", list.error()));
  return list;
}

Status write_board_list_file(const fs::path& path, const BoardList& list) {
  auto written = files::atomic_write(path, board_list_to_pretty_json(list));
  if (!written) return fail(written.error());
  return {};
}

Status save_board_list(const BoardList& list) {
  PLIXTA_TRY(fs::path path, board_index_path());
  auto viewer = user_data::current_user_id();
  // A list already in order is written as given; otherwise a sorted copy is written and the
  // caller's list is left unsorted.
  if (board_order::is_in_board_order(list.boards, viewer)) return write_board_list_file(path, list);
  BoardList sorted = list;
  board_order::sort_boards_into_order(sorted.boards, viewer);
  return write_board_list_file(path, sorted);
}

Result<std::optional<BoardList>> read_board_list_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  // Here too a status error counts as a missing file.
  if (ec || !fs::exists(status)) return std::optional<BoardList>{};
  auto text = read_file_capped(path, "boards.json");
  if (!text) return fail(text.error.message);
  auto list = read_board_list(*text.value);
  if (!list) return fail(fmt::format("Failed to parse boards.json: {}", list.error()));
  return std::optional<BoardList>(std::move(*list));
}

}  // namespace plixta::storage
