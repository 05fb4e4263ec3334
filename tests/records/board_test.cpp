/*
 * Checks reading and writing of a board file, which holds a board, its elements and an optional
 * viewport. read_board_data parses text, refuses repeated keys and reports line and column.
 * json::parse followed by the value readers keeps the last repeated key and reports no position.
 * Writers emit a fixed member order, so golden files must come back byte for byte. Records may be
 * objects or positional arrays.
 */
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/board.hpp"
#include "records/golden.hpp"

namespace plixta::records {
namespace {

using testing::read_golden;

// Both golden files hold the same record. The compact one must match write_board_data_json and
// write_compact, and the indented one must match write_pretty.
TEST(BoardFile, GoldenFilesRoundTripByteForByte) {
  const std::string compact = read_golden("every_kind.compact.json");
  const std::string indented = read_golden("every_kind.indented.json");
  ASSERT_FALSE(compact.empty());
  ASSERT_FALSE(indented.empty());

  auto from_compact = read_board_data(compact);
  ASSERT_TRUE(from_compact) << from_compact.error();
  EXPECT_EQ(write_board_data_json(*from_compact), compact);

  auto from_indented = read_board_data(indented);
  ASSERT_TRUE(from_indented) << from_indented.error();
  EXPECT_EQ(*from_indented, *from_compact);
  EXPECT_EQ(json::write_pretty(to_json(*from_indented)), indented);
  EXPECT_EQ(json::write_compact(to_json(*from_compact)), compact);

  // The value road reads the same record.
  auto value = json::parse(compact);
  ASSERT_TRUE(value);
  auto from_value = read_board_data_from_value(*value);
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(*from_value, *from_compact);

  // Every kind and companion is in the fixture.
  bool kinds[7] = {};
  for (const Element& e : from_compact->elements) kinds[static_cast<int>(e.kind())] = true;
  for (bool k : kinds) EXPECT_TRUE(k);
}

TEST(BoardFile, DefaultsAndOmissions) {
  // sync_version and Synced differ from the real key spellings, so like extra they are ignored and
  // the defaults 1 and false apply. A null parentId reads as absent.
  auto data = read_board_data(
      R"({"elements":[],"board":{"updatedAt":"u","createdAt":"c","name":"","id":"b","parentId":null,)"
      R"("settings":{"backgroundColor":{}},"isCollapsed":false,"sync_version":5,"Synced":true,"extra":[1,{"x":2}]}})");
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->board.sync_version, 1);
  EXPECT_FALSE(data->board.synced);
  EXPECT_FALSE(data->board.parent_id);
  EXPECT_EQ(data->board.is_collapsed, false);
  EXPECT_FALSE(data->viewport);
  // Output follows the fixed member order, not the input order; it drops unknown members and
  // leaves out absent optionals.
  EXPECT_EQ(write_board_data_json(*data),
            R"({"board":{"id":"b","name":"","createdAt":"c","updatedAt":"u","settings":{"backgroundColor":{}},)"
            R"("isCollapsed":false,"syncVersion":1,"synced":false},"elements":[]})");

  auto empty_settings = read_board_json(R"({"id":"b","name":"n","createdAt":"c","updatedAt":"u","settings":{},"parentId":""})");
  ASSERT_TRUE(empty_settings);
  std::string out;
  write_board_json(*empty_settings, out);
  // An empty parentId counts as present, unlike null, and is written back.
  EXPECT_EQ(out, R"({"id":"b","name":"n","createdAt":"c","updatedAt":"u","settings":{},"parentId":"","syncVersion":1,"synced":false})");

