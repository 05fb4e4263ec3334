#pragma once
// Small text helpers the image and export commands share: UTF-8 checks,
// Unicode white-space trimming, ASCII case folding and strict Base64.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plixta::images {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The Unicode White_Space characters at both ends (or the start) removed;
// the text must be valid UTF-8. A byte-order mark is not white space.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
bool is_white_space(char32_t c);
std::string ascii_lower(std::string_view text);
bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix);

// Standard Base64 (RFC 4648 alphabet with "+" and "/"), canonical only:
// padding required, spare bits zero, nothing outside the alphabet.
// Answers the decoded bytes or the reason it is not valid.
std::optional<std::string> base64_decode_strict(std::string_view text, std::string* error = nullptr);
std::string base64_encode(std::string_view bytes);

}  // namespace plixta::images
