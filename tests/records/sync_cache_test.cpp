/*
 * Tests the per-board sync cache and the prefixed directory walk. The cache tests drive entries
 * through update and read callbacks, whole-board and per-element invalidation, reset and forget,
 * and then hammer it from several threads. The walk test builds a temporary directory of near-miss
 * names and checks that only names starting with the exact prefix come out, with the walk staying
 * finished once exhausted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "sync_cache/board_sync_cache.hpp"
#include "sync_cache/prefixed_dir_iter.hpp"

namespace plixta::sync_cache {
namespace {

// Reports 0 for an id with no entry, since read hands the callback a null pointer then.
std::uint64_t generation(std::string_view id) {
  return board_sync_cache().read(id, [](const DirtySet* d) { return d ? d->generation : 0; });
}

TEST(BoardSyncCache, ForgetDropsOnlyThatBoard) {
  // Forgetting an id that has no entry is a no-op, even before the cache has held anything.
  forget_board_sync_cache("never-seen");  // also fine as the first use
  board_sync_cache().update("b1", [](DirtySet& d) {
    d.generation = 4;
    d.changes = RecordedChanges{{"e1"}, {"e2"}};
  });
  board_sync_cache().update("B1", [](DirtySet& d) { d.generation = 9; });
  forget_board_sync_cache("b1");
  // A second forget of the same id is likewise a no-op.
  forget_board_sync_cache("b1");
  EXPECT_EQ(generation("b1"), 0u);
  EXPECT_TRUE(board_sync_cache().read("b1", [](const DirtySet* d) { return d == nullptr; }));
  EXPECT_EQ(generation("B1"), 9u);  // ids differ by case: other key
  forget_board_sync_cache("B1");
}

TEST(BoardSyncCache, InvalidateRecordAndReset) {
  const std::string id = "invalidate-board";
  invalidate_board_sync_cache(id);  // first call creates the entry
  // A new entry starts untracked (no recorded changes) with generation 1.
  EXPECT_EQ(lookup_dirty_set(id), (DirtySet{std::nullopt, 1}));
  invalidate_board_sync_cache(id);
  EXPECT_EQ(lookup_dirty_set(id), (DirtySet{std::nullopt, 2}));

  // Without tracking a patch only raises the generation.
  invalidate_board_sync_cache_elements(id, {"e1"}, {"e2"});
  EXPECT_EQ(lookup_dirty_set(id), (DirtySet{std::nullopt, 3}));

  // Tracking: ids move between the sets; removal of a changed id wins.
  reset_board_sync_cache(id);
  // Reset turns tracking on with empty sets and leaves the generation at 3.
  EXPECT_EQ(lookup_dirty_set(id), (DirtySet{RecordedChanges{}, 3}));
  invalidate_board_sync_cache_elements(id, {"e1", "e2"}, {"e3"});
  invalidate_board_sync_cache_elements(id, {"e3"}, {"e1"});
  invalidate_board_sync_cache_elements(id, {"e4"}, {"e4"});
  // Trace: after the first patch, changed is {e1,e2} and removed is {e3}. The second moves e3 into
  // changed and e1 into removed, giving {e2,e3} and {e1}. The third names e4 in both, and removal
  // wins, giving {e2,e3} and {e1,e4}. Three patches raise the generation from 3 to 6.
  EXPECT_EQ(lookup_dirty_set(id), (DirtySet{RecordedChanges{{"e2", "e3"}, {"e1", "e4"}}, 6}));

  // A whole-board rewrite drops the recorded changes; any text is a key.
  invalidate_board_sync_cache(id);
  EXPECT_EQ(lookup_dirty_set(id), (DirtySet{std::nullopt, 7}));
  invalidate_board_sync_cache("");
  // The empty string is its own key, and its fresh entry starts at generation 1.
  EXPECT_EQ(lookup_dirty_set("")->generation, 1u);
  forget_board_sync_cache(id);
  forget_board_sync_cache("");
  EXPECT_FALSE(lookup_dirty_set(id));
}

TEST(BoardSyncCache, ConcurrentUpdatesAndForgetsStayConsistent) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        std::string id = "board-" + std::to_string(i % 50);
        // Each of the 4 threads updates every one of the 50 ids 40 times (2000 / 50), so an id can
        // reach at most 4 × 40 = 160. Thread 0's forgets only lower it, which is why the check is
        // an upper bound.
        board_sync_cache().update(id, [](DirtySet& d) { ++d.generation; });
        if (t == 0 && i % 7 == 0) forget_board_sync_cache(id);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < 50; ++i) {
    EXPECT_LE(generation("board-" + std::to_string(i)), 160u);
    forget_board_sync_cache("board-" + std::to_string(i));
  }
}

TEST(PrefixedDirIter, HandsOutMatchingNamesOnly) {
  namespace fs = std::filesystem;
  // The process id in the name keeps concurrent runs from sharing one directory; remove_all clears
  // leftovers from an earlier run.
  fs::path dir = fs::temp_directory_path() / ("plixta-prefix-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // A directory whose name carries the prefix is handed out like a file.
  fs::create_directories(dir / "board-b1.json.corrupt-dir");
  // Near misses: a different case, extra text after the board id, and a missing trailing dash must
  // all be skipped.
  for (const char* name : {"board-b1.json.corrupt-1700000000000000000", "board-b1.json.corrupt-1700000000000000000-2",
                           "board-b1.json.corrupt-1600000000000000000", "board-b1.json.corrupt-", "board-b1.json",
                           "board-b1-x.json.corrupt-1800000000000000000", "BOARD-b1.json.corrupt-1", "board-b1.json.corrupt"}) {
    std::ofstream(dir / name) << "x";
  }
  const std::string prefix = "board-b1.json.corrupt-";
  PrefixedDirIter walk(fs::directory_iterator(dir), prefix);
  std::vector<std::string> names;
  while (auto name = next_dir_entry_with_prefix(walk)) names.push_back(*name);
  EXPECT_TRUE(walk.finished());
  EXPECT_FALSE(next_dir_entry_with_prefix(walk));
  // Directory iteration order is unspecified, so the names are sorted before comparison; a name
  // equal to the prefix itself counts as a match.
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"board-b1.json.corrupt-", "board-b1.json.corrupt-1600000000000000000",
                                             "board-b1.json.corrupt-1700000000000000000",
                                             "board-b1.json.corrupt-1700000000000000000-2", "board-b1.json.corrupt-dir"};
  EXPECT_EQ(names, expected);

  const std::string none = "nothing-";
  PrefixedDirIter empty(fs::directory_iterator(dir), none);
  // A walk with no match returns nothing on the first call and keeps doing so.
  EXPECT_FALSE(empty.next());
  EXPECT_FALSE(empty.next());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plixta::sync_cache
