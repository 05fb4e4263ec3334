/*
 * Checks the logging pieces: the fixed line layout, the cleaning of page lines, the token
 * fingerprint, the size-rotated log file and the one-time process logger setup. RotatingLog tests
 * give RotatingLogFile a temp folder named by process id and a fake clock that moves one second
 * each time it is read, so the dated names of rotated files are predictable. The init test stands
 * alone because a second init_logging in the same process fails.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "logging/line_format.hpp"
#include "logging/log.hpp"
#include "logging/rotating_file.hpp"
#include "logging/setup.hpp"

namespace plixta::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  // Sorted so comparisons do not depend on directory iteration order.
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

sys_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  // Builds a UTC second from calendar fields through sys_days; used both for formatted-line times
  // and for the rotation clock.
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

TEST(LogLine, DateTimeLevelTargetAndMessage) {
  // The extra 999 milliseconds never show: the expected stamps carry whole seconds only.
  const auto when = at(2026, 1, 5, 3, 4, 5) + milliseconds(999);
  struct LineCase {
    Level level;
    const char* target;
    const char* line;
  };
  for (const auto& [level, target, line] : std::vector<LineCase>{
           {Level::Info, "storage", "[2026-01-05][03:04:05][INFO][storage] saved"},
           {Level::Warn, "cloud::sync", "[2026-01-05][03:04:05][WARN][cloud::sync] saved"},
           {Level::Error, "app_lib::window_state", "[2026-01-05][03:04:05][ERROR][app_lib::window_state] saved"},
           {Level::Debug, "x", "[2026-01-05][03:04:05][DEBUG][x] saved"},
           {Level::Trace, "x", "[2026-01-05][03:04:05][TRACE][x] saved"},
       }) {
    EXPECT_EQ(format_line(when, level, target, "saved"), line);
  }
}

TEST(PageLine, ControlCharactersBecomeBlanksAndLongLinesAreCut) {
  // Newline, tab, 0x1f and 0x7f each turn into one blank.
  EXPECT_EQ(clean_page_line("a\nb\tc\x1f" "d\x7f" "e"), "a b c d e");
  EXPECT_EQ(clean_page_line(std::string(4096, 'x')), std::string(4096, 'x'));
  // Only text over 4,096 characters is cut, and the cut text gets three dots appended.
  EXPECT_EQ(clean_page_line(std::string(5000, 'x')), std::string(4096, 'x') + "...");
  // Characters, not bytes: 4,097 two-byte letters keep 4,096 whole letters.
  std::string letters;
  for (int i = 0; i < 4097; ++i) letters += "\xC3\xA9";
  std::string kept;
  for (int i = 0; i < 4096; ++i) kept += "\xC3\xA9";
  EXPECT_EQ(clean_page_line(letters), kept + "...");
  EXPECT_EQ(clean_page_line(""), "");

  EXPECT_EQ(page_level(4), Level::Warn);
  EXPECT_EQ(page_level(5), Level::Error);
  EXPECT_EQ(page_level(1), Level::Trace);
  // Numbers outside the mapped ones fall back to Info.
  EXPECT_EQ(page_level(99), Level::Info);
}

TEST(TokenFingerprint, LengthPartsAndFourCharacters) {
  struct TokenCase {
    std::string token;
    std::string fingerprint;
  };
  // Length counts bytes (7+1+3+1+2 = 14 in the first case). Parts counts dot-separated pieces, so
  // an empty token has one and three dots give four. The prefix keeps up to four characters, not
  // bytes, before the appended dots.
  for (const auto& [token, fingerprint] : std::vector<TokenCase>{
           {"eyJhbGc.abc.de", "len=14, parts=3, prefix=eyJh..."},
           {"", "len=0, parts=1, prefix=..."},
           {"abc", "len=3, parts=1, prefix=abc..."},
           {"\xE2\x82\xAC" "abcdef", "len=9, parts=1, prefix=\xE2\x82\xAC" "abc..."},
           {"...", "len=3, parts=4, prefix=......"},
       }) {
    EXPECT_EQ(token_fingerprint(token), fingerprint) << token;
  }
}

class RotatingLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes out of each other's folders; removing first
    // clears leftovers from an earlier run.
    folder_ = fs::temp_directory_path() / ("plixta-log-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A policy with a small limit and a clock that advances one second a call.
  RotationPolicy policy(std::uint64_t max_bytes) {
    RotationPolicy p;
    p.max_bytes = max_bytes;
    // tick_ is read and then incremented on each call, so the first rotation is stamped second 0,
    // the next second 1, and so on.
    p.now = [this] { return at(2026, 12, 15, 4, 0, 0) + seconds(tick_++); };
    return p;
  }

  fs::path folder_;
  int tick_ = 0;
};

TEST_F(RotatingLog, RotatesBeforeALineWouldPassTheLimitAndKeepsThreeDatedFiles) {
  fs::create_directories(folder_);
  // Files without the log's rotated-name shape must survive rotation and pruning.
  std::ofstream(folder_ / "other.log") << "untouched";
  std::ofstream(folder_ / "Plixta-notes.txt") << "untouched";
  auto log = RotatingLogFile::open(folder_, "Plixta", policy(10)).value();

  ASSERT_TRUE(log->write("12345\n"));   // 6 bytes
  // The rotated file takes the clock's first reading, second 0, as its dated name, and this line
  // starts the fresh file.
  ASSERT_TRUE(log->write("1234\n"));    // 11 would pass 10: rotate first
  EXPECT_EQ(read_file(folder_ / "Plixta_2026-12-15_04-00-00.log"), "12345\n");
  EXPECT_EQ(read_file(folder_ / "Plixta.log"), "1234\n");
  // A line larger than the limit goes into a fresh file whole.
  for (const char* line : {"a-very-long-line\n", "b-very-long-line\n", "c-very-long-line\n", "d\n"}) {
    // Each 17-byte line passes the limit on any non-empty file, so each write rotates. With the
    // earlier rotation that makes five rotations, stamped seconds 0 to 4, and the two oldest dated
    // files are pruned to leave three.
    ASSERT_TRUE(log->write(line));
  }
  log.reset();
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"Plixta-notes.txt", "Plixta.log",
                                                         "Plixta_2026-12-15_04-00-02.log",
                                                         "Plixta_2026-12-15_04-00-03.log",
                                                         "Plixta_2026-12-15_04-00-04.log", "other.log"}));
  // The rotation before "d" moved the third long line to the second-4 name.
  EXPECT_EQ(read_file(folder_ / "Plixta_2026-12-15_04-00-04.log"), "c-very-long-line\n");
  EXPECT_EQ(read_file(folder_ / "Plixta.log"), "d\n");
}

TEST_F(RotatingLog, AtOpenAFullFileIsRotatedAndOneByteLessIsNot) {
  fs::create_directories(folder_);
  // Exactly the limit: at open, a file already at max_bytes counts as full.
  std::ofstream(folder_ / "Plixta.log") << std::string(100, 'x');
  for (const char* old : {"Plixta_2026-01-01_00-00-00.log", "Plixta_2026-01-02_00-00-00.log",
                          "Plixta_2026-01-03_00-00-00.log", "Plixta_2026-01-04_00-00-00.log"}) {
    std::ofstream(folder_ / old) << "old";
  }
  {
    // The full file is rotated at open; with the four older dated files that makes five, and the
    // two oldest are removed.
    auto log = RotatingLogFile::open(folder_, "Plixta", policy(100)).value();
    EXPECT_EQ(log->size(), 0u);
  }
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"Plixta.log", "Plixta_2026-01-03_00-00-00.log",
                                                         "Plixta_2026-01-04_00-00-00.log",
                                                         "Plixta_2026-12-15_04-00-00.log"}));

  // One byte under the limit now.
  std::ofstream(folder_ / "Plixta.log", std::ios::trunc) << std::string(99, 'y');
  auto log = RotatingLogFile::open(folder_, "Plixta", policy(100)).value();
  EXPECT_EQ(log->size(), 99u);
  ASSERT_TRUE(log->write("z"));  // exactly at the limit: no rotation
  EXPECT_EQ(log->size(), 100u);
  ASSERT_TRUE(log->write("z"));
  // 99 + 1 + 1 = 101 would pass 100, so the file rotates and holds only the new byte.
  EXPECT_EQ(log->size(), 1u);
}

TEST_F(RotatingLog, ADatedNameInUseIsKeptAsBak) {
  RotationPolicy fixed = policy(5);
  // A frozen clock makes every rotation ask for the same dated name.
  fixed.now = [] { return at(2026, 12, 15, 4, 0, 0); };
  // folder_ was removed in SetUp, so open has to create it.
  auto log = RotatingLogFile::open(folder_, "Plixta", fixed).value();
  // An empty file takes the 6-byte line whole even though it passes the limit of 5.
  ASSERT_TRUE(log->write("first\n"));
  ASSERT_TRUE(log->write("second\n"));
  // This rotation finds the dated name taken: the file already there is renamed with .bak, and the
  // current file then takes the dated name.
  ASSERT_TRUE(log->write("third\n"));
  log.reset();
  EXPECT_EQ(read_file(folder_ / "Plixta_2026-12-15_04-00-00.log"), "second\n");
  EXPECT_EQ(read_file(folder_ / "Plixta_2026-12-15_04-00-00.log.bak"), "first\n");
  EXPECT_EQ(read_file(folder_ / "Plixta.log"), "third\n");
}

TEST_F(RotatingLog, AFolderThatCannotBeMadeFails) {
  // A regular file sits where a parent folder is needed, so the log folder cannot be created.
  std::ofstream(fs::temp_directory_path() / ("plixta-log-file-" + std::to_string(::getpid()))) << "x";
  const fs::path blocked = fs::temp_directory_path() / ("plixta-log-file-" + std::to_string(::getpid())) / "logs";
  // The two-argument open uses the default policy.
  const auto got = RotatingLogFile::open(blocked, "Plixta");
  // Removed before the asserts so a failing assert does not leave the file behind.
  fs::remove(blocked.parent_path());
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("Failed to create log folder ")) << got.error();
}

// The process-wide logger can be installed once per process, so this one
// test covers start-up, the level, the page lines and the second start.
TEST(InitLogging, WritesFormattedLinesAtInfoAndAboveAndStartsOnce) {
  const fs::path folder = fs::temp_directory_path() / ("plixta-init-" + std::to_string(::getpid())) / "logs";
  // The parent is removed too, so init_logging must create both folder levels.
  fs::remove_all(folder.parent_path());
  ASSERT_TRUE(init_logging(folder).has_value());
  info("storage", "Saved board {}", "b1");
  // Below Info, so this line must not reach the file.
  debug("storage", "not logged");
  warn("cloud::sync", "Slow");
  // Page level 4 is logged as WARN under target ui, with the newline turned into a blank.
  write_page_line(4, "[Images] failed\nto load");
  // Level 2 maps below Info and is dropped.
  write_page_line(2, "page debug is dropped too");

  const auto second = init_logging(folder);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Failed to start logging: a logger is already installed");

  const std::string text = read_file(folder / "Plixta.log");
  std::vector<std::string> lines;
  std::stringstream s(text);
  // The stamp [YYYY-MM-DD][HH:MM:SS] takes 12 + 10 = 22 characters, so substr(22) keeps the level,
  // target and message.
  for (std::string line; std::getline(s, line);) lines.push_back(line.substr(22));  // past the time stamp
  EXPECT_EQ(lines, (std::vector<std::string>{"[INFO][storage] Saved board b1", "[WARN][cloud::sync] Slow",
                                             "[WARN][ui] [Images] failed to load"}));
  EXPECT_EQ(text.substr(0, 1), "[");
  // Index 11 closes the 10-character date and index 12 opens the time.
  EXPECT_EQ(text.substr(11, 2), "][");
  fs::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace plixta::log
