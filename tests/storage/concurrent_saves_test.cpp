// Writers of one board at the same time, through the dispatcher as the page
// calls them: every acknowledged change must be in the file afterwards.
#include <fmt/format.h>

#include <set>
#include <thread>
#include <vector>

#include "records/board.hpp"
#include "storage_fixture.hpp"

namespace plixta::testing {
namespace {

using ConcurrentSaves = StorageFixture;

// Every patch sends this same header at syncVersion 1, however many saves have already run.
std::string header() {
  return R"({"id":"b1","name":"Board","createdAt":"2026-01-01T00:00:00+00:00","updatedAt":"2026-01-01T00:00:00+00:00","syncVersion":1,"synced":false})";
}

std::string note(std::string_view id) {
  return fmt::format(
      R"({{"type":"note","id":"{}","x":0,"y":0,"width":100,"height":80,"rotation":0,"zIndex":1,"title":"","content":"","syncVersion":1,"synced":false}})",
      id);
}

TEST_F(ConcurrentSaves, PatchesOfOneBoardAtOnceLoseNoAcknowledgedChange) {
  ASSERT_TRUE(call("save_board", fmt::format(R"({{"boardData":{{"board":{},"elements":[]}}}})", header())));
  constexpr int kWriters = 8;
  constexpr int kPatchesEach = 12;
  // Each writer owns one slot in acknowledged and failures, so no two threads write the same
  // element.
  std::vector<std::vector<std::string>> acknowledged(kWriters);
  std::vector<std::string> failures(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPatchesEach; ++i) {
        const std::string id = fmt::format("w{}-n{}", w, i);
        auto saved = call("save_elements_patch",
                          fmt::format(R"({{"board":{},"changed":[{}],"removedIds":[]}})", header(), note(id)));
        // The first error ends that writer; the check below needs every slot to stay empty.
        if (!saved) {
          failures[w] = saved.error();
          return;
        }
        // Only answers of true count as acknowledged; a false answer would leave the id out.
        if (*saved == json::Value(true)) acknowledged[w].push_back(id);
      }
    });
  }
  for (auto& t : writers) t.join();
  for (const auto& f : failures) ASSERT_EQ(f, "");

  auto data = records::read_board_data(read(board_path("b1")));
  ASSERT_TRUE(data) << data.error();
  std::set<std::string> stored;
  for (const auto& e : data->elements) stored.insert(e.id);
  std::size_t total = 0;
  for (const auto& ids : acknowledged) {
    total += ids.size();
    for (const auto& id : ids) EXPECT_TRUE(stored.contains(id)) << id << " was acknowledged but is not in the file";
  }
  // All 96 patches, 8 writers × 12, must be acknowledged, so none of them may be judged stale.
  EXPECT_EQ(total, std::size_t{kWriters * kPatchesEach}) << "every patch carries the current version";
  // As many stored elements as acknowledged ids, so the file holds nothing extra and no id twice.
  EXPECT_EQ(data->elements.size(), total);
}

}  // namespace
}  // namespace plixta::testing
