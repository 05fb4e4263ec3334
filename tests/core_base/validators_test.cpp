/*
 * Pins the exact error texts and check order of the input validators, plus the
 * directory-containment check on a real temp tree. Table cases go through expect_cases: an empty
 * error means the input must pass, and any other text must match exactly. The id, user id and
 * filename checks run empty, length, NUL byte, character format, then
 * at-least-one-letter-or-digit. Inputs that break several rules at once prove that order.
 * EnsureWithinDirectory builds folders, a file outside the base and symlinks to try escapes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "security/validators.hpp"

namespace plixta::security {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string input;
  std::string error;  // empty: passes
};

// ASSERT_FALSE returns from this helper, so a wrongly passing input stops the rest of its table.
void expect_cases(const std::vector<Case>& cases, const std::function<Status(std::string_view)>& check) {
  for (const Case& c : cases) {
    const Status got = check(c.input);
    if (c.error.empty()) {
      // error() is read only when the check failed.
      EXPECT_TRUE(got.has_value()) << "input: " << c.input << " error: " << (got ? "" : got.error());
    } else {
      ASSERT_FALSE(got.has_value()) << "input: " << c.input;
      EXPECT_EQ(got.error(), c.error) << "input: " << c.input;
    }
  }
}

// The length argument keeps the embedded NUL; built from the literal alone, the string would end
// after a.
const std::string kNul("a\0b", 3);

TEST(ValidateId, ChecksInOrderWithKindInEveryText) {
  // Only ASCII letters, digits, hyphen and underscore pass the format check. A slash, a blank, a
  // trailing newline and two-byte sequences all fail it, and the kind word is put into each
  // message.
  expect_cases(
      {
          {"a-b_c", ""},
          {"Board123", ""},
          {std::string(100, 'a'), ""},
          {"", "board ID cannot be empty"},
          {std::string(101, 'a'), "board ID exceeds maximum length of 100 characters"},
          // The length check comes first even when the id also holds a NUL or a bad character.
          {std::string(100, 'a') + kNul, "board ID exceeds maximum length of 100 characters"},
          {std::string(100, 'a') + "/", "board ID exceeds maximum length of 100 characters"},
          {kNul, "Invalid board ID: null bytes not allowed"},
          {"a/b", "Invalid board ID format"},
          {"a b", "Invalid board ID format"},
          {"abc\n", "Invalid board ID format"},
          {"caf\xC3\xA9", "Invalid board ID format"},
          {"\xC3\xA9", "Invalid board ID format"},
          {"---", "board ID must contain at least one alphanumeric character"},
          {"_-_", "board ID must contain at least one alphanumeric character"},
      },
      [](std::string_view id) { return validate_id(id, "board"); });
  // The kind is inserted as given, even when it has several words.
  EXPECT_EQ(validate_id("", "sibling board").error(), "sibling board ID cannot be empty");
}

TEST(ValidateUserId, FixedTexts) {
  // Same order as validate_id, but with fixed texts and different wording for the NUL and format
  // errors.
  expect_cases(
      {
          {"user_1", ""},
          {"", "User ID cannot be empty"},
          {std::string(101, 'u'), "User ID exceeds maximum length of 100 characters"},
          {kNul, "User ID cannot contain null bytes"},
          {"../x", "User ID contains invalid characters"},
          {"x\n", "User ID contains invalid characters"},
          {"__", "User ID must contain at least one alphanumeric character"},
      },
      validate_user_id);
}

TEST(ValidateFilename, ChecksInOrder) {
  // Dots are allowed anywhere, so .. passes the format check and fails only the letter-or-digit
  // rule, while ..a passes outright; the limit is 255 characters.
  expect_cases(
      {
          {"image.png", ""},
          {"..a", ""},
          {std::string(255, 'f'), ""},
          {"", "Filename cannot be empty"},
          {std::string(256, 'f'), "Filename exceeds maximum length of 255 characters"},
          {kNul, "Invalid filename: null bytes not allowed"},
          {"a/b", "Invalid filename format: only alphanumeric characters, dots, hyphens, and underscores are allowed"},
          {"a b", "Invalid filename format: only alphanumeric characters, dots, hyphens, and underscores are allowed"},
          {".", "Filename must contain at least one alphanumeric character"},
          {"..", "Filename must contain at least one alphanumeric character"},
      },
      validate_filename);
}

TEST(ValidateImagePath, ChecksInOrder) {
  // Slash, backslash, and a .. sequence anywhere all give this text, so a..png is refused even
  // though it names no folder.
  const std::string sep = "Invalid image path: path separators not allowed";
  // The format takes one dot before a lowercase extension such as png, webp, jpeg or svg.
  // Uppercase, a second dot, an empty stem, tiff and a trailing newline are refused; a stem of
  // only a hyphen passes the format but not the letter-or-digit rule.
  expect_cases(
      {
          {"x_1.webp", ""},
          {"abc-123.jpeg", ""},
          {"pic.svg", ""},
          {"", "Image path cannot be empty"},
          {"a/b.png", sep},
          {"a\\b.png", sep},
          {"a..png", sep},
          {"..", sep},
          {std::string("a\0.png", 6), "Invalid image path: null bytes not allowed"},
          {"a.PNG", "Invalid image path format"},
          {"a.b.png", "Invalid image path format"},
          {".png", "Invalid image path format"},
          {"a.tiff", "Invalid image path format"},
          {"a.png\n", "Invalid image path format"},
          {"-.png", "Image path must contain at least one alphanumeric character"},
      },
      validate_image_path);
}

TEST(ValidateTimestamp, ShapeOnly) {
  const std::string bad = "Invalid timestamp format: expected ISO 8601 / RFC 3339";
  // Only the shape is checked, so out-of-range month, day and hour values pass. A T separator,
  // seconds and a zone are required, and a fraction needs digits. The 32-character fractional form
  // passes while 41 characters fail, so the length limit lies between those.
  expect_cases(
      {
          {"2026-12-15T04:51:07Z", ""},
          {"2026-12-15T04:51:07.123456+00:00", ""},
          {"2026-02-30T25:00:00-05:30", ""},
          {"2026-13-01T00:00:00Z", ""},
          // Any Unicode decimal digit fills a digit position (here ARABIC-INDIC DIGIT ONE).
          {"\xD9\xA1" "026-12-15T04:51:07Z", ""},
          {"", "Timestamp cannot be empty"},
          {std::string(41, '1'), "Timestamp exceeds maximum allowed length"},
          {std::string("2026\0", 5), "Invalid timestamp: null bytes not allowed"},
          {"2026-12-15 04:51:07Z", bad},
          {"2026-12-15T04:51Z", bad},
          {"2026-12-15T04:51:07", bad},
          {"2026-12-15T04:51:07.Z", bad},
          {"2026-12-15T04:51:07Z\n", bad},
      },
      validate_timestamp);
}

TEST(IsValidHexColor, ThreeSixOrEightDigits) {
  struct ColorCase {
    const char* text;
    bool valid;
  };
  // Only a # followed by exactly 3, 6 or 8 hex digits of either case is accepted; 4 digits, no #,
  // a non-hex letter and a trailing newline all fail.
  for (const auto& [text, valid] : std::vector<ColorCase>{
           {"#abc", true},     {"#ABC", true},       {"#a1b2c3", true}, {"#A1B2C3D4", true},
           {"#abcd", false},   {"abc", false},       {"#ggg", false},   {"#12345", false},
           {"#abc\n", false},  {"#1234567", false},  {"", false},       {"#", false},
       }) {
    EXPECT_EQ(is_valid_hex_color(text), valid) << text;
  }
}

class EnsureWithinDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // A per-process tree: data2 is a sibling whose name begins with data, and outside holds a file
    // beyond the base.
    root_ = fs::temp_directory_path() / ("plixta-within-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "boards");
    fs::create_directories(root_ / "data2");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "data" / "boards" / "board-1.json") << "{}";
    std::ofstream(root_ / "outside" / "secret.txt") << "x";
    base_ = root_ / "data";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path base_;
};

TEST_F(EnsureWithinDirectory, AcceptsTargetsInside) {
  // Results are compared with the canonical base because returned paths come back fully resolved,
  // even when the temp folder itself is reached through a link.
  const fs::path canonical_base = fs::canonical(base_);
  EXPECT_EQ(ensure_within_directory(base_, base_).value(), canonical_base);
  // An existing file inside resolves to its canonical path.
  EXPECT_EQ(ensure_within_directory(base_, base_ / "boards" / "board-1.json").value(),
            canonical_base / "boards" / "board-1.json");
  // A new file whose parent exists inside.
  EXPECT_EQ(ensure_within_directory(base_, base_ / "boards" / "new.json").value(),
            canonical_base / "boards" / "new.json");
  // Steps that stay inside resolve away.
  EXPECT_EQ(ensure_within_directory(base_, base_ / "boards" / ".." / "boards" / "board-1.json").value(),
            canonical_base / "boards" / "board-1.json");
}

TEST_F(EnsureWithinDirectory, RefusesEscapesAndUnresolvablePaths) {
  const std::string traversal = "Path traversal detected: path escapes allowed directory";
  // link-out leads outside the base, and dangling points at a file that does not exist.
  fs::create_symlink(root_ / "outside", base_ / "link-out");
  fs::create_symlink(root_ / "outside" / "missing.txt", base_ / "dangling");
  struct EscapeCase {
    fs::path target;
    std::string error;
  };
  const std::vector<EscapeCase> cases = {
      {base_ / ".." / "outside" / "secret.txt", traversal},
      {base_ / ".." / "outside" / "new.txt", traversal},
      {base_ / "link-out" / "secret.txt", traversal},
      {base_ / "link-out", traversal},
      // A sibling folder whose name merely starts with the base's name.
      {root_ / "data2", traversal},
      {root_ / "data2" / "x.json", traversal},
      {base_ / "missing-folder" / "x.json", "Invalid path"},
      {base_ / "missing-folder" / "..", "Invalid path"},
      {"relative-name.json", "Invalid path"},
      // A link that leads nowhere is not taken for a new name inside the base.
      {base_ / "dangling", "Invalid path"},
  };
  for (const auto& c : cases) {
    // Escapes through .. or a link give the traversal text. A missing parent folder, a relative
    // path or a dangling link give Invalid path.
    const auto got = ensure_within_directory(base_, c.target);
    ASSERT_FALSE(got.has_value()) << c.target;
    EXPECT_EQ(got.error(), c.error) << c.target;
  }
}

TEST_F(EnsureWithinDirectory, MissingBaseFailsEveryCall) {
  for (const fs::path& target : {base_, base_ / "boards", root_ / "nowhere" / "x"}) {
    // The base itself does not exist, so every call fails with the configuration error whatever
    // the target.
    const auto got = ensure_within_directory(root_ / "nowhere", target);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "Invalid path configuration");
  }
}

}  // namespace
}  // namespace plixta::security
