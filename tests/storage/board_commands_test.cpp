// Scripted scenarios through the dispatcher on a temporary data root.
#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "files/atomic_write_testing.hpp"
#include "storage/board_caches.hpp"
#include "sync_cache/board_sync_cache.hpp"
#include "storage_fixture.hpp"

namespace plixta::testing {
namespace {

// Builds one compact note element as JSON text; doubled braces are literal braces under fmt, and x
// lets a case push a coordinate out of range. For example note("n1") gives id n1, title t and x 0.
std::string note(std::string_view id, std::string_view title = "t", double x = 0) {
  return fmt::format(R"({{"type":"note","id":"{}","x":{},"y":0,"width":100,"height":80,"rotation":0,"zIndex":1,"title":"{}","content":"c"}})",
                     id, x, title);
}
// Builds a board header; extra is pasted right after syncVersion with no separator, so any text
// passed must begin with a comma.
std::string header(std::string_view id, int sync_version = 1, std::string_view name = "Board",
                   std::string_view extra = "") {
  return fmt::format(R"({{"id":"{}","name":"{}","createdAt":"2026-01-01T00:00:00+00:00","updatedAt":"2026-01-01T00:00:00+00:00","syncVersion":{}{}}})",
                     id, name, sync_version, extra);
}
// Wraps a header and a comma-joined list of elements in the boardData envelope that save_board
// takes, with a fixed viewport at zoom 1.
std::string board_data(std::string_view id, std::string elements, int sync_version = 1) {
  return fmt::format(R"({{"boardData":{{"board":{},"elements":[{}],"viewport":{{"zoom":1.0,"panX":0.0,"panY":0.0}}}}}})",
                     header(id, sync_version), elements);
}
// Builds the argument of save_elements_patch: changed is a comma-joined element list, removed a
// comma-joined list of quoted ids, and viewport is sent as null.
std::string patch(std::string_view id, std::string changed, std::string removed, int sync_version = 1) {
  return fmt::format(R"({{"board":{},"changed":[{}],"removedIds":[{}],"viewport":null}})", header(id, sync_version),
                     changed, removed);
}

using Fixture = StorageFixture;

TEST_F(Fixture, CreateSaveGetAndList) {
  // The name is kept with its spaces; the all-space case in RefusalsLeaveEveryFileAsItWas shows
  // the length check looks at it trimmed.
  auto created = call("create_board", R"({"name":" Mood ","isTemplate":false})");
  ASSERT_TRUE(created) << created.error();
  std::string id = *created->find("id")->if_string();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(*created->find("name")->if_string(), " Mood ");
  // The first board of an empty index gets key a0; the second board below gets a1.
  EXPECT_EQ(*created->find("sortKey")->if_string(), "a0");
  EXPECT_TRUE(*created->find("placementPending")->if_bool());
  // With isTemplate false the answer has no isTemplate field at all.
  EXPECT_FALSE(created->find("isTemplate"));

  // The board file holds neither the key nor the pending flag; the index holds both, indented.
  std::string file = read(board_path(id));
  EXPECT_EQ(file.find("sortKey"), std::string::npos);
  // No newline at all means the board file is written compact, unlike the indented index.
  EXPECT_EQ(file.find('\n'), std::string::npos);
  std::string index = read(local() / "boards.json");
  // rfind with start 0 only matches at the beginning, so this checks that the index opens with
  // version first and two-space indentation.
  EXPECT_EQ(index.rfind("{\n  \"version\": \"0.5.0\",", 0), 0u) << "a new index starts at the current schema: " << index;
  EXPECT_NE(index.find("\"sortKey\": \"a0\""), std::string::npos);

  auto saved = call("save_board", board_data(id, note("n1") + "," + note("n2")));
  ASSERT_TRUE(saved) << saved.error();
  // A save that was written answers true; the stale test below shows false for a refused one.
  EXPECT_EQ(*saved, json::Value(true));
  auto board = call("get_board", fmt::format(R"({{"boardId":"{}"}})", id));
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ(board->find("elements")->if_array()->size(), 2u);

  // A save kept the index entry's key even though the header carried none.
  auto listed = call("list_boards", "{}");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->if_array()->size(), 1u);
  // list_boards reads the key from the index entry, so a0 survives a save whose header had no
  // sortKey.
  EXPECT_EQ(*(*listed->if_array())[0].find("sortKey")->if_string(), "a0");

