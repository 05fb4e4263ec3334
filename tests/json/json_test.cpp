/*
 * Checks the JSON parser, the compact and pretty writers, format_double and the streaming Reader
 * against exact texts. Errors end in a line and column. Integers stay apart from floats, and
 * objects keep their members in read order, duplicates included. Nesting stops at the 128th level
 * in both parse and Reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace plixta::json {
namespace {

struct WriteCase {
  const char* text;
  const char* compact;
};

TEST(JsonParse, ReadsAndWritesBackCompact) {
  const WriteCase cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"[1, 1.0, -0, -0.0, 0.5, 1e2, 1E-2, 2.5e+3]", "[1,1.0,0,-0.0,0.5,100.0,0.01,2500.0]"},
      {"{\"b\" : 1, \"a\":[ ] , \"c\":{}}", "{\"b\":1,\"a\":[],\"c\":{}}"},
      {"\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"é😀/\\b\\f\\n\\r\\t\\\"\\\\\""},
      {"\"\x7f\"", "\"\x7f\""},
      {"\"\\u001f\\u0000\"", "\"\\u001f\\u0000\""},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      // Integers beyond 64 bits are read as floats.
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"1e-400", "0.0"},
  };
  for (const WriteCase& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(write_compact(*v), c.compact) << c.text;
  }
}

// A number without a dot or exponent is Int, and becomes UInt once it exceeds the signed 64-bit
// range. 1E400 overflows and is refused. Equality tells 1 from 1.0 and respects array order, but
// ignores object member order.
TEST(JsonParse, KeepsIntegersApartFromFloats) {
  struct Case {
    const char* text;
    Kind kind;
  };
  const Case cases[] = {
      {"3", Kind::Int},          {"-3", Kind::Int},    {"3.0", Kind::Float},
      {"3e0", Kind::Float},      {"-0", Kind::Int},    {"9223372036854775808", Kind::UInt},
      {"1E400", Kind::Null},  // refused, see below
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    if (c.kind == Kind::Null) {
      EXPECT_FALSE(v) << c.text;
      continue;
    }
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
  }
  EXPECT_NE(*parse("1"), *parse("1.0"));
  EXPECT_EQ(*parse("{\"a\":1,\"b\":[2.5]}"), *parse("{\"b\":[2.5],\"a\":1}"));
  EXPECT_NE(*parse("[1,2]"), *parse("[2,1]"));
}

TEST(JsonParse, RefusesWithPosition) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
      {"[\n  tru]", "expected ident at line 2 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
}

// Each cut, overlong, surrogate, out-of-range or stray byte sequence inside a string is refused
// with a position. Well-formed multi-byte sequences pass.
TEST(JsonParse, InvalidUtf8IsAReadError) {
  const std::string cases[] = {
      "\"\xff\"",              // never valid
      "\"\xc3\"",              // cut sequence
      "\"\xc0\xaf\"",          // overlong
      "\"\xe0\x80\xaf\"",      // overlong, three bytes
      "\"\xed\xa0\x80\"",      // encoded surrogate
      "\"\xf4\x90\x80\x80\"",  // above U+10FFFF
      "\"ok\x80\"",            // stray continuation byte
  };
  for (const std::string& c : cases) {
    auto v = parse(c);
    ASSERT_FALSE(v) << c;
    EXPECT_TRUE(v.error().starts_with("invalid unicode code point at line 1 column ")) << v.error();
  }
  // Outside strings any non-ASCII byte is no token at all.
  EXPECT_EQ(parse("\xff").error(), "expected value at line 1 column 1");
  EXPECT_TRUE(parse("\"\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9\""));
}

// 127 brackets parse, and the 128th opening bracket trips the limit at column 128. Objects count
// alike: 127 nested objects holding 1 pass, while {} in place of the 1 adds the 128th level.
TEST(JsonParse, NestingStopsAtTheHundredTwentyEighthLevel) {
  auto nested = [](int depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_TRUE(parse(nested(127, '[', ']')));
  auto too_deep = parse(nested(128, '[', ']'));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 128");

  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  EXPECT_TRUE(parse(objects + "1" + std::string(127, '}')));
  EXPECT_FALSE(parse(objects + "{}" + std::string(127, '}')));
}

// find returns the first member with a key. sorted_generic keeps the last member per key and
// orders keys by bytes, so B sorts before a.
TEST(JsonParse, KeepsDuplicateKeysAsRead) {
  auto v = parse("{\"a\":1,\"b\":2,\"a\":3}");
  ASSERT_TRUE(v);
  const Object& o = *v->if_object();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(*o.find("a")->if_int(), 1);  // the first answers
  EXPECT_EQ(write_compact(*v), "{\"a\":1,\"b\":2,\"a\":3}");
  // The generic form keeps the last, with keys in byte order.
  EXPECT_EQ(write_compact(sorted_generic(*v)), "{\"a\":3,\"b\":2}");
  EXPECT_EQ(write_compact(sorted_generic(*parse("[{\"b\":{\"d\":1,\"c\":2},\"B\":0,\"a\":null}]"))),
            "[{\"B\":0,\"a\":null,\"b\":{\"c\":2,\"d\":1}}]");
}

// push_back always appends. set overwrites only the first member with the key, or appends a new
// one. erase removes every member with the key and reports whether any existed. find gives nullptr
// for a missing key or a non-object, and number_or gives the fallback for non-numbers.
TEST(JsonObject, SetEraseAndFind) {
  Object o{{"a", 1}, {"b", "x"}};
  o.push_back("a", 2);
  o.set("a", 5);  // replaces the first
  EXPECT_EQ(write_compact(Value(o)), "{\"a\":5,\"b\":\"x\",\"a\":2}");
  o.set("c", true);
  EXPECT_TRUE(o.erase("a"));  // every member of that key
  EXPECT_FALSE(o.erase("zz"));
  EXPECT_EQ(write_compact(Value(o)), "{\"b\":\"x\",\"c\":true}");
  EXPECT_EQ(Value(o).find("missing"), nullptr);
  EXPECT_EQ(Value(3).find("a"), nullptr);
  EXPECT_DOUBLE_EQ(Value(3).number_or(-1), 3.0);
  EXPECT_DOUBLE_EQ(Value("3").number_or(-1), -1.0);
  EXPECT_STREQ(kind_name(Kind::UInt), "integer");
  EXPECT_STREQ(kind_name(Kind::Object), "object");
}

// Plain decimals with a trailing .0 cover 1e-5 to 1e15, and exponent form is used from 1e16 and
// below 1e-5. The loop checks that every text reads back exactly. 9007199254740993.0 is not
// representable, so that literal already holds 9007199254740992. Infinity prints as null.
TEST(JsonWrite, NumberForms) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e20, "1e20"},
      {123456789012345680000.0, "1.2345678901234568e20"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {9007199254740993.0, "9007199254740992.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_double(c.value), c.text);
    // Every form reads back to the same double.
    auto back = parse(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->number_or(-1), c.value) << c.text;
  }
  EXPECT_EQ(format_double(std::numeric_limits<double>::infinity()), "null");
}

// Empty containers stay on one line, a space follows each colon, and the parsed pretty text equals
// the original Value.
TEST(JsonWrite, PrettyFormUsesTwoSpacesAndNoFinalNewline) {
  auto v = parse("{\"a\":[1,{\"b\":null,\"c\":[]}],\"d\":{},\"e\":\"x\"}");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_pretty(*v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null,\n"
            "      \"c\": []\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {},\n"
            "  \"e\": \"x\"\n"
            "}");
  EXPECT_EQ(write_pretty(Value(Array{})), "[]");
  EXPECT_EQ(*parse(write_pretty(*v)), *v);
}

// Entering a container is done with begin_object or begin_array. next_member and next_item return
// an expected bool that is true while another entry follows, and next_member fills the key.
// read_value or skip_value then consumes that entry. finish requires only white space after the
// value.
TEST(JsonReader, WalksMembersAndItemsWithPositions) {
  Reader reader("{\"a\": [1, 2], \"b\": {\"c\": true}}  ");
  std::string key;
  ASSERT_TRUE(reader.begin_object());
  ASSERT_TRUE(*reader.next_member(key));
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(reader.begin_array());
  int sum = 0;
  while (*reader.next_item()) sum += static_cast<int>(*reader.read_value()->if_int());
  EXPECT_EQ(sum, 3);
  ASSERT_TRUE(*reader.next_member(key));
  EXPECT_EQ(key, "b");
  // peek skips the blank and shows the brace without consuming it, and skip_value then consumes
  // the whole nested object.
  EXPECT_EQ(reader.peek(), '{');
  EXPECT_TRUE(reader.skip_value());
  EXPECT_FALSE(*reader.next_member(key));
  EXPECT_TRUE(reader.finish());

  Reader bad("[1 2]");
  ASSERT_TRUE(bad.begin_array());
  ASSERT_TRUE(*bad.next_item());
  ASSERT_TRUE(bad.read_value());
  auto next = bad.next_item();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), "expected `,` or `]` at line 1 column 4");

  // Skipping checks the same rules without keeping the value.
  for (const char* bad : {"{\"a\":\"\xff\"}", "[1,]", "{\"a\":[1 2]}"}) {
    Reader skipper(bad);
    EXPECT_FALSE(skipper.skip_value()) << bad;
  }
  Reader skip_ok("[{\"a\":[\"x\\n\",-1.5e3,null]},true] 1");
  EXPECT_TRUE(skip_ok.skip_value());
  // Column 34 is the stray 1 after the array and its space.
  EXPECT_EQ(skip_ok.finish().error(), "trailing characters at line 1 column 34");
  const std::string too_deep_text = std::string(128, '[') + std::string(128, ']');
  Reader skip_deep(too_deep_text);
  EXPECT_EQ(skip_deep.skip_value().error(), "recursion limit exceeded at line 1 column 128");

  // The streaming walk counts nesting like the whole-value parser.
  std::string deep = "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}";
  Reader ok(deep);
  ASSERT_TRUE(ok.begin_object());
  ASSERT_TRUE(*ok.next_member(key));
  EXPECT_TRUE(ok.read_value());
  std::string deeper = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
  Reader too(deeper);
  ASSERT_TRUE(too.begin_object());
  ASSERT_TRUE(*too.next_member(key));
  EXPECT_FALSE(too.read_value());
}

}  // namespace
}  // namespace plixta::json
