/*
 * Works on UTF-8 held as raw bytes. decode_utf8 is the single decoder: validation, lossy repair,
 * trimming, counting and truncation all walk the string by calling it at each offset, and they
 * treat a zero return as an invalid byte. The private helpers build on it. invalid_length sizes a
 * bad run for replacement, previous_start finds where a code point begins when scanning backward,
 * and step turns a failed decode into a one-byte advance. The ASCII case helpers touch only the 26
 * letters. The Base64 pair uses the standard alphabet, and decoding accepts only canonical padded
 * text.
 */
#include "textutil/text.hpp"

#include <array>

namespace plixta::text {
namespace {

// Length of the maximal invalid subpart at s[i] (where no well-formed
// sequence starts): the longest run that is still the start of some
// well-formed sequence, at least one byte.
std::size_t invalid_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  // For E0, ED, F0 and F4 the second byte has a narrower range than later continuation bytes. This
  // keeps overlong forms, surrogates and values above U+10FFFF out of the subpart. For example, ED
  // A0 fails at n == 1 because A0 is above 9F, so it counts as one invalid byte, not two.
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 through FF never start a sequence, so each is a one-byte
    // invalid subpart on its own.
    return 1;
  }
  std::size_t n = 1;
  // Counts the lead byte plus each following byte that could still continue it, and stops at the
  // string end. For example, E2 82 41 gives len 3: 82 fits the second-byte range, then 41 is no
  // continuation, so the result is 2.
  while (n < len && i + n < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (n == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) break;
    ++n;
  }
  return n;
}

// Start of the code point that ends at s[end - 1].
std::size_t previous_start(std::string_view s, std::size_t end) {
  // Requires end > 0. The function walks back over at most three continuation bytes to a candidate
  // lead, then accepts it only if a decode from there ends exactly at end. For example, with C3 A9
  // and end = 2 it returns 0. Any other tail makes the last byte stand alone, so an invalid tail
  // is stepped over one byte at a time.
  std::size_t start = end - 1;
  for (std::size_t back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++back) {
    --start;
  }
  char32_t cp;
  if (decode_utf8(s, start, cp) == end - start) return start;
  return end - 1;
}

// One step over `s` at `i`: a well-formed sequence, or one invalid byte.
std::size_t step(std::string_view s, std::size_t i) {
  char32_t cp;
  const std::size_t n = decode_utf8(s, i, cp);
  // A failed decode still advances one byte, so the counting and truncation loops always progress
  // and treat each invalid byte as one unit.
  return n == 0 ? 1 : n;
}

// The index of a character in this string is its 6-bit value; base64_value is the inverse and
// answers -1 for anything else, including '='.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& out) {
  // Precondition: i < s.size(), since s[i] is read without a check.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // Each lead range fixes the sequence length, keeps the payload bits of the lead byte and sets
  // the smallest value that truly needs that many bytes. C0 and C1 can only start overlong
  // two-byte forms, so they fall to the failure branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of s fails as a whole rather than reading past it.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong encodings, surrogates, and F4 leads above U+10FFFF. For example, E0 80 80
  // builds cp = 0, which is below min 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

std::size_t first_invalid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    const std::size_t n = decode_utf8(s, i, cp);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view s) { return first_invalid_utf8(s) == std::string_view::npos; }

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    const std::size_t n = decode_utf8(s, i, cp);
    // Each maximal invalid subpart adds one replacement sequence. So E2 82 41 becomes one
    // replacement followed by 'A', not two replacements.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += invalid_length(s, i);
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    const std::size_t n = decode_utf8(s, i, cp);
    if (n == 0 || !is_white_space(cp)) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t start = previous_start(s, end);
    char32_t cp;
    const std::size_t n = decode_utf8(s, start, cp);
    // n != end - start rejects a candidate that would not end exactly at end. A lone lead or
    // continuation byte fails to decode and ends the trim there. For example, 'a' C2 A0 (no-break
    // space) trims to "a".
    if (n == 0 || n != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

// Trims the start first, so the backward scan sees only the remainder; an input made only of white
// space becomes empty.
std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::size_t code_point_count(std::string_view s) {
  std::size_t count = 0;
  // For example, 'a', C3 A9 and FF give 3: one for 'a', one for the two-byte sequence, and one for
  // the invalid FF.
  for (std::size_t i = 0; i < s.size(); i += step(s, i)) ++count;
  return count;
}

std::string_view truncate_code_points(std::string_view s, std::size_t max) {
  std::size_t i = 0;
  // A max of 0 yields an empty view, and a max at or above the count returns s whole.
  for (std::size_t count = 0; i < s.size() && count < max; ++count) i += step(s, i);
  return s.substr(0, i);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so it passes through unchanged and
// the result stays valid UTF-8 when the input was.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Byte lengths must match, and the comparison goes byte by byte, so non-ASCII letters that
  // differ only in case still differ.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> base64_decode_strict(std::string_view text, std::string* error) {
  auto refuse = [&](std::string message) -> std::optional<std::string> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Padding is required, so every valid input is a multiple of four long. Empty text passes and
  // decodes to an empty string.
  if (text.size() % 4 != 0) return refuse("Invalid input length");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // '=' is accepted only in the third or fourth place of the final quartet. Any symbol after a
      // '=' is refused, so "QQ=A" fails while "QQ==" passes. A '=' anywhere else reaches
      // base64_value and is reported as an invalid symbol.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return refuse("Invalid padding");
      v[k] = base64_value(c);
      if (v[k] < 0) return refuse("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(i + k) + ".");
    }
    // Each v entry is 0 to 63, so the four fit the low 24 bits; padded places count as zero.
    const unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // With two pads only 8 bits are carried, so the low 4 bits of the second symbol are spare and
    // must be zero. "QR==" is refused (R = 17, and 17 & 15 = 1), while "QQ==" decodes to 'A'. With
    // one pad, the low 2 bits of the third symbol are spare.
    if (pad == 2 && (v[1] & 0x0F) != 0) return refuse("Invalid last symbol, offset " + std::to_string(i + 1) + ".");
    if (pad == 1 && (v[2] & 0x03) != 0) return refuse("Invalid last symbol, offset " + std::to_string(i + 2) + ".");
    // Each quartet yields 3 - pad bytes.
    out.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // The output is four characters per started group of three, so 4 bytes give 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned t = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(t >> 18) & 63];
    out += kAlphabet[(t >> 12) & 63];
    out += kAlphabet[(t >> 6) & 63];
    out += kAlphabet[t & 63];
  }
  // A one-byte tail gives two symbols and "==", and a two-byte tail gives three symbols and "=".
  // For example, 'A' (0x41) makes t = 0x410000, whose symbols are 16 and 16, giving "QQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned t = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) t |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(t >> 18) & 63];
    out += kAlphabet[(t >> 12) & 63];
    out += rest == 2 ? kAlphabet[(t >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string cut_for_message(std::string_view value) {
  // Compares byte sizes: when truncation kept everything, the value comes back with no ellipsis. A
  // value of 201 code points keeps 200 and gains "...".
  const std::string_view kept = truncate_code_points(value, kMessageValueLimit);
  if (kept.size() == value.size()) return std::string(value);
  return std::string(kept) + "...";
}

}  // namespace plixta::text
