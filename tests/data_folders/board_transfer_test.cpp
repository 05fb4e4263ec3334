#include "data_folders/board_transfer.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "folders_fixture.hpp"

namespace plixta::testing {
namespace {

namespace fs = std::filesystem;
using TransferTest = FoldersFixture;

// One source that holds every kind of entry a transfer meets, into a
// destination that already has a board and a picture of its own.
TEST_F(TransferTest, MovesTheUsersBoardsWithTheirPicturesAndLeavesTheRest) {
  const fs::path from = local(), to = user("u1");
  write(from / "boards.json", R"({"version":"0.5.0","cloudMetadataBaselines":{"b1":{"name":"x"}},"boards":[
    {"id":"b1","name":"mine","extra":[1]},
    {"id":"b2","userId":"other"},
    {"id":"b3","userId":null},
    7,
    {"id":"c1"},
    {"id":"b6","userId":"u1"}]})");
  board_file(from, "b1", {"a.png", "shared.png"});
  board_file(from, "b2", {"shared.png", "theirs.png"});
  board_file(from, "b3", {"clash.png"});
  board_file(from, "c1", {"c.png"});
  pictures(from, {"a.png", "a.png_thumb", "shared.png", "theirs.png", "clash.png", "unused.png", "c.png"});
  write(to / "boards.json", R"({"boards":[{"id":"c1","userId":"u1"}],"version":"0.5.0"})");
  pictures(to, {"clash.png"});

  auto outcome = data_folders::transfer_boards_between_folders(from, to, "u1");
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->boards_moved, 3u);  // b1, b3, b6 (whose file is missing)
  EXPECT_EQ(outcome->boards_left_behind, 3u);
  EXPECT_EQ(outcome->boards_skipped_conflicts, 1u);  // c1
  EXPECT_EQ(outcome->images_moved, 2u);   // a.png, a.png_thumb
  EXPECT_EQ(outcome->images_copied, 1u);  // shared.png: b2 still uses it
  EXPECT_EQ(outcome->files_skipped_conflicts, 1u);  // clash.png

  EXPECT_EQ(listed(to / "boards.json"), (std::vector<std::string>{"c1", "b1", "b3", "b6"}));
  EXPECT_EQ(listed(from / "boards.json"), (std::vector<std::string>{"b2", "?", "c1"}));
  // Every moved entry names its owner; members the index does not define survive, in name order.
  EXPECT_EQ(json::write_compact(read_json(to / "boards.json").find("boards")->if_array()->at(1)),
            R"({"extra":[1],"id":"b1","name":"mine","userId":"u1"})");
  EXPECT_NE(read(from / "boards.json").find("cloudMetadataBaselines"), std::string::npos);
  EXPECT_TRUE(read(to / "boards.json").find("\"boards\"") < read(to / "boards.json").find("\"version\""));

  EXPECT_EQ(names_in(to / "boards"), (std::set<std::string>{"board-b1.json", "board-b3.json"}));
  EXPECT_EQ(names_in(from / "boards"), (std::set<std::string>{"board-b2.json", "board-c1.json"}));
  EXPECT_EQ(names_in(to / "images"), (std::set<std::string>{"a.png", "a.png_thumb", "shared.png", "clash.png"}));
  EXPECT_EQ(names_in(from / "images"), (std::set<std::string>{"shared.png", "theirs.png", "clash.png", "unused.png", "c.png"}));
  EXPECT_EQ(read(to / "images" / "clash.png"), "picture clash.png");  // the destination's own file won
}

