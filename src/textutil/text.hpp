#pragma once
// The one text module of the core, on UTF-8 bytes: decoding and validation,
// trimming by the Unicode White_Space property, lengths in code points,
// ASCII case, and strict Base64.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plixta::text {

// The length of the well-formed UTF-8 sequence at s[i] (its value in `cp`),
// or 0 when none starts there (overlong forms, surrogates and values above
// U+10FFFF are not well formed).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);
bool is_valid_utf8(std::string_view s);
// Offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t first_invalid_utf8(std::string_view s);
// Each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view s);

// Trimming stops at a byte that starts no well-formed sequence. A
// byte-order mark is not white space.
bool is_white_space(char32_t c);
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Code points in `s`; a byte that does not start a well-formed sequence
// counts as one.
std::size_t code_point_count(std::string_view s);
// The first `max` code points of `s`, never splitting a sequence.
std::string_view truncate_code_points(std::string_view s, std::size_t max);

// A value that an error text repeats: its first 200 code points, followed by
// "..." when it is longer, so that a huge input never gives a huge error.
inline constexpr std::size_t kMessageValueLimit = 200;
std::string cut_for_message(std::string_view value);

char ascii_lower(char c);
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Standard Base64 (RFC 4648 alphabet with "+" and "/"), canonical only:
// padding required, spare bits zero, nothing outside the alphabet.
// Answers the decoded bytes or the reason it is not valid.
std::optional<std::string> base64_decode_strict(std::string_view s, std::string* error = nullptr);
std::string base64_encode(std::string_view bytes);

}  // namespace plixta::text
