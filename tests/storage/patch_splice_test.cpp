// Patch saves splice the texts of unchanged elements: the file must stay
// byte for byte what a full write of the same board gives.
#include <fmt/format.h>

#include "records/board.hpp"
#include "storage_fixture.hpp"

namespace plixta::testing {
namespace {

std::string note(std::string_view id, std::string_view title, bool synced = true) {
  return fmt::format(
      R"({{"type":"note","id":"{}","x":0.1,"y":-12.5,"width":100,"height":80,"rotation":1e-7,"zIndex":3,"title":"{}","content":"a \"quoted\"\nline \u00dcn\u00ef \u2713","syncVersion":2,"synced":{}}})",
      id, title, synced);
}
std::string header() {
  return R"({"id":"b1","name":"Board","createdAt":"2026-01-01T00:00:00+00:00","updatedAt":"2026-01-01T00:00:00+00:00","syncVersion":4,"synced":true})";
}

struct Expected {
  std::string id;
  std::string title;
  bool synced;
};

using PatchSpliceTest = StorageFixture;

TEST_F(PatchSpliceTest, PatchSavedFileEqualsAFullWriteOfTheSameBoard) {
  // The base holds `a` twice: a patch of `a` replaces the first and marks both.
  write(board_path("b1"), R"({"board":)" + header() + R"(,"elements":[)" + note("a", "A") + "," + note("b", "B") +
                              "," + note("a", "A2") + "," + note("c", "C") + R"(],"viewport":{"zoom":1.5,"panX":-3,"panY":0.25}})");
  ASSERT_TRUE(call("get_board", R"({"boardId":"b1"})"));

  struct Step {
    std::string changed;
    std::string removed;
    std::vector<Expected> after;
  };
  const Step steps[] = {
      // From the cache of get_board (no texts known yet).
      {note("b", "B1"), "", {{"a", "A", true}, {"b", "B1", false}, {"a", "A2", true}, {"c", "C", true}}},
      // From the texts of the previous write.
      {note("a", "A1"), "", {{"a", "A1", false}, {"b", "B1", false}, {"a", "A2", false}, {"c", "C", true}}},
      {note("d", "D") + "," + note("e", "E") + "," + note("d", "D1"), R"("c","e","nothing")",
       {{"a", "A1", false}, {"b", "B1", false}, {"a", "A2", false}, {"d", "D1", false}}},
      {"", "", {{"a", "A1", false}, {"b", "B1", false}, {"a", "A2", false}, {"d", "D1", false}}},
      {note("b", R"(B \"2\")"), R"("a")", {{"b", R"(B "2")", false}, {"d", "D1", false}}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    auto saved = call("save_elements_patch",
                      fmt::format(R"({{"board":{},"changed":[{}],"removedIds":[{}],"viewport":{{"zoom":2,"panX":1,"panY":-1}}}})",
                                  header(), step.changed, step.removed));
    ASSERT_TRUE(saved) << "step " << i << ": " << saved.error();
    ASSERT_EQ(*saved, json::Value(true));

    std::string file = read(board_path("b1"));
    auto data = records::read_board_data(file);
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(file, records::write_board_data_json(*data)) << "step " << i;
    std::vector<Expected> found;
    for (const auto& e : data->elements)
      found.push_back({e.id, e.as<records::NoteFields>()->title, e.synced});
    ASSERT_EQ(found.size(), step.after.size()) << "step " << i;
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].id, step.after[k].id) << "step " << i << " element " << k;
      EXPECT_EQ(found[k].title, step.after[k].title) << "step " << i << " element " << k;
      EXPECT_EQ(found[k].synced, step.after[k].synced) << "step " << i << " element " << k;
    }
  }

  // A whole save in between drops the kept texts; the next patch still writes the same bytes.
  ASSERT_TRUE(call("save_board", fmt::format(R"({{"boardData":{{"board":{},"elements":[{},{}]}}}})", header(),
                                             note("x", "X"), note("y", "Y"))));
  ASSERT_TRUE(call("save_elements_patch",
                   fmt::format(R"({{"board":{},"changed":[{}],"removedIds":[],"viewport":null}})", header(), note("y", "Y1"))));
  std::string file = read(board_path("b1"));
  auto data = records::read_board_data(file);
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(file, records::write_board_data_json(*data));
  ASSERT_EQ(data->elements.size(), 2u);
  EXPECT_EQ(data->elements[1].as<records::NoteFields>()->title, "Y1");
  EXPECT_FALSE(data->viewport);
}

}  // namespace
}  // namespace plixta::testing
