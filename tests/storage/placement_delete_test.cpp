// Reorder, move, delete and the pending-operation commands through the dispatcher.
#include <fmt/format.h>

#include "storage_fixture.hpp"

namespace plixta::testing {
namespace {

using Fixture = StorageFixture;

// Builds an index entry whose name equals its id. `extra` is spliced in raw before the closing
// brace, so it must begin with a comma.
std::string entry(std::string_view id, std::string_view extra = "") {
  return fmt::format(R"({{"id":"{}","name":"{}","createdAt":"t","updatedAt":"t"{}}})", id, id, extra);
}

class PlacementTest : public StorageFixture {
 protected:
  // Overwrites boards.json directly with a fixed version and the given entries, without going
  // through any command.
  void index(std::string boards) { write(local() / "boards.json", R"({"version":"0.5.0","boards":[)" + boards + "]}"); }
  json::Value listed() { return *call("list_boards", "{}"); }
  // Board ids in the order list_boards answers them, which is the order the placement tests check.
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    json::Value list = listed();
    for (const auto& b : *list.if_array()) ids.push_back(*b.find("id")->if_string());
    return ids;
  }
  // Finds a board in a listing by id. A missing id throws, and gtest reports that as a failure of
  // the test.
  const json::Value& board(const json::Value& list, std::string_view id) {
    for (const auto& b : *list.if_array())
      if (*b.find("id")->if_string() == id) return b;
    throw std::runtime_error("no such board");
  }
};

TEST_F(PlacementTest, ReorderWritesKeysAndOrderOnly) {
  index(entry("a", R"(,"sortKey":"a0")") + "," + entry("b", R"(,"sortKey":"a1")") + "," + entry("c", R"(,"sortKey":"a2")"));
  // Sibling keys are given here as two-item arrays of id and key. The refused cases below also use
  // an object form.
  auto placed = call("set_board_placement", R"({"boardId":"c","parentId":null,"sortKey":"a0V","siblingKeys":[["b","a3"]]})");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_TRUE(placed->is_null());
  // By string comparison, a0 < a0V < a3, so c moves between a and b once b gets the key a3.
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "c", "b"}));
  auto list = listed();
  // Only the placed board c carries placementPending and synced false. Sibling a, whose key was
  // not touched, gets no flag.
  EXPECT_TRUE(*board(list, "c").find("placementPending")->if_bool());
  EXPECT_FALSE(board(list, "a").find("placementPending"));
  EXPECT_EQ(*board(list, "c").find("synced"), json::Value(false));
}

TEST_F(PlacementTest, MoveIntoFolderRewritesTheBoardFile) {
  // Folder f has no sort key. Inside it, k already holds a5.
  index(entry("f") + "," + entry("m", R"(,"sortKey":"a0")") + "," + entry("k", R"(,"parentId":"f","sortKey":"a5")"));
  write(board_path("m"), R"({"board":)" + entry("m", R"(,"synced":true)") + R"(,"elements":[]})");
  ASSERT_TRUE(call("update_board_parent", R"({"boardId":"m","parentId":"f"})"));
  auto list = listed();
  EXPECT_EQ(*board(list, "m").find("parentId")->if_string(), "f");
  // The moved board is keyed one past the folder's last child: after a5 comes a6.
  EXPECT_EQ(*board(list, "m").find("sortKey")->if_string(), "a6");
  std::string file = read(board_path("m"));
  EXPECT_NE(file.find(R"("parentId":"f")"), std::string::npos);
  EXPECT_NE(file.find(R"("synced":false)"), std::string::npos);
  // The board file gets the new parent and synced false, but no sort key, which stays in the
  // index.
  EXPECT_EQ(file.find("sortKey"), std::string::npos);
  // Out to the root: the keyless root board f is keyed first, k comes after it.
  ASSERT_TRUE(call("update_board_parent", R"({"boardId":"k"})"));
  list = listed();
  // f had no key and is keyed a0 when k joins the root. k then takes a1.
  EXPECT_EQ(*board(list, "f").find("sortKey")->if_string(), "a0");
  EXPECT_EQ(*board(list, "k").find("sortKey")->if_string(), "a1");
  EXPECT_FALSE(board(list, "k").find("parentId"));
  // Into the folder it is already in: the index is written again unchanged.
  std::string before = read(local() / "boards.json");
  ASSERT_TRUE(call("update_board_parent", R"({"boardId":"m","parentId":"f"})"));
  EXPECT_EQ(read(local() / "boards.json"), before);
}

