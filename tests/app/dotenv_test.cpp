// The .env loader: grammar, the never-override rule, stopping points, and the
// upward search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "app/dotenv.hpp"

namespace plixta::app {
namespace {

namespace fs = std::filesystem;

// The getter and setter both capture `this`, so the FakeEnv must outlive every Environment it
// hands out; each test keeps it in scope for the whole call.
struct FakeEnv {
  std::map<std::string, std::string> vars;
  Environment env() {
    return Environment{
        [this](const std::string& n) -> std::optional<std::string> {
          auto it = vars.find(n);
          if (it == vars.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& n, const std::string& v) { vars[n] = v; },
    };
  }
};

struct GrammarCase {
  const char* name;
  std::string text;
  std::map<std::string, std::string> expected;
};

// Rules shown by the cases: a `#` starts a comment only after whitespace; single quotes keep
// everything literally; double quotes take `\n`, `\"` and `\$`; `${A}` and `$A` expand earlier
// keys, an unknown name expands to empty, and a lone `$` stays; expansion happens unquoted and in
// double quotes but not in single quotes.
TEST(DotenvGrammar, ValuesReadAsTheCommonConventionSays) {
  const GrammarCase cases[] = {
      {"plain", "A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
      {"export prefix and blanks", "export A = x \n  B=y", {{"A", "x"}, {"B", "y"}}},
      {"comments and blank lines", "# c\n\nA=1 # trailing\nB=a#b\n", {{"A", "1"}, {"B", "a#b"}}},
      {"single quotes are literal", "A='$HOME \\n x'\n", {{"A", "$HOME \\n x"}}},
      {"double quotes take escapes", "A=\"l1\\nl2 \\\"q\\\" \\$X\"\n", {{"A", "l1\nl2 \"q\" $X"}}},
      {"quoted values may span lines", "A=\"one\ntwo\"\nB=3\n", {{"A", "one\ntwo"}, {"B", "3"}}},
      {"references to earlier lines", "A=x\nB=${A}-$A-${MISSING}-$\nC=\"<$A>\"\nD='$A'\n",
       {{"A", "x"}, {"B", "x-x--$"}, {"C", "<x>"}, {"D", "$A"}}},
      {"byte-order mark skipped", "\xEF\xBB\xBF" "A=1\n", {{"A", "1"}}},
      {"CRLF line ends", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"empty value", "A=\nB=''\n", {{"A", ""}, {"B", ""}}},
  };
  for (const auto& c : cases) {
    FakeEnv fake;
    const DotenvOutcome out = apply_dotenv(c.text, fake.env());
    EXPECT_EQ(out.kind, DotenvOutcome::Kind::Applied) << c.name << ": " << out.error;
    EXPECT_EQ(fake.vars, c.expected) << c.name;
  }
}

// Both keys that already exist keep their values, so only NEW counts as assigned. Its `$SET`
// expands to "outer", the value in the environment, not the skipped line's "inner".
TEST(DotenvGrammar, NeverReplacesAVariableAlreadySetEvenWhenEmpty) {
  FakeEnv fake;
  fake.vars = {{"SET", "outer"}, {"EMPTY", ""}};
  const DotenvOutcome out = apply_dotenv("SET=inner\nEMPTY=filled\nNEW=$SET\n", fake.env());
  EXPECT_EQ(out.kind, DotenvOutcome::Kind::Applied);
  EXPECT_EQ(out.assigned, 1);
  EXPECT_EQ(fake.vars, (std::map<std::string, std::string>{{"SET", "outer"}, {"EMPTY", ""}, {"NEW", "outer"}}));
}

// Lines before the bad one stay applied and nothing after it is applied. The error quotes the
// offending line and mentions an index.
TEST(DotenvGrammar, StopsAtTheFirstLineThatDoesNotParse) {
  const struct {
    const char* name;
    std::string text;
    std::map<std::string, std::string> kept;
    const char* line_in_error;
  } cases[] = {
      {"no equals sign", "A=1\nB=2\nNOT A LINE\nD=4\n", {{"A", "1"}, {"B", "2"}}, "'NOT A LINE'"},
      {"bad key", "A=1\n1X=2\n", {{"A", "1"}}, "'1X=2'"},
      {"unterminated quote", "A=1\nB=\"open\n", {{"A", "1"}}, "'B=\"open'"},
      {"text after a quoted value", "A='x' y\n", {}, "'A='x' y'"},
      {"bad escape", "A=\"\\q\"\n", {}, "'A=\"\\q\"'"},
  };
  for (const auto& c : cases) {
    FakeEnv fake;
    const DotenvOutcome out = apply_dotenv(c.text, fake.env());
    EXPECT_EQ(out.kind, DotenvOutcome::Kind::ParseError) << c.name;
    EXPECT_NE(out.error.find(c.line_in_error), std::string::npos) << c.name << ": " << out.error;
    EXPECT_NE(out.error.find("index"), std::string::npos) << c.name << ": " << out.error;
    EXPECT_EQ(fake.vars, c.kept) << c.name;
  }
}

// Invalid UTF-8 is reported as an I/O error with empty text rather than a parse error. The lines
// above the bad line stay set; a bad first line leaves nothing set.
TEST(DotenvGrammar, InvalidUtf8StopsSilentlyKeepingTheLinesAbove) {
  FakeEnv first;
  EXPECT_EQ(apply_dotenv("A=\xFF\xFE\nB=2\n", first.env()).kind, DotenvOutcome::Kind::IoError);
  EXPECT_TRUE(first.vars.empty());

  FakeEnv fifth;
  const DotenvOutcome out = apply_dotenv("A=1\nB=2\nC=3\nD=4\nE=\xC3\x28\nF=6\n", fifth.env());
  EXPECT_EQ(out.kind, DotenvOutcome::Kind::IoError);
  EXPECT_TRUE(out.error.empty());
  EXPECT_EQ(fifth.vars, (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}));
}

class DotenvSearch : public ::testing::Test {
 protected:
  // The folder name adds the test name to the process id, so tests in this suite each get their
  // own tree.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("plixta-dotenv-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "parent" / "child");
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  fs::path root_;
};

// The search starts in the given folder and walks upward, taking the nearest `.env` that is a
// regular file; a folder with that name does not stop the search.
TEST_F(DotenvSearch, NearestRegularFileWinsAndFoldersNamedDotenvArePassedOver) {
  const fs::path parent = root_ / "parent";
  const fs::path child = parent / "child";
  EXPECT_EQ(find_dotenv(child), std::nullopt) << "none anywhere (the temp root has none)";

  write(parent / ".env", "P=1\n");
  EXPECT_EQ(find_dotenv(child), parent / ".env") << "only in a parent";

  fs::create_directory(child / ".env");
  EXPECT_EQ(find_dotenv(child), parent / ".env") << "a directory named .env is skipped";

  fs::remove(child / ".env");
  write(child / ".env", "C=1\n");
  EXPECT_EQ(find_dotenv(child), child / ".env") << "the working directory shadows its parents";
}

}  // namespace
}  // namespace plixta::app
