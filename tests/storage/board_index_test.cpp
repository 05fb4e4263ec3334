// Reading and writing the board index `boards.json`.
#include <gtest/gtest.h>

#include <string>

#include "storage/board_index.hpp"
#include "storage_fixture.hpp"

namespace plixta::storage {
namespace {

// A complete board entry reused in index texts of both forms.
constexpr std::string_view kBoard =
    R"({"id":"b1","name":"B","createdAt":"2026-01-01T00:00:00+00:00","updatedAt":"2026-01-01T00:00:00+00:00","syncVersion":1,"synced":false})";

// Places kBoard between the two texts, for example inside the boards array of a positional index.
std::string with_board(std::string_view before, std::string_view after = "") {
  return std::string(before) + std::string(kBoard) + std::string(after);
}

struct Case {
  std::string text;
  std::string error;  // empty: reads; else the error must start with it
};

// Every refusal must also carry a position, hence the check for " at line ".
void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto list = read_board_list(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(list) << c.text << "\n  " << list.error();
    } else {
      ASSERT_FALSE(list) << c.text;
      EXPECT_TRUE(list.error().starts_with(c.error)) << c.text << "\n  " << list.error();
      EXPECT_NE(list.error().find(" at line "), std::string::npos) << list.error();
    }
  }
}

TEST(BoardIndexReadTest, ObjectForm) {
  // In object form any field but boards may be left out, null is refused wherever a value of a
  // type is expected, and a repeated field is refused.
  expect_cases({
      {R"({"boards":[]})", ""},
      {"", "EOF while parsing"},
      {R"({"version":null,"boards":[]})", "invalid type: null, expected a string"},
      {R"({"version":"0.5.0"})", "missing field `boards`"},
      {R"({"boards":null})", "invalid type: null, expected a sequence"},
      {R"({"boards":[],"cloudMetadataBaselines":null})", "invalid type: null, expected a map"},
      {R"({"boards":[],"boards":[]})", "duplicate field `boards`"},
      {R"({"boards":[],"lastMigration":null,"migrationHistory":null,"extra":{"x":[1]}})", ""},
      {R"({"boards":[],"migrationHistory":[{"from":"a","to":"b","timestamp":"t"}]})", "missing field `success`"},
      {R"({"boards":[],"migrationHistory":[{"from":"a","from":"a","to":"b","timestamp":"t","success":true}]})",
       "duplicate field `from`"},
      {R"({"boards":[],"cloudMetadataBaselines":{"b":{"parentId":"p"}}})", "missing field `name`"},
      {R"({"boards":[],"cloudMetadataBaselines":{"b":{"name":"n","name":"m"}}})", "duplicate field `name`"},
      {R"({"boards":[7]})", "invalid type: integer `7`, expected struct Board"},
      {"[]", "invalid length 1, expected struct BoardList with 5 elements"},
      {"7", "invalid type: integer `7`, expected struct BoardList"},
      {R"({"boards":[]} x)", "trailing characters"},
  });
}

// An index entry that repeats a key is refused as in a board file.
TEST(BoardIndexReadTest, RepeatedKeyInAnEntryIsRefused) {
  std::string entry = std::string(kBoard);
  // Inserts a second name just before the entry's closing brace.
  entry.insert(entry.size() - 1, R"(,"name":"Again")");
  auto list = read_board_list(R"({"boards":[)" + entry + "]}");
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().starts_with("duplicate field `name` at line 1 column ")) << list.error();
}