// A board whose pictures cannot be told, or a staying board that cannot be
// scanned, must not lose a picture: the first stays, and for the second every
// picture that travels is copied.
TEST_F(TransferTest, UnscannableBoardFilesNeverStrandAPicture) {
  const fs::path from = local(), to = user("u1");
  write(from / "boards.json", R"({"boards":[{"id":"b1"},{"id":"broken"},{"id":"../x"}]})");
  board_file(from, "b1", {"a.png"});
  write(from / "boards" / "board-broken.json", "{not json");
  pictures(from, {"a.png", "b.png"});

  auto outcome = data_folders::transfer_boards_between_folders(from, to, "u1");
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(listed(to / "boards.json"), (std::vector<std::string>{"b1"}));
  EXPECT_EQ(listed(from / "boards.json"), (std::vector<std::string>{"broken", "../x"}));
  EXPECT_TRUE(fs::exists(from / "boards" / "board-broken.json"));
  EXPECT_EQ(outcome->images_moved, 0u);
  EXPECT_EQ(outcome->images_copied, 1u);
  EXPECT_EQ(names_in(from / "images"), (std::set<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(names_in(to / "images"), (std::set<std::string>{"a.png"}));
}

// A transfer that fails late puts everything back: each board is then listed
// by exactly one index, with its file and pictures beside it.
TEST_F(TransferTest, FailedTransferIsUndoneWhole) {
  const fs::path from = local(), to = user("u1");
  const std::string index = R"({"boards":[{"id":"b1"},{"id":"b2","userId":"other"}]})";
  write(from / "boards.json", index);
  board_file(from, "b1", {"a.png", "both.png"});
  board_file(from, "b2", {"both.png"});
  pictures(from, {"a.png", "a.png_thumb", "both.png"});
  const auto source_before = tree_of(from);

  files::testing::fail_at(files::testing::Step::Rename);
  auto outcome = data_folders::transfer_boards_between_folders(from, to, "u1");
  files::testing::fail_at(std::nullopt);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Failed to rename temp file: ")) << outcome.error();
  EXPECT_EQ(tree_of(from), source_before);
  EXPECT_FALSE(fs::exists(to / "boards.json"));
  EXPECT_TRUE(names_in(to / "boards").empty());
  EXPECT_TRUE(names_in(to / "images").empty());

  ASSERT_TRUE(data_folders::transfer_boards_between_folders(from, to, "u1"));  // and works once the cause is gone
  EXPECT_EQ(listed(to / "boards.json"), (std::vector<std::string>{"b1"}));
}

TEST_F(TransferTest, NothingToMoveWritesNothing) {
  const fs::path from = local(), to = user("u1");
  auto none = data_folders::transfer_boards_between_folders(from, to, "u1");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->boards_moved + none->boards_left_behind, 0u);

  write(from / "boards.json", R"({"boards":[{"id":"b1","userId":"other"}]})");
  auto others = data_folders::transfer_boards_between_folders(from, to, "u1");
  ASSERT_TRUE(others);
  EXPECT_EQ(others->boards_left_behind, 1u);
  EXPECT_FALSE(fs::exists(to / "boards.json"));

  write(from / "boards.json", R"({"boards":{}})");
  EXPECT_EQ(data_folders::transfer_boards_between_folders(from, to, "u1").error(), "Source boards.json missing boards array");
  EXPECT_EQ(data_folders::transfer_boards_between_folders(from, to, "../u").error(), "User ID contains invalid characters");

  write(from / "boards.json", R"({"boards":[{"id":"b1"}]})");
  ASSERT_TRUE(data_folders::transfer_boards_between_folders(from, to, "u1"));
  EXPECT_EQ(*read_json(to / "boards.json").find("version")->if_string(), "0.2.0");
}

// Across file systems a rename fails with EXDEV: the move copies, checks the
// copy and only then removes the source, leaving no temporary file.
TEST_F(TransferTest, RenameAcrossDevicesFallsBackToCopy) {
  const fs::path from = local(), to = user("u1");
  write(from / "boards.json", R"({"version":"0.5.0","boards":[{"id":"b1"}]})");
  board_file(from, "b1", {"a.png"});
  pictures(from, {"a.png"});
  data_folders::testing::fail_renames(EXDEV);
  auto outcome = data_folders::transfer_boards_between_folders(from, to, "u1");
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->images_moved, 1u);
  EXPECT_EQ(names_in(to / "boards"), (std::set<std::string>{"board-b1.json"}));
  EXPECT_EQ(names_in(to / "images"), (std::set<std::string>{"a.png"}));
  EXPECT_EQ(read(to / "images" / "a.png"), "picture a.png");
  EXPECT_TRUE(names_in(from / "images").empty());
  EXPECT_TRUE(names_in(from / "boards").empty());
}

}  // namespace
}  // namespace plixta::testing
