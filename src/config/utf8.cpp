/*
 * Checks that text is well-formed UTF-8 and trims Unicode white space from its ends. Both walk the
 * bytes one code point at a time through a shared decoder that refuses overlong forms, surrogates
 * and values above U+10FFFF.
 */
#include "config/utf8.hpp"

#include <cstdint>

namespace plixta::config {
namespace {

// Decodes one code point at `at`; answers its length, or 0 when invalid.
std::size_t decode(std::string_view s, std::size_t at, char32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(at);
  // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
  // 11110xxx gives 4, while a continuation byte or a byte from 0xF8 up gives 0.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || at + len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(at + i) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Worked case: C3 A9 builds (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and is kept; C0 80
  // builds 0, which is below 0x80 and is refused as overlong.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp;
    const std::size_t len = decode(text, at, cp);
    if (len == 0) return false;
    at += len;
  }
  return true;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0, end = 0, at = 0;
  bool seen = false;
  while (at < text.size()) {
    char32_t cp = 0;
    std::size_t len = decode(text, at, cp);
    // A byte that does not start a valid sequence is stepped over as a one-byte unit, so the walk
    // always advances.
    if (len == 0) len = 1;
    if (!is_white_space(cp)) {
      if (!seen) begin = at;
      seen = true;
      end = at + len;
    }
    at += len;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

}  // namespace plixta::config