TEST(BoardIndexReadTest, PositionalForm) {
  // The array form holds version, boards, lastMigration, migrationHistory and
  // cloudMetadataBaselines in order: four or five elements are read, three or six are refused. A
  // migration record takes exactly four elements, a baseline one or two.
  expect_cases({
      {with_board(R"(["0.5.0",[)", R"(],null,null])"), ""},
      {with_board(R"(["0.5.0",[)", R"(],"t",[["a","b","t",true]],{"b1":["n"]}])"), ""},
      {with_board(R"(["0.5.0",[)", R"(],"t",[["a","b","t",true]],{"b1":["n","p"]}])"), ""},
      {R"(["0.5.0"])", "invalid length 1, expected struct BoardList with 5 elements"},
      {R"(["0.5.0",[]])", "invalid length 2, expected struct BoardList with 5 elements"},
      {R"(["0.5.0",[],null])", "invalid length 3, expected struct BoardList with 5 elements"},
      {R"(["0.5.0",[],null,null,{},1])", "invalid length 6, expected 5 elements in sequence"},
      {R"(["0.5.0",[],null,[["a","b","t"]]])", "invalid length 3, expected struct MigrationRecord with 4 elements"},
      {R"(["0.5.0",[],null,[[]]])", "invalid length 0, expected struct MigrationRecord with 4 elements"},
      {R"(["0.5.0",[],null,null,{"b":[]}])", "invalid length 0, expected struct CloudMetadataBaseline with 2 elements"},
      {R"(["0.5.0",[],null,null,{"b":["n",null,1]}])", "invalid length 3, expected 2 elements in sequence"},
      {R"([null,[],null,null])", "invalid type: null, expected a string"},
  });
  auto list = read_board_list(with_board(R"(["0.5.0",[)", R"(],"t",[["a","b","t",true]],{"b1":["n","p"]}])"));
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->version, "0.5.0");
  ASSERT_EQ(list->boards.size(), 1u);
  EXPECT_EQ(list->boards[0].id, "b1");
  EXPECT_EQ(list->last_migration, "t");
  ASSERT_TRUE(list->migration_history);
  EXPECT_EQ(list->migration_history->at(0).to, "b");
  EXPECT_TRUE(list->migration_history->at(0).success);
  EXPECT_EQ(list->cloud_metadata_baselines.at("b1").parent_id, "p");
  // The defaults of a short array.
  auto short_list = read_board_list(R"(["0.3.0",[],null,null])");
  ASSERT_TRUE(short_list) << short_list.error();
  // With four elements the baselines default to an empty map and a null history stays absent.
  EXPECT_TRUE(short_list->cloud_metadata_baselines.empty());
  EXPECT_FALSE(short_list->migration_history);
}

TEST(BoardIndexReadTest, DefaultsLaterBaselineWinsAndRewrite) {
  auto list = read_board_list(
      R"({"boards":[],"extra":1,"cloudMetadataBaselines":{"z":{"name":"1"},"a":{"name":"2","parentId":null},"z":{"name":"3","parentId":"p"}},"migrationHistory":[]})");
  ASSERT_TRUE(list) << list.error();
  // An index without a version is read as 0.2.0.
  EXPECT_EQ(list->version, "0.2.0");
  // In the baselines map the later z wins, with name 3, where a repeated field elsewhere is
  // refused.
  EXPECT_EQ(list->cloud_metadata_baselines.at("z").name, "3");
  // Rewriting drops the unknown extra key and the null parentId, sorts the baselines by key, and
  // writes version, boards, migrationHistory and baselines in that order.
  EXPECT_EQ(board_list_to_pretty_json(*list),
            "{\n"
            "  \"version\": \"0.2.0\",\n"
            "  \"boards\": [],\n"
            "  \"migrationHistory\": [],\n"
            "  \"cloudMetadataBaselines\": {\n"
            "    \"a\": {\n"
            "      \"name\": \"2\"\n"
            "    },\n"
            "    \"z\": {\n"
            "      \"name\": \"3\",\n"
            "      \"parentId\": \"p\"\n"
            "    }\n"
            "  }\n"
            "}");
}

using BoardIndexFileTest = testing::StorageFixture;

TEST_F(BoardIndexFileTest, LoadAndSaveOfTheActiveFolder) {
  const auto path = local() / "boards.json";
  // With no file, loading gives an empty list at 0.4.0 and does not create the file.
  auto fresh = load_board_list();
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->version, "0.4.0");
  EXPECT_TRUE(fresh->boards.empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  write(path, "");
  EXPECT_TRUE(load_board_list().error().starts_with("Failed to parse boards.json: EOF while parsing"))
      << load_board_list().error();
  write(path, "{\"boards\":[],\"version\":\"\xff\"}");
  // Invalid UTF-8 is reported as a read failure, distinct from the parse failure of the empty
  // file.
  EXPECT_EQ(load_board_list().error(), "Failed to read boards.json: stream did not contain valid UTF-8");

  // Saving puts the boards into board order and leaves the caller's list alone.
  auto board = [](std::string id, std::string key) {
    // Parses kBoard, then sets only the id and the sort key of each test board.
    auto b = *records::read_board_json(std::string(kBoard));
    b.id = std::move(id);
    b.sort_key = std::move(key);
    return b;
  };
  BoardList list;
  // Given in reverse of their key order, second before first.
  list.boards = {board("second", "a1"), board("first", "a0")};
  ASSERT_TRUE(save_board_list(list));
  // save_board_list leaves the caller's vector in its original order.
  EXPECT_EQ(list.boards[0].id, "second");
  auto loaded = load_board_list();
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->boards.size(), 2u);
  EXPECT_EQ(loaded->boards[0].id, "first");
  EXPECT_EQ(loaded->boards[1].id, "second");
  // The file holds exactly the pretty form of what loads back.
  EXPECT_EQ(read(path), board_list_to_pretty_json(*loaded));
}

}  // namespace
}  // namespace plixta::storage
