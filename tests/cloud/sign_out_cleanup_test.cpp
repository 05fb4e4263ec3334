// The data-folder clean-up of a sign-out: the user's own boards go to local/
// with their pictures, other accounts' boards are deleted, and a step that
// fails leaves each board whole in one place.
#include <gtest/gtest.h>

#include "files/atomic_write_testing.hpp"
#include "session_fixture.hpp"
#include "support/run_task.hpp"

namespace plixta::cloud::session {
namespace {

using testing::run_to_end;

class SignOutCleanupTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    store_session_of_ada(false);
    folder = *user_data::user_data_dir(ada);
    ASSERT_TRUE(user_data::set_current_user(ada));
  }
  void TearDown() override {
    files::testing::fail_at(std::nullopt);
    SessionTest::TearDown();
  }
  // A board file whose image elements use these pictures.
  static void board(const fs::path& data, const std::string& id, std::initializer_list<std::string> pictures) {
    std::string elements;
    for (const auto& p : pictures) elements += std::string(elements.empty() ? "" : ",") + R"({"type":"image","src":")" + p + R"("})";
    write(data / "boards" / ("board-" + id + ".json"), R"({"board":{"id":")" + id + R"("},"elements":[)" + elements + "]}");
    for (const auto& p : pictures) write(data / "images" / p, "picture " + p);
  }
  // Ada's folder: two boards of her own (one without an owner), one that
  // local/ already lists, two shared by other accounts (one without a name).
  void seed_mixed_folder() {
    write(folder / "boards.json", R"({"version":"0.5.0","boards":[
      {"id":"own","name":"Mine","userId":")" + ada + R"("},
      {"id":"legacy","name":"Old"},
      {"id":"dup","userId":null},
      {"id":"shared","name":"Mood","userId":"someone-else"},
      {"id":"nameless","userId":""}]})");
    board(folder, "own", {"a.png"});
    board(folder, "legacy", {"b.png"});
    board(folder, "dup", {});
    board(folder, "shared", {"s.png"});
    board(folder, "nameless", {});
    const fs::path local = *user_data::local_data_dir();
    write(local / "boards.json", R"({"version":"0.5.0","boards":[{"id":"dup","name":"Already here"}]})");
  }
  static std::vector<std::string> listed(const fs::path& index) {
    std::vector<std::string> ids;
    const auto doc = json::parse(read(index));
    for (const auto& b : *doc->find("boards")->if_array()) ids.push_back(*b.find("id")->if_string());
    return ids;
  }
  // Every file below `dir` with its bytes.
  static std::map<std::string, std::string> tree_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read(e.path());
    }
    return files;
  }

  fs::path folder;
};

TEST_F(SignOutCleanupTest, OwnBoardsGoToLocalAndOtherAccountsBoardsAreDeleted) {
  seed_mixed_folder();
  ASSERT_TRUE(run_to_end(sign_out(services)));
  const fs::path local = *user_data::local_data_dir();
  EXPECT_EQ(listed(local / "boards.json"), (std::vector<std::string>{"dup", "own", "legacy"}));
  const auto released = json::parse(read(local / "boards.json"));
  for (const auto& entry : *released->find("boards")->if_array()) {
    if (*entry.find("id")->if_string() == "dup") continue;
    EXPECT_EQ(*entry.find("userId")->if_string(), ada);
  }
  EXPECT_TRUE(fs::exists(local / "boards" / "board-own.json"));
  EXPECT_TRUE(fs::exists(local / "boards" / "board-legacy.json"));
  EXPECT_EQ(read(local / "images" / "a.png"), "picture a.png");
  EXPECT_EQ(read(local / "images" / "b.png"), "picture b.png");

  // Left behind: the board local/ already listed. Gone: the shared boards and their pictures.
  EXPECT_EQ(listed(folder / "boards.json"), (std::vector<std::string>{"dup"}));
  EXPECT_TRUE(fs::exists(folder / "boards" / "board-dup.json"));
  for (const char* gone : {"boards/board-own.json", "boards/board-shared.json", "boards/board-nameless.json",
                           "images/s.png", "images/a.png"}) {
    EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  }
  EXPECT_EQ(events_named("team-boards-purged"),
            std::vector<std::string>{R"({"count":2,"boardNames":["Mood","Untitled"]})"});
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
}

TEST_F(SignOutCleanupTest, AReleaseThatCannotRunKeepsTheOwnBoardsAndStillPurges) {
  seed_mixed_folder();
  const fs::path local = *user_data::local_data_dir();
  fs::remove_all(local);
  write(local, "a file where local/ belongs");
  ASSERT_TRUE(run_to_end(sign_out(services)));
  EXPECT_EQ(listed(folder / "boards.json"), (std::vector<std::string>{"own", "legacy", "dup"}));
  EXPECT_EQ(read(folder / "images" / "a.png"), "picture a.png");
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-shared.json"));
  EXPECT_EQ(events_named("team-boards-purged").size(), 1u);
  EXPECT_TRUE(store_empty());
}

TEST_F(SignOutCleanupTest, AFailedWriteLeavesEveryBoardWholeWhereItWas) {
  seed_mixed_folder();
  const auto before = tree_of(folder);
  const fs::path local = *user_data::local_data_dir();
  const auto local_before = tree_of(local);
  files::testing::fail_at(files::testing::Step::Rename);
  ASSERT_TRUE(run_to_end(sign_out(services)));
  files::testing::fail_at(std::nullopt);
  // Neither stage could write its index, so nothing moved and nothing was deleted.
  EXPECT_EQ(tree_of(folder), before);
  EXPECT_EQ(tree_of(local), local_before);
  EXPECT_TRUE(events_named("team-boards-purged").empty());
  // The session ends all the same.
  EXPECT_TRUE(store_empty());
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
}

}  // namespace
}  // namespace plixta::cloud::session
