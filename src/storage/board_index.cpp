#include "storage/board_index.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "board_order/order.hpp"
#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;
namespace {

Status refuse_duplicates(const json::Object& object, std::initializer_list<std::string_view> known) {
  std::set<std::string_view> seen;
  for (const auto& [key, value] : object) {
    bool is_known = std::find(known.begin(), known.end(), key) != known.end();
    if (is_known && !seen.insert(key).second) return fail(fmt::format("duplicate field `{}`", key));
  }
  return {};
}

std::string type_error(const json::Value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json::kind_name(v.kind()), expected);
}

Result<std::string> text_of(const json::Value& v) {
  if (!v.is_string()) return fail(type_error(v, "a string"));
  return *v.if_string();
}

Result<std::optional<std::string>> optional_text(const json::Value* v) {
  if (!v || v->is_null()) return std::optional<std::string>{};
  PLIXTA_TRY(auto text, text_of(*v));
  return std::optional<std::string>(std::move(text));
}

Result<MigrationRecord> read_migration_record(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(type_error(v, "struct MigrationRecord"));
  PLIXTA_CHECK(refuse_duplicates(*o, {"from", "to", "timestamp", "success"}));
  MigrationRecord r;
  for (std::string_view key : {"from", "to", "timestamp", "success"})
    if (!o->find(key)) return fail(fmt::format("missing field `{}`", key));
  PLIXTA_TRY(r.from, text_of(*o->find("from")));
  PLIXTA_TRY(r.to, text_of(*o->find("to")));
  PLIXTA_TRY(r.timestamp, text_of(*o->find("timestamp")));
  const json::Value* success = o->find("success");
  if (!success->is_bool()) return fail(type_error(*success, "a boolean"));
  r.success = *success->if_bool();
  return r;
}

Result<CloudMetadataBaseline> read_baseline(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(type_error(v, "struct CloudMetadataBaseline"));
  PLIXTA_CHECK(refuse_duplicates(*o, {"name", "parentId"}));
  const json::Value* name = o->find("name");
  if (!name) return fail("missing field `name`");
  CloudMetadataBaseline b;
  PLIXTA_TRY(b.name, text_of(*name));
  PLIXTA_TRY(b.parent_id, optional_text(o->find("parentId")));
  return b;
}

}  // namespace

Result<BoardList> read_board_list_value(const json::Value& value) {
  const json::Object* o = value.if_object();
  if (!o) return fail(type_error(value, "struct BoardList"));
  PLIXTA_CHECK(refuse_duplicates(*o, {"version", "boards", "lastMigration", "migrationHistory", "cloudMetadataBaselines"}));
  BoardList list;
  if (const json::Value* v = o->find("version")) {
    PLIXTA_TRY(list.version, text_of(*v));
  }
  const json::Value* boards = o->find("boards");
  if (!boards) return fail("missing field `boards`");
  const json::Array* items = boards->if_array();
  if (!items) return fail(type_error(*boards, "a sequence"));
  list.boards.reserve(items->size());
  for (const auto& item : *items) {
    PLIXTA_TRY(auto board, records::read_board_from_value(item));
    list.boards.push_back(std::move(board));
  }
  PLIXTA_TRY(list.last_migration, optional_text(o->find("lastMigration")));
  if (const json::Value* v = o->find("migrationHistory"); v && !v->is_null()) {
    const json::Array* records = v->if_array();
    if (!records) return fail(type_error(*v, "a sequence"));
    std::vector<MigrationRecord> history;
    for (const auto& r : *records) {
      PLIXTA_TRY(auto record, read_migration_record(r));
      history.push_back(std::move(record));
    }
    list.migration_history = std::move(history);
  }
  if (const json::Value* v = o->find("cloudMetadataBaselines")) {
    const json::Object* map = v->if_object();
    if (!map) return fail(type_error(*v, "a map"));
    for (const auto& [key, entry] : *map) {
      PLIXTA_TRY(auto baseline, read_baseline(entry));
      list.cloud_metadata_baselines.insert_or_assign(key, std::move(baseline));  // the later entry wins
    }
  }
  return list;
}

Result<BoardList> read_board_list(std::string_view text) {
  PLIXTA_TRY(auto value, json::parse(text));
  return read_board_list_value(value);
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

std::mutex& board_index_mutex() {
  static std::mutex m;
  return m;
}

Result<fs::path> board_index_path() {
  PLIXTA_TRY(fs::path folder, user_data::current_data_dir());
  return folder / "boards.json";
}

Result<BoardList> load_board_list() {
  PLIXTA_TRY(fs::path path, board_index_path());
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    BoardList fresh;
    fresh.version = "0.4.0";
    return fresh;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read boards.json: {}", std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (!is_valid_utf8(text)) return fail("Failed to read boards.json: stream did not contain valid UTF-8");
  auto list = read_board_list(text);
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
  if (board_order::is_in_board_order(list.boards, viewer)) return write_board_list_file(path, list);
  BoardList sorted = list;
  board_order::sort_boards_into_order(sorted.boards, viewer);
  return write_board_list_file(path, sorted);
}

Result<std::optional<BoardList>> read_board_list_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return std::optional<BoardList>{};
  auto text = read_file_capped(path, "boards.json");
  if (!text) return fail(text.error.message);
  auto list = read_board_list(*text.value);
  if (!list) return fail(fmt::format("Failed to parse boards.json: {}", list.error()));
  return std::optional<BoardList>(std::move(*list));
}

}  // namespace plixta::storage