  auto second = call("create_board", R"({"name":"Two"})");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second->find("sortKey")->if_string(), "a1");
}

TEST_F(Fixture, UnchangedEntryLeavesTheIndexUntouched) {
  ASSERT_TRUE(call("save_board", board_data("b1", note("n1"))));
  // Both the bytes and the file stamp are compared, since equal bytes alone would not show that
  // the file was not written again.
  auto before = files::stamp_of(local() / "boards.json");
  std::string bytes = read(local() / "boards.json");
  // Only an element title changes, so the board's index entry stays the same.
  ASSERT_TRUE(call("save_board", board_data("b1", note("n1", "changed"))));
  EXPECT_EQ(read(local() / "boards.json"), bytes);
  EXPECT_EQ(files::stamp_of(local() / "boards.json"), before);
}

TEST_F(Fixture, PatchMergesIntoTheCurrentList) {
  ASSERT_TRUE(call("save_board", board_data("b1", note("a") + "," + note("b") + "," + note("c"))));
  // Change b, remove c, add d; an id both changed and removed ends absent.
  auto result = call("save_elements_patch",
                     patch("b1", note("b", "B2") + "," + note("d") + "," + note("e"), R"("c","e","zz")"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, json::Value(true));
  auto board = call("get_board", R"({"boardId":"b1"})");
  ASSERT_TRUE(board);
  std::vector<std::string> ids;
  for (const auto& e : *board->find("elements")->if_array()) ids.push_back(*e.find("id")->if_string());
  // Order is kept: b stays between a and d, the new d is appended, and c and e are gone.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(*(*board->find("elements")->if_array())[1].find("title")->if_string(), "B2");
  // The patch's null viewport leaves the board with none, although the earlier whole save wrote
  // one.
  EXPECT_FALSE(board->find("viewport"));

  // A whole save followed by a patch: the patch applies to what the whole save wrote.
  ASSERT_TRUE(call("save_board", board_data("b1", note("x"))));
  ASSERT_TRUE(call("save_elements_patch", patch("b1", note("y"), "")));
  board = call("get_board", R"({"boardId":"b1"})");
  // Two elements: x from the whole save and y from the patch, with none of the earlier a, b and d.
  EXPECT_EQ(board->find("elements")->if_array()->size(), 2u);
}

TEST_F(Fixture, PatchValidatesOnlyChangedElements) {
  // An element on disk that would fail validation stays; a whole save refuses it.
  write(board_path("b1"), fmt::format(R"({{"board":{},"elements":[{}]}})", header("b1"), note("bad", "<b>")));
  // Succeeds although the stored element bad breaks the title rule, as only elements in changed
  // are checked.
  auto ok = call("save_elements_patch", patch("b1", note("fine"), ""));
  ASSERT_TRUE(ok) << ok.error();
  auto whole = call("save_board", board_data("b1", note("bad", "<b>")));
  ASSERT_FALSE(whole);
  // The whole save checks every element and names the offending id in its error.
  EXPECT_EQ(whole.error(), "Element 'bad': title cannot contain < or > characters");
}

TEST_F(Fixture, StaleSaveAnswersFalseAndLeavesFiles) {
  // Before any save the board does not exist and get_board fails.
  ASSERT_TRUE(call("get_board", R"({"boardId":"b1"})").error().starts_with("Board not found"));
  ASSERT_TRUE(call("save_board", board_data("b1", note("n1"))));
  // Another writer (a pull) puts a newer version on disk behind our back.
  std::string newer = fmt::format(R"({{"board":{},"elements":[]}})", header("b1", 9));
  write(board_path("b1"), newer);
  std::string index = read(local() / "boards.json");
  auto stale = call("save_board", board_data("b1", note("mine"), 1));
  ASSERT_TRUE(stale) << stale.error();
  // A stale save is not an error: it answers false and leaves the board file and the index byte
  // for byte as they were.
  EXPECT_EQ(*stale, json::Value(false));
  EXPECT_EQ(read(board_path("b1")), newer);
  EXPECT_EQ(read(local() / "boards.json"), index);
  // The next save is rebased onto the version now known and written.
  auto rebased = call("save_elements_patch", patch("b1", note("mine"), "", 1));
  ASSERT_TRUE(rebased);
  EXPECT_EQ(*rebased, json::Value(true));
  // The written file keeps version 9 from disk rather than the 1 the patch carried.
  EXPECT_NE(read(board_path("b1")).find("\"syncVersion\":9"), std::string::npos);
}

// Every save road leaves the upload delta of the one per-board sync cache as
// the upload expects it: patches record ids, whole rewrites drop them.
TEST_F(Fixture, SavesKeepTheUploadDelta) {
  using sync_cache::DirtySet;
  using sync_cache::RecordedChanges;
  const std::string id = "dirty-board";
  // A dedicated id with its cache forgotten first, so state left by earlier saves cannot change
  // the counts below.
  sync_cache::forget_board_sync_cache(id);
  ASSERT_TRUE(call("save_board", board_data(id, note("n1") + "," + note("n2"))));
  // A whole save records no ids (nullopt); the second field counts saves and goes 1, 2, 3, 4
  // through the steps below, since reset_board_sync_cache does not set it back.
  EXPECT_EQ(sync_cache::lookup_dirty_set(id), (DirtySet{std::nullopt, 1}));

  sync_cache::reset_board_sync_cache(id);  // as after an upload
  ASSERT_TRUE(call("save_elements_patch", patch(id, note("n2", "changed") + "," + note("n3"), R"("n1")")));
  // The patch records n2 and n3 as changed and n1 as removed.
  EXPECT_EQ(sync_cache::lookup_dirty_set(id), (DirtySet{RecordedChanges{{"n2", "n3"}, {"n1"}}, 2}));

  ASSERT_TRUE(call("save_board", board_data(id, note("n2"))));
  // A whole rewrite sets the recorded ids back to nullopt.
  EXPECT_EQ(sync_cache::lookup_dirty_set(id), (DirtySet{std::nullopt, 3}));

  sync_cache::reset_board_sync_cache(id);
  write(board_path(id), fmt::format(R"({{"board":{},"elements":[]}})", header(id, 9)));
  auto stale = call("save_board", board_data(id, note("mine"), 1));
  ASSERT_TRUE(stale) << stale.error();
  EXPECT_EQ(*stale, json::Value(false));
  // Even the stale save that answered false clears the recorded ids and raises the count to 4.
  EXPECT_EQ(sync_cache::lookup_dirty_set(id), (DirtySet{std::nullopt, 4}));

  ASSERT_TRUE(call("delete_board", fmt::format(R"({{"boardId":"{}"}})", id)));
  // Deleting the board removes its delta completely.
  EXPECT_FALSE(sync_cache::lookup_dirty_set(id));
}

TEST_F(Fixture, HugeOnDiskVersionDoesNotBlockSavesForever) {
  write(board_path("huge"),
        fmt::format(R"({{"board":{{"id":"huge","syncVersion":5000000000}},"elements":[]}})"));
  // The save carries 1, far below the version on disk, and must still be written rather than
  // refused as stale.
  auto saved = call("save_board", board_data("huge", note("n1"), 1));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, json::Value(true)) << json::write_compact(*saved);
  // The version written is clamped to 2147483647.
  EXPECT_NE(read(board_path("huge")).find("\"syncVersion\":2147483647"), std::string::npos);
}

