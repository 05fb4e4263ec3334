/*
 * Exercises the commands that report, claim and delete the boards kept in the local folder.
 * Claiming for a user moves the boards that no other account owns into that user's folder. It
 * merges the queued sync operations into the user's sync state and carries set-aside quarantine
 * files across without overwriting the user's own. Deleting local data is refused while a board
 * carries a userId string.
 */
#include "data_folders/local_boards.hpp"

#include <gtest/gtest.h>

#include "folders_fixture.hpp"

namespace plixta::testing {
namespace {

namespace fs = std::filesystem;
using LocalBoardsTest = FoldersFixture;

TEST_F(LocalBoardsTest, ClaimCarriesQueuedOperationsBoardsAndSetAsideFiles) {
  write(local() / "boards.json", R"({"boards":[{"id":"b1"},{"id":"b2"}]})");
  board_file(local(), "b1", {"a.png"});
  board_file(local(), "b2", {});
  pictures(local(), {"a.png"});
  write(local() / "quarantine" / "board-x.json.corrupt-1", "bad");
  write(local() / "quarantine" / "taken", "local copy");
  write(user("u1") / "quarantine" / "taken", "the user's");
  write(local() / "sync-state.json", R"({"deviceId":"d","pendingOperations":[
    {"operationType":"delete","targetType":"board","targetId":"b9","queuedAt":"1"},
    {"operationType":"delete","targetType":"board","targetId":"b8"}]})");
  write(user("u1") / "sync-state.json", R"({"userId":"u1","pendingOperations":[
    {"operationType":"delete","targetType":"board","targetId":"b9","queuedAt":"2","boardId":"z"}]})");

  auto check = call("check_local_boards");
  ASSERT_TRUE(check);
  // boardCount comes from the index and imageCount from the images folder. The pending flag is
  // true because local sync-state.json queues operations.
  EXPECT_EQ(json::write_compact(*check), R"({"hasLocalBoards":true,"boardCount":2,"imageCount":1,"hasPendingSyncOperations":true})");

  auto claim = call("claim_local_boards", R"({"userId":"u1"})");
  ASSERT_TRUE(claim) << claim.error();
  json::Value answer = *claim;
  EXPECT_FALSE(answer.find("timestamp")->if_string()->empty());
  answer.if_object()->erase("timestamp");
  EXPECT_EQ(json::write_compact(answer),
            R"({"migrated":true,"boards_count":2,"images_count":1,"destination":"u1","boards_skipped_conflicts":0,"files_skipped_conflicts":1})");
  EXPECT_EQ(listed(user("u1") / "boards.json"), (std::vector<std::string>{"b1", "b2"}));
  // Only b8 is new to the user: b9 differs in queuedAt and boardId alone.
  const auto ops = *read_json(user("u1") / "sync-state.json").find("pendingOperations")->if_array();
  // The user's own b9 entry keeps its place and b8 is appended after it, so two entries remain.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(*ops[1].find("targetId")->if_string(), "b8");
  // With its operations merged, local sync-state.json is removed.
  EXPECT_FALSE(fs::exists(local() / "sync-state.json"));
  EXPECT_TRUE(fs::exists(user("u1") / "quarantine" / "board-x.json.corrupt-1"));
  EXPECT_EQ(read(user("u1") / "quarantine" / "taken"), "the user's");
  EXPECT_EQ(read(local() / "quarantine" / "taken"), "local copy");

  auto after = call("check_local_boards");
  EXPECT_EQ(json::write_compact(*after), R"({"hasLocalBoards":false,"boardCount":0,"imageCount":0,"hasPendingSyncOperations":false})");
}

TEST_F(LocalBoardsTest, AnotherAccountsStateAndBoardsStayInLocal) {
  write(local() / "boards.json", R"({"boards":[{"id":"b1","userId":"other"},{"id":"b2"}]})");
  board_file(local(), "b1", {});
  board_file(local(), "b2", {});
  write(local() / "sync-state.json", R"({"userId":"other","pendingOperations":[{"operationType":"x"}]})");
  auto claim = call("claim_local_boards", R"({"userId":"u1"})");
  ASSERT_TRUE(claim) << claim.error();
  // Only b2 moves: it names no owner, while b1 belongs to another account.
  EXPECT_EQ(claim->find("boards_count")->number_or(-1), 1);
  EXPECT_EQ(listed(local() / "boards.json"), (std::vector<std::string>{"b1"}));
  // Sync state that names another account is neither merged nor removed.
  EXPECT_TRUE(fs::exists(local() / "sync-state.json"));
  EXPECT_FALSE(fs::exists(user("u1") / "sync-state.json"));

  write(local() / "sync-state.json", "not json");
  // Sync state that does not parse stops the claim with the parse error, and the check then
  // reports pending operations rather than none.
  EXPECT_TRUE(call("claim_local_boards", R"({"userId":"u1"})").error().starts_with("Failed to parse sync-state.json: "));
  EXPECT_EQ(call("check_local_boards")->find("hasPendingSyncOperations")->if_bool() != nullptr, true);
  EXPECT_TRUE(*call("check_local_boards")->find("hasPendingSyncOperations")->if_bool());
}

TEST_F(LocalBoardsTest, DeleteRefusesBoardsThatBelongToAnAccount) {
  // A string userId makes b1 an account's board, so the delete is refused and the board file is
  // kept.
  write(local() / "boards.json", R"({"boards":[{"id":"b1","userId":""}]})");
  board_file(local(), "b1", {});
  write(local() / "sync-state.json", "{}");
  EXPECT_EQ(call("delete_local_data").error(),
            "Local boards belong to a signed-in account and were not deleted. Sign in to that account to manage them.");
  EXPECT_TRUE(fs::exists(local() / "boards" / "board-b1.json"));

  write(local() / "boards.json", R"({"boards":[{"id":"b1","userId":null}]})");
  pictures(local(), {"a.png"});
  write(local() / "quarantine" / "q", "x");
  // With userId null the delete goes ahead and clears boards, pictures and quarantine, keeping
  // only sync-state.json.
  ASSERT_TRUE(call("delete_local_data"));
  EXPECT_EQ(names_in(local()), (std::set<std::string>{"sync-state.json"}));
}

}  // namespace
}  // namespace plixta::testing