TEST_F(PlacementTest, RefusedPlacementsWriteNothing) {
  index(entry("a", R"(,"sortKey":"a0")") + "," + entry("child", R"(,"parentId":"a")") + "," +
        entry("grand", R"(,"parentId":"child")") + "," + entry("theirs", R"(,"userId":"u2","sortKey":"a1")"));
  std::string before = read(local() / "boards.json");
  std::string siblings;
  // Builds 2001 sibling pairs s0 … s2000, one more than the limit in the expected error.
  for (int i = 0; i < 2001; ++i) siblings += fmt::format(R"({}["s{}","a1"])", i ? "," : "", i);
  struct Case {
    std::string command, args, error;
  };
  // Cases in order: a key the command rejects, too many siblings, and the moved board repeated
  // through `sort_key`. That case shows `sort_key` is read as the same field as `sortKey`, since
  // the error is a repeat and not an unknown field. Then an object carrying both spellings is a
  // duplicate field, a board owned by u2, a self-parent, a cycle a→child→grand, and an unknown
  // parent.
  const Case cases[] = {
      {"set_board_placement", R"({"boardId":"a","sortKey":"a00"})", "Invalid sort key for board a: a00"},
      {"set_board_placement", R"({"boardId":"a","sortKey":"a1","siblingKeys":[)" + siblings + "]}",
       "A placement may carry at most 2000 sibling sort key(s); got 2001"},
      {"set_board_placement", R"({"boardId":"a","sortKey":"a1","siblingKeys":[{"id":"a","sort_key":"a2"}]})",
       "Board a appears twice in one placement (the moved board included)"},
      {"set_board_placement", R"({"boardId":"a","sortKey":"a1","siblingKeys":[{"id":"b","sortKey":"a2","sort_key":"a3"}]})",
       "duplicate field `sortKey`"},
      {"set_board_placement", R"({"boardId":"a","sortKey":"a5","siblingKeys":[["theirs","a6"]]})",
       "Board theirs is owned by someone else; only its owner may change where it sits in the list"},
      {"update_board_parent", R"({"boardId":"a","parentId":"a"})", "A board cannot be its own parent"},
      {"update_board_parent", R"({"boardId":"a","parentId":"grand"})", "Board a cannot be moved into its own sub-board grand"},
      {"update_board_parent", R"({"boardId":"a","parentId":"nope"})", "Board not found: nope"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.args;
    // Errors are matched as substrings, so surrounding text in the answer does not matter.
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  }
  // After every refusal the index must be byte for byte unchanged.
  EXPECT_EQ(read(local() / "boards.json"), before);
}

TEST_F(Fixture, DeleteQueuesACloudDeleteAndClearsRetryState) {
  // d has cloudId cd, so its cloud delete must target cd, not d. Its baseline is the only entry in
  // cloudMetadataBaselines.
  write(local() / "boards.json", R"({"version":"0.5.0","boards":[)" + entry("d", R"(,"cloudId":"cd")") + "," +
                                     entry("k") + R"(],"cloudMetadataBaselines":{"d":{"name":"d"}}})");
  write(board_path("d"), R"({"board":)" + entry("d") + R"(,"elements":[]})");
  // d appears twice in the quarantine list. Both copies are removed, leaving ["q"].
  write(local() / "sync-state.json", R"({"deviceId":"x","quarantinedBoardIds":["d","q","d"],"boardMetadataFailureCounts":{"d":2}})");
  ASSERT_TRUE(call("delete_board", R"({"boardId":"d"})"));
  ASSERT_TRUE(call("delete_board", R"({"boardId":"d"})"));  // again: the file is gone, no second cloud delete
  EXPECT_FALSE(std::filesystem::exists(board_path("d")));
  std::string index = read(local() / "boards.json");
  EXPECT_EQ(index.find("\"d\""), std::string::npos);
  // With d's baseline gone, the whole cloudMetadataBaselines map is left out of the file.
  EXPECT_EQ(index.find("cloudMetadataBaselines"), std::string::npos);
  auto state = call("get_sync_state", "{}");
  ASSERT_TRUE(state);
  const auto& ops = *state->find("pendingOperations")->if_array();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(*ops[0].find("targetId")->if_string(), "cd");
  EXPECT_EQ(*ops[0].find("operationType")->if_string(), "delete");
  EXPECT_EQ(json::write_compact(*state->find("quarantinedBoardIds")), R"(["q"])");
  // The failure-count map disappears once its only entry, d, is cleared.
  EXPECT_FALSE(state->find("boardMetadataFailureCounts"));

  // An unreadable index is never replaced, and the board file stays with it.
  write(board_path("k"), R"({"board":)" + entry("k") + R"(,"elements":[]})");
  // An unparsable index makes the delete fail before the board file is touched.
  write(local() / "boards.json", "{broken");
  auto refused = call("delete_board", R"({"boardId":"k"})");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to parse boards.json: "));
  EXPECT_TRUE(std::filesystem::exists(board_path("k")));
  EXPECT_EQ(read(local() / "boards.json"), "{broken");
}

TEST_F(Fixture, PendingOperationCommands) {
  struct Case {
    std::string args, error;
  };
  // Operation and target types are matched case-sensitively. The slash case is only required to
  // fail, so its text is not checked.
  const Case refused[] = {
      {R"({"operationType":"Create","targetType":"board","targetId":"b"})", "Invalid operation type: Create"},
      {R"({"operationType":"create","targetType":"Board","targetId":"b"})", "Invalid target type: Board"},
      {R"({"operationType":"create","targetType":"board","targetId":"b/1"})", ""},
  };
  for (const auto& c : refused) {
    auto result = call("queue_sync_operation", c.args);
    ASSERT_FALSE(result) << c.args;
    if (!c.error.empty()) {
      EXPECT_EQ(result.error(), c.error);
    }
  }
  // Refused operations must not create the sync-state file.
  EXPECT_FALSE(std::filesystem::exists(local() / "sync-state.json"));
  ASSERT_TRUE(call("queue_sync_operation", R"({"operationType":"update","targetType":"element","targetId":"e1","boardId":null})"));
  // Both operations for e1 are kept, giving two entries, because their board ids differ.
  ASSERT_TRUE(call("queue_sync_operation", R"({"operationType":"update","targetType":"element","targetId":"e1","boardId":"b1"})"));
  auto state = call("get_sync_state", "{}");
  ASSERT_TRUE(state);
  const auto& ops = *state->find("pendingOperations")->if_array();
  ASSERT_EQ(ops.size(), 2u);
  // A null boardId is left out of the stored operation.
  EXPECT_FALSE(ops[0].find("boardId"));
  // queuedAt is written with a +00:00 offset.
  EXPECT_TRUE(ops[0].find("queuedAt")->if_string()->ends_with("+00:00"));
  // Auto-deleting orphaned boards is off until it is set.
  EXPECT_EQ(*call("get_auto_delete_orphaned_boards", "{}"), json::Value(false));
  ASSERT_TRUE(call("set_auto_delete_orphaned_boards", R"({"enabled":true})"));
  EXPECT_EQ(*call("get_auto_delete_orphaned_boards", "{}"), json::Value(true));
  ASSERT_TRUE(call("clear_pending_operations", "{}"));
  auto cleared = call("get_sync_state", "{}");
  EXPECT_TRUE(cleared->find("pendingOperations")->if_array()->empty());
}

}  // namespace
}  // namespace plixta::testing
