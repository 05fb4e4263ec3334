/*
 * Tests `atomic_write`, which puts the content in a per-call temp file beside the target and then
 * renames it over the target, returning a stamp of the result. The tests also cover the temp
 * naming by `temp_path_for`, injected failures at each step through `testing::fail_at`, and the
 * start-up sweep that removes temp files of ended processes. The fixture makes a fresh folder for
 * each process. TearDown clears any injected fault and gives the owner full rights back before
 * deleting the folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/atomic_write.hpp"
#include "files/atomic_write_testing.hpp"
#include "files/stale_temp_files.hpp"

namespace plixta::files {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary, so NUL and 0xff bytes survive the comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted so that comparisons do not depend on directory iteration order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class AtomicWrite : public ::testing::Test {
 protected:
  // The pid in the name keeps parallel test processes apart, and `remove_all` clears anything left
  // by an earlier run with the same pid.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("plixta-atomic-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // The read-only test removes owner write permission, and `remove_all` could not delete entries
  // inside the folder until it is given back.
  void TearDown() override {
    testing::fail_at(std::nullopt);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(AtomicWrite, CreatesAndReplacesWithExactBytes) {
  const fs::path target = folder_ / "boards.json";
  const std::string binary("a\0b\xff\n", 5);
  // The cases are small JSON, 1 MiB of 'x', bytes with NUL and 0xff, and empty. Even the empty
  // write yields a stamp, with size 0.
  for (const std::string& content : {std::string("{\"v\":1}"), std::string(1 << 20, 'x'), binary, std::string()}) {
    const auto stamp = atomic_write(target, content);
    ASSERT_TRUE(stamp.has_value()) << stamp.error();
    EXPECT_EQ(read_file(target), content);
    ASSERT_TRUE(stamp->has_value());
    EXPECT_EQ((*stamp)->size, content.size());
    // The stamp describes the file as left on disk.
    EXPECT_EQ(stamp_of(target), *stamp);
  }
  // Nothing but the target remains, so no temp file outlives a successful call.
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"boards.json"});
}

// Appending four bytes changes the size, so the stamp no longer matches. A missing file has no
// stamp at all.
TEST_F(AtomicWrite, StampChangesWhenTheFileIsRewrittenBySomeoneElse) {
  const fs::path target = folder_ / "board-x.json";
  const auto stamp = atomic_write(target, "one");
  ASSERT_TRUE(stamp && *stamp);
  std::ofstream(target, std::ios::app) << "more";
  EXPECT_NE(stamp_of(target), *stamp);
  EXPECT_EQ(stamp_of(folder_ / "missing.json"), std::nullopt);
}

// Only the last extension is replaced: "a.b.json" becomes "a.b.tmp.<pid>.5". Names with no
// extension, including ".env", get the suffix appended, and a dot in the directory name is
// ignored.
TEST(TempPathFor, ReplacesTheExtensionOrAppends) {
  const std::string pid = std::to_string(::getpid());
  struct NameCase {
    const char* target;
    std::string temp;
  };
  for (const auto& [target, temp] : std::vector<NameCase>{
           {"/d/boards.json", "/d/boards.tmp." + pid + ".5"},
           {"/d/board-abc.json", "/d/board-abc.tmp." + pid + ".5"},
           {"/d/a.b.json", "/d/a.b.tmp." + pid + ".5"},
           {"/d/noext", "/d/noext.tmp." + pid + ".5"},
           {"/d/.env", "/d/.env.tmp." + pid + ".5"},
           {"/d.x/plain", "/d.x/plain.tmp." + pid + ".5"},
       }) {
    EXPECT_EQ(temp_path_for(target, 5), fs::path(temp)) << target;
  }
}

// Each call takes the next number from a shared counter, including a call that fails.
TEST_F(AtomicWrite, EveryCallTakesTheNextNumberAndUsesItsTempName) {
  const fs::path target = folder_ / "state.json";
  const std::uint64_t start = testing::next_call_number();
  ASSERT_TRUE(atomic_write(target, "a").has_value());
  EXPECT_EQ(testing::next_call_number(), start + 1);
  // A failing call consumes a number too.
  ASSERT_FALSE(atomic_write(folder_ / "missing" / "state.json", "b").has_value());
  EXPECT_EQ(testing::next_call_number(), start + 2);

  // A folder standing where the next call's temp file would go makes exactly
  // that call fail at its first step, so the call used that name.
  const fs::path blocker = temp_path_for(target, testing::next_call_number());
  fs::create_directory(blocker);
  const auto blocked = atomic_write(target, "c");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("Failed to create temp file: ")) << blocked.error();
  fs::remove(blocker);
  EXPECT_EQ(read_file(target), "a");
}

TEST_F(AtomicWrite, MissingFolderFailsAtCreateAndLeavesNothing) {
  const auto got = atomic_write(folder_ / "missing" / "boards.json", "x");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "Failed to create temp file: No such file or directory");
  EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(AtomicWrite, ReadOnlyFolderFailsAndKeepsTheTarget) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const fs::path target = folder_ / "boards.json";
  ASSERT_TRUE(atomic_write(target, "before").has_value());
  fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
  const auto got = atomic_write(target, "after");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("Failed to create temp file: ")) << got.error();
  EXPECT_EQ(read_file(target), "before");
}

// Each step is run both with and without an existing target. The error text names the step and
// carries the errno text. The old content survives, and no temp file is left behind.
TEST_F(AtomicWrite, FailureAtAnyStepKeepsTheTargetAndRemovesTheTemp) {
  struct StepCase {
    testing::Step step;
    std::string error;
  };
  const std::vector<StepCase> cases = {
      {testing::Step::Create, "Failed to create temp file: No space left on device"},
      {testing::Step::Write, "Failed to write to temp file: No space left on device"},
      {testing::Step::Sync, "Failed to sync temp file: No space left on device"},
      {testing::Step::Rename, "Failed to rename temp file: No space left on device"},
  };
  for (const bool target_exists : {true, false}) {
    for (const auto& c : cases) {
      const fs::path target = folder_ / "board-1.json";
      fs::remove(target);
      if (target_exists) {
        ASSERT_TRUE(atomic_write(target, "previous").has_value());
      }
      testing::fail_at(c.step, ENOSPC);
      const auto got = atomic_write(target, "new content");
      testing::fail_at(std::nullopt);
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.error);
      if (target_exists) {
        EXPECT_EQ(read_file(target), "previous");
        EXPECT_EQ(names_in(folder_), std::vector<std::string>{"board-1.json"});
      } else {
        EXPECT_TRUE(names_in(folder_).empty());
      }
    }
  }
}

// Eight threads each write 50 times, every thread using 4096 copies of its own letter. A final
// file made of one letter shows that no two writes mixed their bytes.
TEST_F(AtomicWrite, ConcurrentWritersNeverShareATempFileAndTheLastRenameWins) {
  const fs::path target = folder_ / "boards.json";
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      const std::string content(4096, static_cast<char>('a' + t));
      for (int i = 0; i < 50; ++i) {
        if (!atomic_write(target, content)) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string final_content = read_file(target);
  ASSERT_EQ(final_content.size(), 4096u);
  EXPECT_EQ(final_content, std::string(4096, final_content[0]));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"boards.json"});
}

// The owner is read only from "<non-empty stem>.tmp.<digits>.<digits>". A missing or empty
// counter, a non-digit pid, "temp", or a further extension all give none.
TEST(TempFileOwner, ReadsTheProcessOfTemporaryNamesOnly) {
  const struct {
    const char* name;
    std::optional<std::int64_t> owner;
  } cases[] = {
      {"boards.tmp.812.5", 812},  {"a.b.tmp.812.7", 812}, {"plain.tmp.812.8", 812}, {".hidden.tmp.9.0", 9},
      {"boards.json", {}},        {"notes.tmp", {}},      {".tmp.812.8", {}},       {"x.tmp.812", {}},
      {"x.tmp.81a.2", {}},        {"x.tmp.812.", {}},     {"x.temp.812.2", {}},     {"photo.tmp.1.2.png", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(temp_file_owner(c.name), c.owner) << c.name;
}

// A child that exits at once and is reaped by `waitpid` supplies a pid that no running process
// owns.
TEST_F(AtomicWrite, TemporaryFilesOfEndedProcessesAreRemovedAtStart) {
  // The id of a process that has ended: a child that exits at once.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string mine = std::to_string(::getpid());

  fs::create_directories(folder_ / "local" / "boards");
  fs::create_directories(folder_ / "local" / "images");
  auto put = [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "partial"; };
  const fs::path stale[] = {folder_ / ("boards.tmp." + dead + ".3"),
                            folder_ / "local" / "boards" / ("board-b1.tmp." + dead + ".0")};
  // Kept: this process's own temp file, an ordinary board file, a stale name under the excluded
  // "images" folder, and a name without the pattern.
  const fs::path kept[] = {folder_ / "local" / "boards" / ("board-b2.tmp." + mine + ".1"),  // a write in flight here
                           folder_ / "local" / "boards" / "board-b1.json",
                           folder_ / "local" / "images" / ("a.tmp." + dead + ".1"),  // image folders are not walked
                           folder_ / "notes.tmp"};
  for (const auto& p : stale) put(p);
  for (const auto& p : kept) put(p);
  // A symlink carrying a stale name must survive, because only regular files are removed.
  fs::create_symlink(folder_ / "notes.tmp", folder_ / ("link.tmp." + dead + ".2"));

  const StaleTempSweep swept = remove_stale_temp_files(folder_, {"images"});
  // 14 bytes is the two removed files of "partial", 7 bytes each.
  EXPECT_EQ(swept.removed, 2u);
  EXPECT_EQ(swept.bytes, 14u);
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_symlink(folder_ / ("link.tmp." + dead + ".2"))) << "only regular files are removed";
}

}  // namespace
}  // namespace plixta::files