TEST_F(Fixture, RefusalsLeaveEveryFileAsItWas) {
  ASSERT_TRUE(call("save_board", board_data("b1", note("n1"))));
  std::string board = read(board_path("b1"));
  std::string index = read(local() / "boards.json");
  std::string limit;  // 10,000 elements: with the board's own n1 a patch makes 10,001
  for (int i = 0; i < 10000; ++i) limit += (i ? "," : "") + note(fmt::format("e{}", i));
  // 10,001 elements for the whole save, one past the limit without counting the board's own n1.
  std::string many = limit + "," + note("e10000");
  struct Case {
    std::string command, args, error;
  };
  // Each case must fail, with an error that starts with the given text.
  const Case cases[] = {
      {"save_board", board_data("../x", note("n")), "Invalid board ID format"},
      {"get_board", R"({"boardId":"a.b"})", "Invalid board ID format"},
      {"create_board", R"({"name":"   "})", "Board name must be at least 1 character(s)"},
      {"create_board", R"({"name":"a>b"})", "Board name cannot contain < or > characters"},
      {"create_board", fmt::format(R"({{"name":"{}"}})", std::string(501, 'n')),
       "Board name exceeds maximum length of 500 characters"},
      {"save_board", board_data("b1", many), "Board has 10001 elements, above the maximum of 10000"},
      {"save_elements_patch", patch("b1", limit, ""), "Board has 10001 elements, above the maximum of 10000"},
      {"save_board", board_data("b1", note("n1", "x", 200000.5)),
       "Element 'n1': x value 200000.5 is out of range (must be between -200000 and 200000)"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.command;
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
  }
  // After every refusal the board file and the index hold exactly their earlier bytes.
  EXPECT_EQ(read(board_path("b1")), board);
  EXPECT_EQ(read(local() / "boards.json"), index);
  // Exactly one entry in the boards folder: the invalid id and refused creates left no file there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local() / "boards"), {}), 1);
}

// A huge offending value is repeated cut to 200 characters and "...", inside
// the text's usual form, so the answer stays small.
TEST_F(Fixture, ErrorTextsCutTheValuesTheyRepeat) {
  // One million characters, so an error that repeated the value in full would be about a megabyte.
  const std::string huge(1'000'000, 'q');
  const std::string cut = std::string(200, 'q') + "...";
  struct Case {
    std::string command, args, error;
  };
  const Case cases[] = {
      {"save_board", board_data("b1", note(huge, "x", 200000.5)),
       "Element '" + cut + "': x value 200000.5 is out of range (must be between -200000 and 200000)"},
      {"save_board", board_data("b1", R"({"type":")" + huge + R"(","id":"n"})"), "unknown variant `" + cut + "`, expected one of"},
      {"save_board", board_data("b1", R"({"type":"note","id":"n","x":")" + huge + R"(","y":0})"),
       "invalid type: string \"" + cut + "\", expected"},
      {"queue_sync_operation", R"({"operationType":")" + huge + R"(","targetType":"board","targetId":"b1"})",
       "Invalid operation type: " + cut},
      {"get_board", R"({"boardId":")" + huge + R"("})", "board ID exceeds maximum length"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.command;
    // Under 1000 characters shows the long value was cut in every error text.
    EXPECT_LT(result.error().size(), 1000u) << c.command;
    // A search rather than a prefix match, as these texts can carry a prefix before the quoted
    // part and detail after it.
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error().substr(0, 400);
  }
}

// A link placed at the name of a temporary file that a write will use next
// is never written through: the write replaces it with a file of its own.
TEST_F(Fixture, WritesNeverFollowALinkAtTheirTemporaryName) {
  ASSERT_TRUE(call("save_board", board_data("b1", note("n1"))));
  // A file in the parent of the data folder whose content must survive the save.
  const std::filesystem::path outside = local().parent_path() / "outside.txt";
  write(outside, "keep");
  // The number the next write will put in its temporary name; links are planted for this and the
  // next three numbers, for both the board file and the index.
  const std::uint64_t next = files::testing::next_call_number();
  for (std::uint64_t n = next; n < next + 4; ++n) {
    for (const auto& target : {board_path("b1"), local() / "boards.json"})
      std::filesystem::create_symlink(outside, files::temp_path_for(target, n));
  }
  auto saved = call("save_board", board_data("b1", note("n1", "renamed")));
  ASSERT_TRUE(saved) << saved.error();
  // The target of the links still reads keep, so no write went through a link.
  EXPECT_EQ(read(outside), "keep");
  EXPECT_NE(read(board_path("b1")).find("renamed"), std::string::npos);
  // The board file ends as a regular file, not as one of the planted links.
  EXPECT_FALSE(std::filesystem::is_symlink(board_path("b1")));
}

TEST_F(Fixture, GetBoardMigratesOldTodosOnce) {
  write(board_path("b1"),
        fmt::format(R"({{"zeta":1,"board":{},"elements":[{{"type":"todo","id":"t","x":0,"y":0,"width":10,"height":10,"rotation":0,"zIndex":0,"content":"buy","completed":true}}]}})",
                    header("b1")));
  auto first = call("get_board", R"({"boardId":"b1"})");
  ASSERT_TRUE(first) << first.error();
  const auto& item = (*(*first->find("elements")->if_array())[0].find("items")->if_array())[0];
  EXPECT_EQ(*item.find("text")->if_string(), "buy");
  EXPECT_TRUE(*item.find("completed")->if_bool());
  std::string migrated = read(board_path("b1"));
  EXPECT_EQ(migrated.rfind("{\n  \"board\"", 0), 0u) << migrated;  // indented, keys sorted, unknown key kept
  // The unknown key is written back with its value.
  EXPECT_NE(migrated.find("\"zeta\": 1"), std::string::npos);
  auto second = call("get_board", R"({"boardId":"b1"})");
  // The second read finds nothing to migrate and leaves the bytes unchanged.
  EXPECT_EQ(read(board_path("b1")), migrated);
  // The item id made during the first read is stored, so a later read returns the same id.
  EXPECT_EQ(*(*(*second->find("elements")->if_array())[0].find("items")->if_array())[0].find("id")->if_string(),
            *item.find("id")->if_string());
}

TEST_F(Fixture, SignedInUserGetsOwnFolder) {
  ASSERT_TRUE(user_data::set_current_user(std::string("user_1")));
  ASSERT_TRUE(call("save_board", board_data("b1", note("n1"))));
  // While signed in, the board file goes under users/user_1 in the data root.
  EXPECT_TRUE(std::filesystem::exists(root_ / "com.plixta.desktop" / "users" / "user_1" / "boards" / "board-b1.json"));
  user_data::clear_current_user();
  auto listed = call("list_boards", "{}");
  // After sign-out the listing reads a folder where nothing was saved, so it is empty.
  EXPECT_EQ(*listed, json::Value(json::Array{}));
}

}  // namespace
}  // namespace plixta::testing

