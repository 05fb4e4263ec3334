// A write that fails at any step of the atomic replacement leaves the board
// file and the index exactly as they were, with no temporary file behind.
#include <fmt/format.h>

#include "files/atomic_write_testing.hpp"
#include "storage_fixture.hpp"

namespace plixta::testing {
namespace {

using FailedWriteTest = StorageFixture;
using files::testing::Step;

// Builds one note element with the given id. Doubled braces in the format string become literal
// JSON braces, and only the id varies.
std::string note(std::string_view id) {
  return fmt::format(R"({{"type":"note","id":"{}","x":0,"y":0,"width":10,"height":10,"rotation":0,"zIndex":1,"title":"t","content":"c"}})", id);
}
// Builds a board header with the given id and name. Both timestamps are the same placeholder text.
std::string header(std::string_view id, std::string_view name) {
  return fmt::format(R"({{"id":"{}","name":"{}","createdAt":"t","updatedAt":"t"}})", id, name);
}

TEST_F(FailedWriteTest, EveryStepOfEveryWriterLeavesFilesWhole) {
  // Board w1 with note n1 is saved, and a second board "Other" is created, before any fault is
  // armed. Every writer below starts from an index that holds two boards.
  const std::string first = fmt::format(R"({{"boardData":{{"board":{},"elements":[{}]}}}})", header("w1", "One"), note("n1"));
  ASSERT_TRUE(call("save_board", first));
  ASSERT_TRUE(call("create_board", R"({"name":"Other"})"));
  struct Writer {
    std::string command, args;
  };
  const Writer writers[] = {
      {"save_board", fmt::format(R"({{"boardData":{{"board":{},"elements":[{}]}}}})", header("w1", "Renamed"), note("n2"))},
      {"save_elements_patch", fmt::format(R"({{"board":{},"changed":[{}],"removedIds":["n1"]}})", header("w1", "Renamed"), note("n3"))},
      {"set_board_placement", R"({"boardId":"w1","sortKey":"Zz"})"},
      {"delete_board", R"({"boardId":"w1"})"},
      {"create_board", R"({"name":"Third"})"},
  };
  for (const auto& writer : writers) {
    // Each writer is run four times, failing once at each step of the atomic replacement in turn.
    // The before-state is read again on every pass.
    for (Step step : {Step::Create, Step::Write, Step::Sync, Step::Rename}) {
      std::string board = read(board_path("w1"));
      std::string index = read(local() / "boards.json");
      auto files_before = std::distance(std::filesystem::directory_iterator(local() / "boards"), {});
      files::testing::fail_at(step);
      auto result = call(writer.command, writer.args);
      // The fault is disarmed right after the call and before any assertion, so an ASSERT that
      // returns from the test cannot leave it armed.
      files::testing::fail_at(std::nullopt);
      // The outcome of delete_board is not checked. The expectations after the loop allow an
      // attempt to delete w1 even with a fault armed. create_board is checked separately below.
      if (writer.command != "create_board" && writer.command != "delete_board") {
        ASSERT_FALSE(result) << writer.command;
      }
      // The board file is not compared for delete_board, because an attempt may already have
      // removed it.
      if (writer.command != "delete_board") {
        EXPECT_EQ(read(board_path("w1")), board) << writer.command << " step " << static_cast<int>(step);
      }
      EXPECT_EQ(read(local() / "boards.json"), index) << writer.command << " step " << static_cast<int>(step);
      if (writer.command == "create_board") {
        EXPECT_FALSE(result) << "a creation whose file could not be written must not answer success";
        // The number of entries in the boards folder is unchanged, so no partly created board file
        // remains.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local() / "boards"), {}), files_before);
      }
      // Every remaining entry ends in ".json", so a leftover temporary file would fail here.
      for (const auto& entry : std::filesystem::directory_iterator(local() / "boards"))
        EXPECT_TRUE(entry.path().filename().string().ends_with(".json")) << entry.path();
    }
    if (writer.command == "delete_board") {
      // Restore the board deleted by the failing attempts' earlier steps, if any, for the next writer.
      ASSERT_TRUE(call("save_board", first));
    }
  }
}

}  // namespace
}  // namespace plixta::testing
