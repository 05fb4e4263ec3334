/*
 * Tests purge_boards, which removes board files and the images referenced only by those boards,
 * then drops queued and pending sync operations for them. Helpers write a board JSON with one
 * image element per source, and an offline queue with one update_board operation per board id. The
 * first test checks the report's counts, which files survive, and how the two operation lists are
 * rewritten. The second checks that a survivor whose file cannot be found protects every image,
 * that an unreadable queue is left byte for byte, and that unsafe ids are skipped.
 */
#include "board_purge/purge.hpp"

#include <fmt/format.h>

#include "cloud/offline_queue/offline_queue.hpp"
#include "storage/storage_fixture.hpp"

namespace plixta::testing {
namespace {

namespace fs = std::filesystem;
using PurgeTest = StorageFixture;

// Element ids run i0, i1 and so on, with a comma before every element except the first.
std::string board_with_images(std::string_view id, std::vector<std::string> srcs) {
  std::string elements;
  for (std::size_t i = 0; i < srcs.size(); ++i)
    elements += fmt::format(R"({}{{"type":"image","id":"i{}","src":"{}"}})", i ? "," : "", i, srcs[i]);
  return fmt::format(R"({{"board":{{"id":"{}"}},"elements":[{}]}})", id, elements);
}

std::string queue_with(std::vector<std::string> boards) {
  std::string ops;
  for (std::size_t i = 0; i < boards.size(); ++i)
    ops += fmt::format(R"({}{{"id":"o{}","operationType":"update_board","boardId":"{}","data":null,"createdAt":"t"}})",
                       i ? "," : "", i, boards[i]);
  return fmt::format(R"({{"version":"1.0.0","operations":[{}],"lastModified":"t"}})", ops);
}

TEST_F(PurgeTest, DeletesOnlyWhatNoSurvivorUses) {
  fs::path folder = local();
  // Images are matched by file name: x/y/shared.png in the survivor protects images/shared.png,
  // and u/b/cloud.webp refers to images/cloud.webp.
  write(folder / "boards" / "board-gone.json", board_with_images("gone", {"only.png", "shared.png", "u/b/cloud.webp"}));
  write(folder / "boards" / "board-stays.json", board_with_images("stays", {"x/y/shared.png"}));
  for (auto name : {"only.png", "shared.png", "cloud.webp", "unrelated.png"}) write(folder / "images" / name, "img");
  // gone is queued twice, so the drop count of 2 shows that each of its operations counts.
  write(folder / "offline_queue.json", queue_with({"gone", "stays", "gone"}));
  write(folder / "sync-state.json", R"({"deviceId":"d","extra":1,"pendingOperations":[
      {"operationType":"delete","targetType":"board","targetId":"cloud-gone","queuedAt":"t"},
      {"operationType":"update","targetType":"element","targetId":"gone","queuedAt":"t"},
      {"operationType":"update","targetType":"element","targetId":"e","queuedAt":"t","boardId":"gone"},
      {"operationType":"update","targetType":"board","targetId":"stays","queuedAt":"t"},
      7]})");

  // "../evil" is skipped and counted as unsafe. The last argument lists cloud ids whose pending
  // board operations are dropped.
  auto report = board_purge::purge_boards(folder, {"gone", "../evil"}, {"stays"}, {"cloud-gone"});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->unsafe_ids_skipped, 1u);
  EXPECT_EQ(report->images_deleted, 2u);
  EXPECT_EQ(report->queued_ops_dropped, 2u);
  // The two dropped operations are the delete targeting cloud-gone and the element update whose
  // boardId is gone.
  EXPECT_EQ(report->pending_ops_dropped, 2u);
  EXPECT_FALSE(report->sweep_incomplete);
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-gone.json"));
  EXPECT_TRUE(fs::exists(folder / "images" / "shared.png"));
  EXPECT_TRUE(fs::exists(folder / "images" / "unrelated.png"));
  EXPECT_FALSE(fs::exists(folder / "images" / "only.png"));
  EXPECT_FALSE(fs::exists(folder / "images" / "cloud.webp"));

  auto state = *json::parse(read(folder / "sync-state.json"));
  // The three that remain are the element op keyed only by targetId gone, the update for stays,
  // and the bare 7.
  EXPECT_EQ(state.find("pendingOperations")->if_array()->size(), 3u);  // element op keyed only by targetId stays, 7 stays
  // Fields purge does not know, such as extra, survive the rewrite.
  EXPECT_TRUE(state.find("extra"));
  auto queue = cloud::offline_queue::read_offline_queue(read(folder / "offline_queue.json"));
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->operations.size(), 1u);
  EXPECT_EQ(queue->operations[0].board_id, "stays");
  // The rewritten queue gets a new lastModified value.
  EXPECT_NE(queue->last_modified, "t");
}

TEST_F(PurgeTest, FailsSafeWhenTheViewIsIncomplete) {
  fs::path folder = local();
  write(folder / "boards" / "board-gone.json", board_with_images("gone", {"only.png"}));
  write(folder / "images" / "only.png", "img");
  // Unlike the queue_with output, this queue has no version field and carries a status field. The
  // test treats it as unreadable.
  std::string bad_queue = R"({"operations":[{"id":"o","operationType":"update_board","boardId":"gone","data":null,"createdAt":"t","status":"Pending"}],"lastModified":"t"})";
  write(folder / "offline_queue.json", bad_queue);

  // A survivor whose file is missing: nothing in images/ may go.
  auto report = board_purge::purge_boards(folder, {"gone"}, {"missing"}, {});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->images_deleted, 0u);
  EXPECT_TRUE(fs::exists(folder / "images" / "only.png"));
  EXPECT_FALSE(report->sweep_incomplete);  // an unreadable queue is left alone, not a failure
  EXPECT_EQ(read(folder / "offline_queue.json"), bad_queue);

  // An id containing a slash and an empty id are both skipped as unsafe.
  auto none = board_purge::purge_boards(folder, {"a/b", ""}, {}, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->unsafe_ids_skipped, 2u);
}

}  // namespace
}  // namespace plixta::testing