namespace plixta::testing {
namespace {

TEST_F(StorageFixture, OversizedAndUnreadableBoardFiles) {
  std::filesystem::create_directories(local() / "boards");
  {
    // Writes one byte; resize_file then grows the file without writing its contents.
    std::ofstream(board_path("big"), std::ios::binary).put('{');
  }
  // 134,217,729 is 128 × 1,048,576 + 1, one byte above the limit.
  std::filesystem::resize_file(board_path("big"), 134'217'729);  // sparse: the size alone decides
  // The byte 0xff is not valid UTF-8, so reading fails before any parsing.
  write(board_path("bin"), std::string("{\"board\":\xff}"));
  // An empty file reads fine but fails to parse.
  write(board_path("empty"), "");
  struct Case {
    std::string id, error;
  };
  const Case cases[] = {
      {"big", "board file is 128.0 MB, above the 128 MB this app will load. The most likely cause is corruption."},
      {"bin", "Failed to read board file: "},
      {"empty", "Failed to parse board file: "},
  };
  for (const auto& c : cases) {
    auto result = call("get_board", fmt::format(R"({{"boardId":"{}"}})", c.id));
    ASSERT_FALSE(result) << c.id;
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    // A patch on such a file fails the same way and leaves it as it was.
    auto size = std::filesystem::file_size(board_path(c.id));
    auto patched = call("save_elements_patch", patch(c.id, note("n"), ""));
    ASSERT_FALSE(patched) << c.id;
    // An unchanged size shows the failed patch did not rewrite the file.
    EXPECT_EQ(std::filesystem::file_size(board_path(c.id)), size);
  }
}

}  // namespace
}  // namespace plixta::testing
