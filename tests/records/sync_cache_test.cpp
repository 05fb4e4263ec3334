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

std::uint64_t generation(std::string_view id) {
  return board_sync_cache().read(id, [](const DirtySet* d) { return d ? d->generation : 0; });
}

TEST(BoardSyncCache, ForgetDropsOnlyThatBoard) {
  forget_board_sync_cache("never-seen");  // also fine as the first use
  board_sync_cache().update("b1", [](DirtySet& d) {
    d.generation = 4;
    d.changes = RecordedChanges{{"e1"}, {"e2"}};
  });
  board_sync_cache().update("B1", [](DirtySet& d) { d.generation = 9; });
  forget_board_sync_cache("b1");
  forget_board_sync_cache("b1");
  EXPECT_EQ(generation("b1"), 0u);
  EXPECT_TRUE(board_sync_cache().read("b1", [](const DirtySet* d) { return d == nullptr; }));
  EXPECT_EQ(generation("B1"), 9u);  // ids differ by case: other key
  forget_board_sync_cache("B1");
}

TEST(BoardSyncCache, ConcurrentUpdatesAndForgetsStayConsistent) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        std::string id = "board-" + std::to_string(i % 50);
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
  fs::path dir = fs::temp_directory_path() / ("plixta-prefix-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "board-b1.json.corrupt-dir");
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
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"board-b1.json.corrupt-", "board-b1.json.corrupt-1600000000000000000",
                                             "board-b1.json.corrupt-1700000000000000000",
                                             "board-b1.json.corrupt-1700000000000000000-2", "board-b1.json.corrupt-dir"};
  EXPECT_EQ(names, expected);

  const std::string none = "nothing-";
  PrefixedDirIter empty(fs::directory_iterator(dir), none);
  EXPECT_FALSE(empty.next());
  EXPECT_FALSE(empty.next());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plixta::sync_cache
