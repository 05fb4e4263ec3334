/*
 * UTF-8 helpers that walk text one step at a time with decode, which accepts only well-formed
 * shortest-form sequences and otherwise consumes a single byte as U+FFFD. trim_start walks
 * forward, trim_end walks backward through previous_start, and counting and truncation use the
 * same step. A malformed byte therefore counts as one code point and is never split from or joined
 * to its neighbours.
 */
#include "util/text.hpp"

namespace plixta::text {

namespace {

// Length and value of the well-formed UTF-8 sequence at s[i]; length 1 and
// value U+FFFD for a byte that starts none.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  // A read past the end gives 0, which fails the continuation test, so a sequence cut short at the
  // end decodes as one invalid byte.
  auto b = [&](std::size_t k) -> unsigned { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  unsigned b0 = b(0);
  cp = 0xFFFD;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // Lead bytes C0 and C1 are excluded because they could only encode ASCII in an overlong form.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    cp = ((b0 & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    char32_t v = ((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Overlong three-byte forms below U+0800 and UTF-16 surrogates are refused; ED A0 80 gives
    // D800 and is consumed as a single byte.
    if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
      cp = v;
      return 3;
    }
    return 1;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t v = ((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (v >= 0x10000 && v <= 0x10FFFF) {
      cp = v;
      return 4;
    }
  }
  return 1;
}

// Start of the code point that ends at s[end - 1].
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  // Backs up over at most three continuation bytes; when the sequence found there does not end
  // exactly at end, the last byte is taken as a code point of its own.
  for (std::size_t back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++back) {
    --start;
  }
  char32_t cp;
  if (decode(s, start, cp) == end - start) return start;
  return end - 1;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t n = decode(s, i, cp);
    if (!is_white_space(cp) || (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80)) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = previous_start(s, end);
    char32_t cp;
    std::size_t n = decode(s, start, cp);
    // Stops at the first code point, counting from the end, that is not white space or whose
    // decoded length does not match the bytes before end.
    if (n != end - start || !is_white_space(cp) || (n == 1 && static_cast<unsigned char>(s[start]) >= 0x80)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::size_t code_point_count(std::string_view s) {
  std::size_t count = 0;
  char32_t cp;
  // Each step advances at least one byte, so the loop ends; "a\xFFb" counts 3.
  for (std::size_t i = 0; i < s.size(); i += decode(s, i, cp)) ++count;
  return count;
}

std::string_view truncate_code_points(std::string_view s, std::size_t max) {
  std::size_t i = 0;
  char32_t cp;
  // Truncating "héllo" to 2 gives "hé", which is 3 bytes.
  for (std::size_t count = 0; i < s.size() && count < max; ++count) i += decode(s, i, cp);
  return s.substr(0, i);
}

}  // namespace plixta::text
