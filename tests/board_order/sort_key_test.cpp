/*
 * Tests the sort-key functions against worked examples. It covers key_between for one key between
 * two optional bounds, where a missing bound leaves that side open, and keys_between and
 * initial_keys for runs of keys. Further cases check which strings are valid keys, each error kind
 * and its message, and the 128-byte limit reached by repeated placement. The last test covers
 * shortening keys for display and checking keys that arrive from remote boards. Every key produced
 * in the first test is also checked with is_valid_sort_key.
 */
#include "board_order/sort_key.hpp"

#include <gtest/gtest.h>

namespace plixta::board_order {
namespace {

// SMALLEST_INTEGER alone is invalid, but with a fractional digit appended it becomes valid, as the
// Validity cases show.
const std::string kSmallest(SMALLEST_INTEGER);

struct BetweenCase {
  Key lower;
  Key upper;
  std::string expected;
};

TEST(SortKeyTest, KeyBetweenWorkedExamples) {
  // After az, the integer part grows to b00. With no lower bound and a0V above, the result is a0
  // itself, because a0 already sorts below a0V.
  const BetweenCase cases[] = {
      {std::nullopt, std::nullopt, "a0"}, {"a0", std::nullopt, "a1"},  {std::nullopt, "a0", "Zz"},
      {"a0", "a1", "a0V"},                {"a1", "a2", "a1V"},         {"a0", "a0V", "a0G"},
      {"a0V", "a1", "a0l"},               {"a0", "a01", "a00V"},       {std::nullopt, "a0V", "a0"},
      {"az", std::nullopt, "b00"},        {"Zz", std::nullopt, "a0"},  {std::nullopt, kSmallest + "V", kSmallest + "G"},
  };
  for (const auto& c : cases) {
    auto key = key_between(c.lower, c.upper);
    ASSERT_TRUE(key) << c.lower.value_or("-") << " / " << c.upper.value_or("-") << ": " << key.error->display();
    EXPECT_EQ(*key, c.expected) << c.lower.value_or("-") << " / " << c.upper.value_or("-");
    EXPECT_TRUE(is_valid_sort_key(*key));
  }
}

TEST(SortKeyTest, KeysBetweenWorkedExamples) {
  struct Case {
    Key lower, upper;
    std::int64_t n;
    std::vector<std::string> expected;
  };
  // With an open lower bound, the keys count down to just below a0 and are returned in ascending
  // order. A count of 0 gives no keys.
  const Case cases[] = {
      {"a1", "a2", 5, {"a18", "a1G", "a1V", "a1d", "a1l"}},
      {"a0", "a1", 3, {"a0G", "a0V", "a0l"}},
      {std::nullopt, "a0", 3, {"Zx", "Zy", "Zz"}},
      {"a0", std::nullopt, 3, {"a1", "a2", "a3"}},
      {"a0", "a1", 0, {}},
  };
  for (const auto& c : cases) {
    auto keys = keys_between(c.lower, c.upper, c.n);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, c.expected);
  }
  auto init = initial_keys(5);
  EXPECT_EQ(*init, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
  // Sixty-two keys end at az, and the sixty-third rolls over to b00.
  EXPECT_EQ(initial_keys(62)->back(), "az");
  EXPECT_EQ(initial_keys(63)->back(), "b00");
  EXPECT_TRUE(initial_keys(0)->empty());
}

TEST(SortKeyTest, Validity) {
  // 2 + 125 + 1 = 128 characters, exactly the limit, so one more character makes the key invalid.
  const std::string valid128 = "a0" + std::string(125, '1') + "V";
  const std::pair<std::string, bool> cases[] = {
      {"", false},       {"a", false},          {"b0", false},          {"a00", false},
      {"a0!", false},    {"0a", false},         {valid128 + "1", false}, {kSmallest, false},
      {"a0", true},      {"Zz", true},          {"a0V", true},          {valid128, true},
      {kSmallest + "V", true},
  };
  for (const auto& [key, valid] : cases) EXPECT_EQ(is_valid_sort_key(key), valid) << key;
}

TEST(SortKeyTest, ErrorsAndTheirTexts) {
  struct Case {
    Key lower, upper;
    BoardOrderErrorKind kind;
    std::string message;
  };
  // Both equal and reversed bounds fail with a "lower >= upper" message. An invalid key is quoted
  // with escapes, as the b\" case shows.
  const Case cases[] = {
      {"a1", "a1", BoardOrderErrorKind::bounds_unordered, "a1 >= a1"},
      {"a1", "a0V", BoardOrderErrorKind::bounds_unordered, "a1 >= a0V"},
      {std::nullopt, "A" + std::string(25, '0') + "1", BoardOrderErrorKind::no_room_below,
       "cannot generate a key below A" + std::string(25, '0') + "1"},
      {"a00", std::nullopt, BoardOrderErrorKind::bound_invalid_lower, "invalid sort key for the lower bound: \"a00\""},
      {"a0", "b\"", BoardOrderErrorKind::bound_invalid_upper, "invalid sort key for the upper bound: \"b\\\"\""},
  };
  for (const auto& c : cases) {
    auto key = key_between(c.lower, c.upper);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error->kind, c.kind);
    EXPECT_EQ(key.error->message, c.message);
  }
  // display() prefixes the message with the name of the error kind.
  auto bad_count = keys_between("a0", "a1", -1);
  ASSERT_FALSE(bad_count);
  EXPECT_EQ(bad_count.error->display(), "count_invalid: n must be a non-negative integer: -1");
  // Bounds are checked even when n is 0, so a zero count does not hide an invalid bound.
  auto zero_bad = keys_between("a00", std::nullopt, 0);
  ASSERT_FALSE(zero_bad);
  EXPECT_EQ(zero_bad.error->kind, BoardOrderErrorKind::bound_invalid_lower);
}

// Repeated placement squeezes the gap until the next key would pass 128 bytes.
TEST(SortKeyTest, RepeatedPlacementRunsOutAtTheLengthLimit) {
  struct Case {
    bool below_last;  // place between a fixed bound and the key placed last
    int successes;
  };
  for (const auto& c : {Case{true, 756}, Case{false, 630}}) {
    std::string last = c.below_last ? "a1" : "a0";
    int placed = 0;
    for (;;) {
      // With below_last, each new key sits between a0 and the key placed before it, so the keys
      // shrink toward a0. Otherwise they climb toward a1.
      auto key = c.below_last ? key_between(std::string("a0"), last) : key_between(last, std::string("a1"));
      if (!key) {
        // The run must end with key_too_long, reported at 129 characters, one past the limit.
        EXPECT_EQ(key.error->kind, BoardOrderErrorKind::key_too_long);
        EXPECT_NE(key.error->message.find("is 129 characters, longer than MAX_SORT_KEY_LENGTH (128)"),
                  std::string::npos);
        break;
      }
      last = *key;
      ++placed;
    }
    EXPECT_EQ(placed, c.successes);
  }
}

TEST(SortKeyTest, AbbreviationAndRemoteKeys) {
  std::string k64(64, 'x');
  EXPECT_EQ(abbreviate_sort_key(k64), k64);
  // A key longer than 64 characters is cut to 64, followed by an ellipsis and the original length.
  // A key of exactly 64 stays whole.
  EXPECT_EQ(abbreviate_sort_key(std::string(130, 'x')), k64 + "\u2026 (130 characters)");
  // A missing remote key passes as no key and a valid one passes through. An invalid one fails,
  // and the error names the board id and quotes the key.
  EXPECT_FALSE(validate_remote_sort_key("b1", std::nullopt).value->has_value());
  EXPECT_EQ(validate_remote_sort_key("b1", std::string("a0")).value->value(), "a0");
  auto bad = validate_remote_sort_key("b1", std::string("a00"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error->display(), "remote_key_invalid: invalid sort key for remote board b1: \"a00\"");
}

}  // namespace
}  // namespace plixta::board_order
