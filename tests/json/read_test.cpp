/*
 * Checks the helpers that turn parsed Values into typed fields with fixed error texts. describe
 * names a found value for messages, and the read_* functions check type and range. unknown_variant
 * lists the accepted names. walk_record visits a record given as an object or array and returns a
 * mask of seen fields for require_fields, and find_tag finds a tag member under the same duplicate
 * rules.
 */
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "json/read.hpp"

namespace plixta::json {
namespace {

// Only used on text that parses, since the result is dereferenced unchecked.
Value v(const char* text) { return *parse(text); }

// Keeps only a result's error, so read_* functions returning different types fit one Status table.
template <class R>
Status status_of(R r) {
  if (!r) return fail(r.error());
  return {};
}

// Numbers and booleans are quoted in backticks, strings are written in JSON form with escapes, and
// arrays and objects are named sequence and map without contents.
TEST(JsonRead, DescribesFoundValues) {
  struct Case {
    const char* text;
    const char* described;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"3.0", "floating point `3.0`"},
      {"\"a\\\"b\\n\"", "string \"a\\\"b\\n\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(v(c.text)), c.described) << c.text;
}

// Integer reads refuse out-of-range integers and any float, even a whole one. 3e0 is described as
// 3.0. read_f64 accepts an integer. A list fails with the message of its first non-string element.
TEST(JsonRead, FieldReadersRefuseWithTheSharedTexts) {
  struct Case {
    const char* text;
    Status (*read)(const Value&);
    const char* error;  // nullptr: accepted
  };
  auto s = [](const Value& x) -> Status { return status_of(read_string(x)); };
  auto b = [](const Value& x) -> Status { return status_of(read_bool(x)); };
  auto f = [](const Value& x) -> Status { return status_of(read_f64(x)); };
  auto i32 = [](const Value& x) -> Status { return status_of(read_i32(x)); };
  auto i64 = [](const Value& x) -> Status { return status_of(read_i64(x)); };
  auto u32 = [](const Value& x) -> Status { return status_of(read_u32(x)); };
  auto list = [](const Value& x) -> Status { return status_of(read_string_list(x)); };
  const Case cases[] = {
      {"\"x\"", s, nullptr},
      {"1", s, "invalid type: integer `1`, expected a string"},
      {"null", b, "invalid type: null, expected a boolean"},
      {"10", f, nullptr},
      {"\"1\"", f, "invalid type: string \"1\", expected f64"},
      {"2147483647", i32, nullptr},
      {"-2147483648", i32, nullptr},
      {"2147483648", i32, "invalid value: integer `2147483648`, expected i32"},
      {"3.0", i32, "invalid type: floating point `3.0`, expected i32"},
      {"3e0", i32, "invalid type: floating point `3.0`, expected i32"},
      {"9223372036854775808", i64, "invalid value: integer `9223372036854775808`, expected i64"},
      {"-1", u32, "invalid value: integer `-1`, expected u32"},
      {"4294967295", u32, nullptr},
      {"[\"a\",\"b\"]", list, nullptr},
      {"[\"a\",2]", list, "invalid type: integer `2`, expected a string"},
      {"\"a\"", list, "invalid type: string \"a\", expected a sequence"},
  };
  for (const Case& c : cases) {
    Status st = c.read(v(c.text));
    if (!c.error) {
      EXPECT_TRUE(st) << c.text << ": " << st.error();
    } else {
      ASSERT_FALSE(st) << c.text;
      EXPECT_EQ(st.error(), c.error);
    }
  }
  EXPECT_DOUBLE_EQ(*read_f64(v("10")), 10.0);
}

// One choice stands alone, two are joined by or, and three or more follow "one of",
// comma-separated.
TEST(JsonRead, UnknownVariantListsTheChoices) {
  constexpr std::string_view one[] = {"a"};
  constexpr std::string_view two[] = {"attached", "free"};
  constexpr std::string_view three[] = {"x", "y", "z"};
  EXPECT_EQ(unknown_variant("q", one), "unknown variant `q`, expected `a`");
  EXPECT_EQ(unknown_variant("Free", two), "unknown variant `Free`, expected `attached` or `free`");
  EXPECT_EQ(unknown_variant("w", three), "unknown variant `w`, expected one of `x`, `y`, `z`");
}

// An empty alias means none, so only second can also be spelled second_key. The mask sets bit 2,
// for third. Below, an array may stop after two elements but not after one.
constexpr std::string_view kKeys[] = {"first", "second", "third"};
constexpr std::string_view kAliases[] = {"", "second_key", ""};
constexpr RecordShape kShape{"struct Sample", kKeys, kAliases, FieldMask{1} << 2};

// Records each field index with its compact text and accepts every field, exposing the visiting
// order.
struct Seen {
  std::vector<std::pair<std::size_t, std::string>> fields;
  Status operator()(std::size_t i, const Value& value) {
    fields.emplace_back(i, write_compact(value));
    return {};
  }
};

// Objects are visited in member order, unknown keys are skipped and aliases map to their field. A
// repeat through the key or its alias is refused under Refuse. Under LastWins only the final
// occurrence is visited, so first:1 never appears. Arrays map position to index, and too short and
// too long fail with different messages.
TEST(JsonRead, WalksRecordsInEitherForm) {
  struct Case {
    const char* text;
    Duplicates duplicates;
    const char* error;       // nullptr: accepted
    const char* fields;      // "index=value;…" in visiting order
  };
  const Case cases[] = {
      {"{\"third\":3,\"other\":{\"first\":9},\"first\":1}", Duplicates::Refuse, nullptr, "2=3;0=1;"},
      {"{\"second_key\":2}", Duplicates::Refuse, nullptr, "1=2;"},
      {"{\"second\":1,\"second_key\":2}", Duplicates::Refuse, "duplicate field `second`", ""},
      {"{\"first\":1,\"first\":1}", Duplicates::Refuse, "duplicate field `first`", ""},
      {"{\"first\":1,\"second\":5,\"first\":2}", Duplicates::LastWins, nullptr, "1=5;0=2;"},
      {"[1,2,3]", Duplicates::Refuse, nullptr, "0=1;1=2;2=3;"},
      {"[1,2]", Duplicates::Refuse, nullptr, "0=1;1=2;"},
      {"[1]", Duplicates::Refuse, "invalid length 1, expected struct Sample with 3 elements", ""},
      {"[1,2,3,4]", Duplicates::Refuse, "invalid length 4, expected 3 elements in sequence", ""},
      {"\"x\"", Duplicates::Refuse, "invalid type: string \"x\", expected struct Sample", ""},
  };
  for (const Case& c : cases) {
    Seen seen;
    auto r = walk_record(v(c.text), kShape, c.duplicates, FieldVisitor(seen));
    if (c.error) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    std::string got;
    for (auto& [i, text] : seen.fields) got += std::to_string(i) + "=" + text + ";";
    EXPECT_EQ(got, c.fields) << c.text;
  }
  Seen seen;
  // require_fields names the first missing index of those asked for.
  auto mask = walk_record(v("{\"third\":1}"), kShape, Duplicates::Refuse, FieldVisitor(seen));
  ASSERT_TRUE(mask);
  EXPECT_EQ(require_fields(*mask, kShape, {0, 1}).error(), "missing field `first`");
  EXPECT_TRUE(require_fields(*mask, kShape, {2}));
}

// find_tag returns a pointer to the tag's value. A repeated tag is refused under Refuse and the
// last one is taken under LastWins. An absent tag is reported as a missing field.
TEST(JsonRead, FindsTagsAnywhere) {
  Value tagged = v("{\"a\":1,\"kind\":\"free\"}");
  auto tag = find_tag(*tagged.if_object(), "kind", Duplicates::Refuse);
  ASSERT_TRUE(tag);
  EXPECT_EQ(*(*tag)->if_string(), "free");
  Value twice = v("{\"kind\":\"a\",\"kind\":\"b\"}");
  EXPECT_EQ(find_tag(*twice.if_object(), "kind", Duplicates::Refuse).error(), "duplicate field `kind`");
  EXPECT_EQ(*(*find_tag(*twice.if_object(), "kind", Duplicates::LastWins))->if_string(), "b");
  EXPECT_EQ(find_tag(*v("{}").if_object(), "kind", Duplicates::Refuse).error(), "missing field `kind`");
}

}  // namespace
}  // namespace plixta::json
