/*
 * Implements the shared text helpers on top of one UTF-8 decoder, decode_one, which answers a code
 * point's byte length, or 0 for anything not well-formed. is_valid_utf8, utf8_lossy and both
 * trimming functions walk the text with it. utf8_lossy also uses invalid_length to decide how many
 * bytes one replacement character covers. The Base64 pair uses the standard 64-symbol alphabet,
 * and decoding refuses non-canonical input, giving the reason through an optional string.
 */
#include "images/text.hpp"

#include <array>

namespace plixta::images {
namespace {

// Decodes one code point at `i`; answers its length or 0 when invalid.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above fall to the else branch and are refused. Other
  // overlong or out-of-range forms are caught by the minimum and maximum check after decoding.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, which is below the three-byte minimum 0x800, so it is refused.
  // ED A0 80 decodes to 0xD800, a surrogate, and is refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

// The length of a valid UTF-8 prefix of an invalid sequence, so that one
// maximal invalid subpart becomes one replacement character.
std::size_t invalid_length(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) {
    char32_t ignored;
    // Decoding is retried on a view that ends just after byte i+n. If that cut decodes, the run
    // stops; otherwise each following continuation byte joins it, up to four bytes in all. Trace:
    // for E0 80 80 both the two-byte and three-byte cuts fail, so n reaches 3 and one U+FFFD
    // replaces all three bytes.
    if (decode_one(s.substr(0, i + n + 1), i, ignored) != 0) break;
    ++n;
  }
  return n;
}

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

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const std::size_t n = decode_one(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const std::size_t n = decode_one(bytes, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += invalid_length(bytes, i);
      continue;
    }
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    // The set is 0x09 to 0x0D, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
    // U+202F, U+205F and U+3000. U+FEFF is not in it.
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const std::size_t n = decode_one(text, i, cp);
    // Trimming stops at the first invalid byte as well as at the first non-space character, so
    // invalid bytes are never trimmed away.
    if (n == 0 || !is_white_space(cp)) break;
    i += n;
  }
  return text.substr(i);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_white_space_start(text);
  // Walk forward remembering where the last non-space character ended.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_one(text, i, cp);
    // An invalid byte counts as content one byte long, so it and everything before it are kept.
    if (n == 0) {
      n = 1;
      end = i + 1;
    } else if (!is_white_space(cp)) {
      end = i + n;
    }
    i += n;
  }
  // Example: for "a" followed by a space and U+3000 (three bytes), end stays 1 after the "a", so
  // only "a" is returned.
  return text.substr(0, end);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// lower_prefix must already be lowercase, because only the text's ASCII letters are folded. The
// text "DATA:" matches the prefix "data:" but not the prefix "DATA:".
bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

std::optional<std::string> base64_decode_strict(std::string_view text, std::string* error) {
  auto refuse = [&](std::string message) -> std::optional<std::string> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (text.size() % 4 != 0) return refuse("Invalid input length");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // '=' is taken only in the third or fourth place of the final group. Anywhere else it is an
      // invalid symbol, and a non-'=' after one is invalid padding.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return refuse("Invalid padding");
      v[k] = base64_value(c);
      if (v[k] < 0) return refuse("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(i + k) + ".");
    }
    const unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // The spare bits must be zero: with "==" the low four bits of the second symbol, with "=" the
    // low two bits of the third. "QQ==" decodes to "A", but "QR==" is refused because R leaves 1
    // in those bits.
    if (pad == 2 && (v[1] & 0x0F) != 0) return refuse("Invalid last symbol, offset " + std::to_string(i + 1) + ".");
    if (pad == 1 && (v[2] & 0x03) != 0) return refuse("Invalid last symbol, offset " + std::to_string(i + 2) + ".");
    // A group gives three bytes; one '=' drops the last byte and two drop the last two.
    out.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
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
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned t = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) t |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(t >> 18) & 63];
    out += kAlphabet[(t >> 12) & 63];
    // A one-byte tail ends in "==" and a two-byte tail in "=". For example, "A" encodes as "QQ==".
    out += rest == 2 ? kAlphabet[(t >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace plixta::images
