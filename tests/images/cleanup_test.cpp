/*
 * Tests orphan-image clean-up on a DataFolder fixture. Image files that no listed board refers to,
 * and that are old enough compared with the start timestamp, move to a quarantine folder, and
 * files that have stayed there past the expiry period are deleted. References come from the boards
 * named in boards.json and from up to five set-aside .corrupt copies per board, which are searched
 * as text. A board that cannot be read aborts the run before anything moves; two runs at once do
 * not both quarantine a file; the command refuses a non-integer timestamp.
 */
#include "images/cleanup.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "images/support/data_folder.hpp"

namespace plixta::images {
namespace {

using testing::DataFolder;
using Cleanup = DataFolder;

// Ages are given in seconds.
constexpr std::int64_t kDay = 24 * 60 * 60;

TEST_F(Cleanup, MovesOnlyOldUnreferencedImagesAndKeepsReferencedOnes) {
  // "sub/deep.png" protects deep.png, so only the final name counts; the reference to conv.jpg
  // protects conv.webp, so a reference also covers its WebP sibling; a link's previewImageSrc
  // counts as a reference.
  write_boards({{"b1", image_element("e1", "keep.png", "keep_thumb.webp") + "," +
                           image_element("e2", "sub/deep.png") + "," +
                           image_element("e3", "conv.jpg") + "," +
                           R"({"type":"link","id":"l1","x":0,"y":0,"width":1,"height":1,"rotation":0,"zIndex":1,"url":"https://x","previewImageSrc":"prev.webp"})"}});
  // A set-aside copy that is not valid JSON still protects x1.webp, so these copies are searched
  // as text rather than parsed.
  write(local() / "boards" / "board-gone.json.corrupt-100", R"({"elements":[{"src":"images/x1.webp" broken)");
  // A board file that boards.json does not list is not read, so unlisted.png is quarantined.
  write(local() / "boards" / "board-unlisted.json", R"({"board":{},"elements":[{"type":"image","src":"unlisted.png"}]})");
  const char* files[] = {"keep.png", "keep_thumb.webp", "deep.png", "conv.webp", "prev.webp", "x1.webp",
                         "orphan.png", "orphan_thumb.webp", "unlisted.png", "ancient.jpg", "recent.png",
                         "edge59.png", "edge60.png", "edge61.png", "notes.txt", "Photo.PNG"};
  // Every file is 10 bytes, so moving five of them gives bytes_freed = 5 × 10 = 50.
  for (const char* f : files) {
    write(images() / f, std::string(10, 'x'));
    age(images() / f, 2 * kDay);
  }
  age(images() / "ancient.jpg", 40 * kDay);
  age(images() / "recent.png", 0);
  // start is taken before the edge files are aged, so they are at most 59, 60 and 61 seconds older
  // than start; only edge61 moves, so a file must be more than 60 seconds old to count. notes.txt
  // and Photo.PNG are not valid image names and stay.
  const std::int64_t start = now();
  age(images() / "edge59.png", 59);
  age(images() / "edge60.png", 60);
  age(images() / "edge61.png", 61);
  // Already in quarantine: one due to expire, one not yet.
  write(local() / "quarantine" / "expired.png", "q");
  // Quarantine expiry lies between 29 and 31 days.
  age(local() / "quarantine" / "expired.png", 31 * kDay);
  write(local() / "quarantine" / "young.png", "q");
  age(local() / "quarantine" / "young.png", 29 * kDay);

  auto result = cleanup_orphan_images({local(), local() / "boards", images()}, static_cast<std::uint64_t>(start));
  ASSERT_TRUE(result.has_value()) << result.error();
  std::vector<std::string> moved = result->quarantined_files;
  // Sorted because the order of quarantined_files is not pinned.
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (std::vector<std::string>{"ancient.jpg", "edge61.png", "orphan.png", "orphan_thumb.webp",
                                             "unlisted.png"}));
  EXPECT_EQ(result->quarantined_count, 5u);
  EXPECT_EQ(result->bytes_freed, 50u);
  // Only the file that had spent 31 days in quarantine expires; the ancient
  // orphan just moved starts its 30 days now.
  EXPECT_EQ(result->expired_deleted, 1u);
  EXPECT_FALSE(std::filesystem::exists(local() / "quarantine" / "expired.png"));
  EXPECT_TRUE(std::filesystem::exists(local() / "quarantine" / "young.png"));
  EXPECT_TRUE(std::filesystem::exists(local() / "quarantine" / "ancient.jpg"));
  for (const char* kept : {"keep.png", "keep_thumb.webp", "deep.png", "conv.webp", "prev.webp", "x1.webp",
                           "recent.png", "edge59.png", "edge60.png", "notes.txt", "Photo.PNG"}) {
    EXPECT_TRUE(std::filesystem::exists(images() / kept)) << kept;
  }
  // The JSON form starts with quarantined_count.
  EXPECT_EQ(json::write_compact(to_json(*result)).substr(0, 22), R"({"quarantined_count":5)");
}

TEST_F(Cleanup, UnreadableBoardsRefuseTheRunBeforeAnythingMoves) {
  write(images() / "orphan.png", "x");
  age(images() / "orphan.png", 2 * kDay);
  const CleanupFolders folders{local(), local() / "boards", images()};
  const std::uint64_t start = static_cast<std::uint64_t>(now());
  struct Case {
    std::string index;
    std::string board;  // empty: no board file
    std::string error;
  };
  const std::string header = board_header("b1");
  // One case for each failure: an index that does not parse, a listed board with no file, a board
  // file that is not JSON, and elements that are not an array. Only the prefix is checked, because
  // the rest of the message varies.
  const Case cases[] = {
      {"{", "", "Cleanup aborted: failed to parse boards.json: "},
      {R"({"version":"0.5.0","boards":[)" + header + "]}", "", "Cleanup aborted: failed to read board b1: "},
      {R"({"version":"0.5.0","boards":[)" + header + "]}", "not json", "Cleanup aborted: failed to parse board b1: "},
      {R"({"version":"0.5.0","boards":[)" + header + "]}", R"({"elements":{}})", "Cleanup aborted: board b1 has no elements array"},
  };
  for (const Case& c : cases) {
    write(local() / "boards.json", c.index);
    // Removed each time so a board file from the previous case cannot carry over.
    std::filesystem::remove(local() / "boards" / "board-b1.json");
    if (!c.board.empty()) write(local() / "boards" / "board-b1.json", c.board);
    auto result = cleanup_orphan_images(folders, start);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    // orphan.png is still in place after every aborted run.
    EXPECT_TRUE(std::filesystem::exists(images() / "orphan.png"));
  }
}

TEST_F(Cleanup, ScansOnlyTheNewestFiveSetAsideFilesPerBoard) {
  write_boards({});
  for (int i = 1; i <= 7; ++i) {
    // Seven copies with suffixes 101 to 107, each holding only a bare file name, which still
    // counts as a reference; img3 to img7 in the five highest-numbered copies count, while img1
    // and img2 do not.
    write(local() / "boards" / ("board-b1.json.corrupt-" + std::to_string(100 + i)), "img" + std::to_string(i) + ".png");
  }
  auto refs = scan_image_references(local(), local() / "boards");
  ASSERT_TRUE(refs.has_value()) << refs.error();
  EXPECT_FALSE(refs->contains("img1.png"));
  EXPECT_FALSE(refs->contains("img2.png"));
  for (int i = 3; i <= 7; ++i) EXPECT_TRUE(refs->contains("img" + std::to_string(i) + ".png")) << i;
}

TEST_F(Cleanup, ConcurrentRunsTakeTurns) {
  write(images() / "o1.png", "x");
  age(images() / "o1.png", 2 * kDay);
  const CleanupFolders folders{local(), local() / "boards", images()};
  const auto start = static_cast<std::uint64_t>(now());
  // Both start as failures so the assertion also fails if a thread never assigns its result.
  Result<CleanupResult> a = fail(""), b = fail("");
  std::thread t1([&] { a = cleanup_orphan_images(folders, start); });
  std::thread t2([&] { b = cleanup_orphan_images(folders, start); });
  t1.join();
  t2.join();
  ASSERT_TRUE(a && b);
  // Exactly one of the two runs moves o1.png.
  EXPECT_EQ(a->quarantined_count + b->quarantined_count, 1u);
}

TEST_F(Cleanup, CommandRefusesAFractionalTimestamp) {
  // 1.5 fails argument parsing, and a missing gcStartTimestamp is also an error.
  EXPECT_TRUE(answer_json(call_json("cleanup_orphan_images", R"({"gcStartTimestamp":1.5})")).starts_with("error: invalid args"));
  EXPECT_TRUE(answer_json(call_json("cleanup_orphan_images", "{}")).starts_with("error: "));
  // At timestamp 30 no file is more than 60 seconds older than the start, so the result is empty,
  // and its full JSON shape is pinned.
  EXPECT_EQ(answer_json(call_json("cleanup_orphan_images", R"({"gcStartTimestamp":30})")),
            R"({"quarantined_count":0,"quarantined_files":[],"bytes_freed":0,"expired_deleted":0})");
}

}  // namespace
}  // namespace plixta::images
