/*
 * Checks the time helpers, which format and parse RFC 3339 stamps, and the text helpers: Unicode
 * trimming, code point counting and cutting, UTF-8 checks and lossy repair, ASCII case mapping and
 * strict Base64. Each test runs table rows through a helper and compares exact strings, so any
 * change to digit counts, offsets or error wording fails here. Where both directions exist, the
 * test also checks the round trip: a formatted time must parse back to the same instant, and
 * encoded bytes must decode back unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "textutil/text.hpp"
#include "util/time.hpp"

namespace plixta {
namespace {

TEST(TimeFormat, WritesUtcWithTheFewestExactFractionDigits) {
  using namespace std::chrono;
  // Days since the epoch for the calendar date, plus the time of day; each row adds its sub-second
  // part to this base.
  const time::Timestamp base = time::Timestamp(sys_days(year_month_day(year(2026), month(12), day(15))).time_since_epoch()) +
                               hours(4) + minutes(43) + seconds(7);
  struct Case {
    nanoseconds extra;
    const char* text;
  };
  // The fraction is written in whole groups of three digits, the fewest that keep it exact. So 120
  // ms gives .120, not .12; 120001 µs needs six digits; 1 ns needs nine; and a zero fraction is
  // left out.
  const Case cases[] = {
      {nanoseconds(0), "2026-12-15T04:43:07+00:00"},
      {milliseconds(120), "2026-12-15T04:43:07.120+00:00"},
      {microseconds(120001), "2026-12-15T04:43:07.120001+00:00"},
      {nanoseconds(1), "2026-12-15T04:43:07.000000001+00:00"},
      {nanoseconds(100000), "2026-12-15T04:43:07.000100+00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time::format_rfc3339(base + c.extra), c.text);
    auto back = time::parse_rfc3339(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, base + c.extra);
  }
  EXPECT_EQ(time::format_rfc3339(time::Timestamp{}), "1970-01-01T00:00:00+00:00");
}

TEST(TimeParse, AcceptsOffsetsAndRefusesMalformedStamps) {
  auto utc = time::parse_rfc3339("2026-01-02T03:04:05Z");
  ASSERT_TRUE(utc);
  // Every form names the same instant. Lower-case t and z, a space separator and a zero fraction
  // are accepted, and the offset is subtracted, so 23:34:05 at -03:30 on the first is 03:04:05 on
  // the second.
  for (const char* same : {"2026-01-02T03:04:05+00:00", "2026-01-02t03:04:05z", "2026-01-02T05:04:05+02:00",
                           "2026-01-01T23:34:05-03:30", "2026-01-02 03:04:05.000Z"}) {
    auto t = time::parse_rfc3339(same);
    ASSERT_TRUE(t) << same;
    EXPECT_EQ(*t, *utc) << same;
  }
  // A tenth fraction digit is accepted, but the result keeps only nanosecond precision.
  EXPECT_EQ(time::format_rfc3339(*time::parse_rfc3339("2026-01-02T03:04:05.1234567891Z")),
            "2026-01-02T03:04:05.123456789+00:00");
  // These are refused: no offset, 30 February, hour 24, a dot with no digits, an offset with no
  // colon, and any text before or after the stamp. The error repeats the whole input.
  for (const char* bad : {"", "2026-01-02", "2026-01-02T03:04:05", "2026-02-30T00:00:00Z", "2026-01-02T24:00:00Z",
                          "2026-01-02T03:04:05.Z", "2026-01-02T03:04:05+0100", "2026-01-02T03:04:05Z ",
                          "x2026-01-02T03:04:05Z"}) {
    auto t = time::parse_rfc3339(bad);
    ASSERT_FALSE(t) << bad;
    EXPECT_EQ(t.error(), std::string("Invalid RFC 3339 timestamp: ") + bad);
  }
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xc2\xa0\xe3\x80\x80name\xe2\x80\xa8\xc2\x85", "name"},  // NBSP, ideographic space, line sep, NEL
      {"\xe2\x80\x8bzero-width\xe2\x80\x8b", "\xe2\x80\x8bzero-width\xe2\x80\x8b"},  // U+200B is not White_Space
      {"\xef\xbb\xbf x", "\xef\xbb\xbf x"},                                        // neither is the BOM
      {"   ", ""},
      {"\xff ", "\xff"},
  };
  // The invalid byte in the last row is kept as content; only the space after it is trimmed.
  for (const Case& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
  EXPECT_EQ(text::trim_start("  a  "), "a  ");
  EXPECT_EQ(text::trim_end("  a  "), "  a");
}

TEST(Text, CountsAndCutsCodePoints) {
  EXPECT_EQ(text::code_point_count(""), 0u);
  EXPECT_EQ(text::code_point_count("abc"), 3u);
  EXPECT_EQ(text::code_point_count("\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"), 3u);  // é 日 😀
  // Each byte that does not start a valid sequence counts as one code point.
  EXPECT_EQ(text::code_point_count("\xff\xfe"), 2u);
  // Cuts after the second code point, never inside a multi-byte sequence; a limit past the end
  // returns the input unchanged.
  EXPECT_EQ(text::truncate_code_points("\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", 2), "\xc3\xa9\xe6\x97\xa5");
  EXPECT_EQ(text::truncate_code_points("ab", 5), "ab");
}

// The one decoder's notion of well-formed, as validation, the first bad
// offset and the lossy form (one U+FFFD per maximal invalid subpart) see it.
TEST(Text, DecodesOnlyWellFormedUtf8) {
  struct Case {
    std::string in;
    std::size_t first_invalid;  // npos: valid
    std::string lossy;
  };
  const std::string r = "\xef\xbf\xbd";
  const std::size_t ok = std::string::npos;
  // Offsets point at the first byte of the bad sequence: 1 after "a" and 2 after "ab". A NUL byte
  // is well-formed.
  const Case cases[] = {
      {"plain \xc3\xa9\xf0\x9f\x98\x80", ok, "plain \xc3\xa9\xf0\x9f\x98\x80"},
      {"a\xc0\xaf" "b", 1, "a" + r + r + "b"},              // overlong "/"
      {"a\xed\xa0\x80" "b", 1, "a" + r + r + r + "b"},      // surrogate U+D800
      {"\xf4\x90\x80\x80", 0, r + r + r + r},           // above U+10FFFF
      {"ab\xe2\x82", 2, "ab" + r},                        // cut short: one subpart
      {"\xe2\x82x", 0, r + "x"},
      {"\xf0\x9f\x98", 0, r},                             // one cut-short emoji
      {"\x80", 0, r},
      {std::string("nul\0ok", 6), ok, std::string("nul\0ok", 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::first_invalid_utf8(c.in), c.first_invalid) << c.in;
    EXPECT_EQ(text::is_valid_utf8(c.in), c.first_invalid == ok) << c.in;
    EXPECT_EQ(text::utf8_lossy(c.in), c.lossy) << c.in;
  }
}

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
  // Only A to Z and a to z change; the bytes of non-ASCII letters pass through untouched.
  EXPECT_EQ(text::ascii_lower("PNG \xc3\x89t\xc3\xa9 Z"), "png \xc3\x89t\xc3\xa9 z");
  EXPECT_EQ(text::ascii_upper("jpeg\xc3\xa9"), "JPEG\xc3\xa9");
  EXPECT_TRUE(text::equal_ignoring_ascii_case("X-Export-Path", "x-export-PATH"));
  EXPECT_FALSE(text::equal_ignoring_ascii_case("x-image", "x-image-id"));
}

TEST(Text, Base64IsStrictAndRoundTrips) {
  // Empty input, each padding length, and bytes that include NUL and a high byte must all survive
  // encode then decode.
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                                  std::string("\0\xff\x10 bytes", 9)}) {
    const auto decoded = text::base64_decode_strict(text::base64_encode(bytes));
    ASSERT_TRUE(decoded) << bytes;
    EXPECT_EQ(*decoded, bytes);
  }
  EXPECT_EQ(text::base64_encode("fo"), "Zm8=");
  // '=' is symbol 61 and '-' is symbol 45, with offsets counted from 0. In the last two rows the
  // final symbol carries set bits that the decoded bytes would not use.
  const std::pair<std::string, std::string> refused[] = {
      {"Zm8", "Invalid input length"},
      {"Zm9=Zm8=", "Invalid symbol 61, offset 3."},  // padding only at the end
      {"Zm=v", "Invalid padding"},
      {"Zm-v", "Invalid symbol 45, offset 2."},
      {"Zm9=", "Invalid last symbol, offset 2."},  // spare bits set
      {"Zh==", "Invalid last symbol, offset 1."},
  };
  for (const auto& [in, why] : refused) {
    std::string error;
    EXPECT_FALSE(text::base64_decode_strict(in, &error)) << in;
    EXPECT_EQ(error, why) << in;
  }
}

}  // namespace
}  // namespace plixta