  auto viewport = read_board_data(R"({"board":{"id":"b","name":"n","createdAt":"c","updatedAt":"u"},"elements":[],"viewport":{"zoom":2,"panX":-0.5,"panY":1e-7}})");
  ASSERT_TRUE(viewport);
  // Numbers are written as floating point, so 2 becomes 2.0, while a tiny value keeps its exponent
  // form.
  EXPECT_TRUE(write_board_data_json(*viewport).ends_with(R"("viewport":{"zoom":2.0,"panX":-0.5,"panY":1e-7}})"));
}

TEST(BoardFile, RefusalsNameTheFaultAndItsPlace) {
  // head is 61 characters, so in the first row 3.0 fills columns 77 to 79 and the reported column
  // 80 is the one just after it. Every reported column points just past the offending token.
  const std::string head = R"({"board":{"id":"b","name":"n","createdAt":"c","updatedAt":"u")";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {head + R"(,"syncVersion":3.0},"elements":[]})", "invalid type: floating point `3.0`, expected i32 at line 1 column 80"},
      {head + R"(,"syncVersion":2147483648},"elements":[]})", "invalid value: integer `2147483648`, expected i32 at line 1 column 87"},
      {head + R"(,"syncVersion":"1"},"elements":[]})", "invalid type: string \"1\", expected i32 at line 1 column 80"},
      {head + R"(,"syncVersion":null},"elements":[]})", "invalid type: null, expected i32 at line 1 column 81"},
      {head + R"(,"synced":null},"elements":[]})", "invalid type: null, expected a boolean at line 1 column 76"},
      {head + R"(,"name":"m"},"elements":[]})", "duplicate field `name` at line 1 column 73"},
      {head + R"(},"elements":[],"board":{}})", "duplicate field `board` at line 1 column 85"},
      {R"({"board":{"id":"b","createdAt":"c","updatedAt":"u"},"elements":[]})", "missing field `name` at line 1 column 51"},
      {head + R"(}})", "missing field `elements` at line 1 column 63"},
      {head + R"(},"elements":{}})", "invalid type: map, expected a sequence at line 1 column 76"},
      {head + R"(},"elements":null})", "invalid type: null, expected a sequence at line 1 column 78"},
      {head + R"(},"elements":[],"viewport":{"zoom":1,"panX":0}})", "missing field `panY` at line 1 column 107"},
      {head + R"(,"settings":{"backgroundColor":"#fff"}},"elements":[]})", "invalid type: string \"#fff\", expected struct BackgroundColors at line 1 column 100"},
      {head + R"(,"settings":5},"elements":[]})", "invalid type: integer `5`, expected struct BoardSettings at line 1 column 75"},
      {head + R"(,"settings":{"defaultNoteColor":"a","defaultNoteColor":"b"}},"elements":[]})", "duplicate field `defaultNoteColor` at line 1 column 121"},
      {head + R"(},"elements":[]} x)", "trailing characters at line 1 column 79"},
      {"\"board\"", "invalid type: string \"board\", expected struct BoardData at line 1 column 7"},
      {"[]", "invalid length 0, expected struct BoardData with 3 elements at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    auto data = read_board_data(c.text);
    ASSERT_FALSE(data) << c.text;
    EXPECT_EQ(data.error(), c.error) << c.text;
  }
}

TEST(BoardFile, PositionalFormAndTheValueRoad) {
  // In positional form, members come in declaration order, so the eighth entry is syncVersion and
  // the ninth is synced.
  auto positional = read_board_data(
      R"([["b","n","c","u",null,null,null,2,true,null,null,null,null,null],[],null])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->board.sync_version, 2);
  EXPECT_TRUE(positional->board.synced);
  auto short_board = read_board_json(R"(["b","n","c","u"])");
  ASSERT_FALSE(short_board);
  // A board array must hold all 14 members; four is refused.
  EXPECT_EQ(short_board.error(), "invalid length 4, expected struct Board with 14 elements at line 1 column 17");

  // A parsed value stands for a map: the last of repeated keys counts, and
  // errors carry no position.
  auto value = json::parse(R"({"id":"b","name":"n","createdAt":"c","updatedAt":"u","name":"later"})");
  ASSERT_TRUE(value);
  auto board = read_board_from_value(*value);
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ(board->name, "later");
  // A value parsed from a record file can ask for the file's rule instead.
  EXPECT_EQ(read_board_value(*value, json::Duplicates::Refuse).error(), "duplicate field `name`");
  auto bad = read_board_from_value(*json::parse(R"({"id":"b","name":"n","createdAt":"c","updatedAt":"u","syncVersion":1.0})"));
  ASSERT_FALSE(bad);
  // The type rules match the text reader; only the position suffix is missing.
  EXPECT_EQ(bad.error(), "invalid type: floating point `1.0`, expected i32");
}

TEST(BoardValue, SortedFormRoundTrips) {
  Board b;
  b.id = "b";
  b.name = "n";
  b.created_at = "c";
  b.updated_at = "u";
  b.settings = BoardSettings{BackgroundColors{"#fff", std::nullopt}, std::nullopt, "#000"};
  b.sort_key = "a0";
  b.sync_version = -3;
  // The value form sorts keys, leaves out absent optionals such as the unset dark background
  // color, and keeps a negative syncVersion as it is.
  json::Value v = board_to_json_value(b);
  EXPECT_EQ(json::write_compact(v),
            R"({"createdAt":"c","id":"b","name":"n","settings":{"backgroundColor":{"light":"#fff"},"defaultTodoColor":"#000"},"sortKey":"a0","syncVersion":-3,"synced":false,"updatedAt":"u"})");
  auto back = read_board_from_value(v);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  EXPECT_EQ(v, to_json(b));  // member order does not matter to equality
}

}  // namespace
}  // namespace plixta::records
