/*
 * Checks the one-time move of data kept directly in the application root into the local folder.
 * Each test writes an old layout with the fixture helpers, runs the move through the commands or
 * the library calls, and then compares what each place holds. A move that fails must leave the
 * root index in place, so that has_legacy_layout still reports the layout and a later run can
 * finish the job.
 */
#include "data_folders/legacy_layout.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "folders_fixture.hpp"

namespace plixta::testing {
namespace {

namespace fs = std::filesystem;
class LegacyLayoutTest : public FoldersFixture {
 protected:
  static void old_layout(const fs::path& root) {
    write(root / "boards.json", R"({"boards":[{"id":"b1"},{"id":"b2"},{"id":"b3"}]})");
    // These boards use no pictures, yet all five pictures move and are counted, so the legacy move
    // takes the images folder whole.
    for (const char* id : {"b1", "b2", "b3"}) board_file(root, id, {});
    pictures(root, {"1.png", "2.png", "3.png", "4.png", "5.png"});
    write(root / "sync-state.json", R"({"pendingOperations":[]})");
    write(root / "quarantine" / "q", "set aside");
    // offline_queue.json is not part of the layout, and the first test checks that it stays in the
    // root.
    write(root / "offline_queue.json", "[]");
  }
};

TEST_F(LegacyLayoutTest, MovesTheRootLayoutIntoLocal) {
  old_layout(app());
  ASSERT_EQ(*call("check_legacy_data"), json::Value(true));
  auto moved = call("migrate_legacy_data");
  ASSERT_TRUE(moved) << moved.error();
  json::Value answer = *moved;
  // The timestamp changes from run to run, so it is dropped before the exact comparison.
  answer.if_object()->erase("timestamp");
  EXPECT_EQ(json::write_compact(answer),
            R"({"migrated":true,"boards_count":3,"images_count":5,"destination":"local","boards_skipped_conflicts":0,"files_skipped_conflicts":0})");
  EXPECT_EQ(listed(local() / "boards.json").size(), 3u);
  EXPECT_EQ(names_in(local() / "boards").size(), 3u);
  EXPECT_EQ(names_in(local() / "images").size(), 5u);
  EXPECT_TRUE(fs::exists(local() / "sync-state.json"));
  EXPECT_TRUE(fs::exists(local() / "quarantine" / "q"));
  for (const char* gone : {"boards.json", "boards", "images", "sync-state.json", "quarantine"}) EXPECT_FALSE(fs::exists(app() / gone)) << gone;
  EXPECT_TRUE(fs::exists(app() / "offline_queue.json"));
  // Once the root index is gone the layout is no longer seen, and another migration answers
  // migrated false instead of failing.
  EXPECT_EQ(*call("check_legacy_data"), json::Value(false));
  EXPECT_EQ(call("migrate_legacy_data")->find("migrated")->if_bool() != nullptr, true);
  EXPECT_FALSE(*call("migrate_legacy_data")->find("migrated")->if_bool());
}

// A move that fails part-way leaves the root index in place, so the next
// start finds the layout again and finishes it; across file systems every
// item is copied and checked instead of renamed.
TEST_F(LegacyLayoutTest, InterruptedMoveAcrossDevicesResumesAtTheNextStart) {
  old_layout(app());
  // The link points at nothing, so copying it fails and stops the first, copy-based move.
  fs::create_symlink(root_ / "nowhere", app() / "images" / "0-dangling.png");
  data_folders::testing::fail_renames(EXDEV);

  auto first = data_folders::migrate_legacy_layout();
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().starts_with("Failed to move ")) << first.error();
  EXPECT_TRUE(fs::exists(app() / "boards.json"));
  EXPECT_TRUE(*data_folders::has_legacy_layout());

  // Removing the obstacle is enough: the second run picks up what the first left and finishes it.
  fs::remove(app() / "images" / "0-dangling.png");
  auto second = data_folders::migrate_legacy_layout();
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->migrated);
  EXPECT_EQ(second->boards_count, 3u);
  EXPECT_EQ(names_in(local() / "boards").size(), 3u);
  EXPECT_EQ(names_in(local() / "images"), (std::set<std::string>{"1.png", "2.png", "3.png", "4.png", "5.png"}));
  EXPECT_EQ(read(local() / "images" / "3.png"), "picture 3.png");
  EXPECT_FALSE(fs::exists(app() / "boards.json"));
  EXPECT_FALSE(*data_folders::has_legacy_layout());
}

TEST_F(LegacyLayoutTest, EntriesLocalAlreadyHasStayInTheRoot) {
  old_layout(app());
  write(local() / "images" / "1.png", "the local one");
  write(local() / "sync-state.json", "{}");
  auto moved = data_folders::migrate_legacy_layout();
  ASSERT_TRUE(moved) << moved.error();
  // images_count is still 5 although 1.png stays behind in the root, because local already holds a
  // file of that name.
  EXPECT_EQ(moved->images_count, 5u);
  EXPECT_EQ(read(local() / "images" / "1.png"), "the local one");
  EXPECT_EQ(names_in(app() / "images"), (std::set<std::string>{"1.png"}));
  EXPECT_TRUE(fs::exists(app() / "sync-state.json"));
  EXPECT_EQ(read(local() / "sync-state.json"), "{}");
}

}  // namespace
}  // namespace plixta::testing
