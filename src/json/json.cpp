/*
 * Implements JSON reading and writing. ParserCore is a short-lived parser over a Reader's text
 * that shares the Reader's position by reference. Each Reader call builds one, moves the Reader's
 * own cursor and, on failure, takes back the error text. parse_value recurses through arrays and
 * objects under a depth limit and can check a value without building it. The Reader methods let
 * record readers walk objects and arrays one member at a time, using first_ to know whether a
 * comma is due and depth_ to apply the same limit. The writers share write_value for compact and
 * indented text, with append_string and append_double giving escaped strings and the number
 * layout.
 */
#include "json/json.hpp"
#include "json/reader.hpp"
#include "textutil/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace plixta::json {

// The parser over the bytes of a Reader. Errors carry the position reached
// when the fault was seen, counted as the number of bytes consumed on that line.
class ParserCore {
 public:
  // Depth counts open brackets. Pull reading starts from the Reader's depth_, so containers opened
  // with begin_object or begin_array count toward the same limit.
  static constexpr int kMaxDepth = 127;

  // pos_ is a reference into the Reader, so every step the core takes also moves the Reader. The
  // core must not outlive the Reader.
  explicit ParserCore(Reader& r) : s_(r.s_), pos_(r.pos_) {}

  std::string take_error() { return std::move(error_); }

 private:
  friend class Reader;
  std::string_view s_;
  std::size_t& pos_;
  std::string error_;
  std::string scratch_;

  static std::string position_text(std::string_view s_, std::size_t pos_, std::string_view message) {
    std::size_t line = 1;
    std::size_t column = 0;
    std::size_t end = std::min(pos_, s_.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    std::string out(message);
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
  }

  std::string at(std::string_view message) const { return position_text(s_, pos_, message); }

  bool error(std::string_view message) {
    error_ = at(message);
    return false;
  }
  // Fault at the byte under the cursor: it counts as consumed.
  bool error_here(std::string_view message) {
    // Counting the bad byte as consumed makes the column point at it rather than before it. At the
    // end of the text nothing is added.
    if (pos_ < s_.size()) ++pos_;
    return error(message);
  }

  void skip_ws() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // With `build` false the value is checked by the same rules but not kept
  // (members skipped by a pull-reading record reader).
  bool parse_value(Value& out, int depth, bool build = true) {
    skip_ws();
    if (pos_ >= s_.size()) return error("EOF while parsing a value");
    char c = s_[pos_];
    switch (c) {
      case 'n': return parse_ident("null", out, Value(nullptr));
      case 't': return parse_ident("true", out, Value(true));
      case 'f': return parse_ident("false", out, Value(false));
      case '"': {
        ++pos_;
        if (!build) {
          scratch_.clear();
          // A skipped string must still be scanned for escapes and bad bytes. It is decoded into
          // scratch_, which is reused and then discarded.
          return parse_string_body(scratch_);
        }
        std::string str;
        if (!parse_string_body(str)) return false;
        out = Value(std::move(str));
        return true;
      }
      case '[': return parse_array(out, depth + 1, build);
      case '{': return parse_object(out, depth + 1, build);
      default:
        // The first byte alone picks a number, so "+1" and ".5" are refused as "expected value".
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return error_here("expected value");
    }
  }

  bool parse_ident(std::string_view word, Value& out, Value v) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos_ >= s_.size()) return error("EOF while parsing a value");
      // A cut-off word such as "nul" at the end of the text is an EOF error, while "nulx" fails at
      // the x.
      if (s_[pos_] != word[i]) return error_here("expected ident");
      ++pos_;
    }
    out = std::move(v);
    return true;
  }

  bool parse_array(Value& out, int depth, bool build) {
    ++pos_;  // '['
    // The bracket is consumed before the check, so the reported column lies just past it.
    if (depth > kMaxDepth) return error("recursion limit exceeded");
    Array items;
    Value skipped;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      if (build) out = Value(std::move(items));
      return true;
    }
    while (true) {
      if (build) {
        // The slot is created first and parsed in place. A failing item leaves a partial array,
        // which is dropped because out is assigned only on success.
        items.emplace_back();
        if (!parse_value(items.back(), depth)) return false;
      } else if (!parse_value(skipped, depth, false)) {
        return false;
      }
      skip_ws();
      if (pos_ >= s_.size()) return error("EOF while parsing a list");
      char c = s_[pos_];
      if (c == ',') {
        ++pos_;
        skip_ws();
        // "[1,]" is refused with the column at the "]".
        if (pos_ < s_.size() && s_[pos_] == ']') return error_here("trailing comma");
        continue;
      }
      if (c == ']') {
        ++pos_;
        break;
      }
      return error_here("expected `,` or `]`");
    }
    if (build) out = Value(std::move(items));
    return true;
  }

  bool parse_object(Value& out, int depth, bool build) {
    ++pos_;  // '{'
    if (depth > kMaxDepth) return error("recursion limit exceeded");
    Object obj;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      if (build) out = Value(std::move(obj));
      return true;
    }
    std::string key;
    Value v;
    while (true) {
      skip_ws();
      if (pos_ >= s_.size()) return error("EOF while parsing an object");
      if (s_[pos_] != '"') {
        // The empty object was handled above, so a "}" where a key is due can only follow a comma:
        // {"a":1,} is a trailing comma.
        if (s_[pos_] == '}') return error_here("trailing comma");
        return error_here("key must be a string");
      }
      ++pos_;
      key.clear();
      if (!parse_string_body(key)) return false;
      skip_ws();
      if (pos_ >= s_.size()) return error("EOF while parsing an object");
      if (s_[pos_] != ':') return error_here("expected `:`");
      ++pos_;
      if (!parse_value(v, depth, build)) return false;
      if (build) obj.push_back(std::move(key), std::move(v));
      skip_ws();
      if (pos_ >= s_.size()) return error("EOF while parsing an object");
      char c = s_[pos_];
      if (c == ',') {
        ++pos_;
        continue;
      }
      if (c == '}') {
        ++pos_;
        break;
      }
      return error_here("expected `,` or `}`");
    }
    if (build) out = Value(std::move(obj));
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool read_hex4(unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) return error("EOF while parsing a string");
      int d = hex_digit(s_[pos_]);
      if (d < 0) return error_here("invalid escape");
      ++pos_;
      out = out * 16 + static_cast<unsigned>(d);
    }
    return true;
  }

  // cp is at most 0x10FFFF here. A single escape gives at most 0xFFFF, and the largest surrogate
  // pair gives exactly 0x10FFFF.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // After the opening quote; consumes the closing one.
  bool parse_string_body(std::string& out) {
    while (true) {
      // Copy a run of plain bytes at once.
      std::size_t start = pos_;
      while (pos_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        // Quotes, backslashes, control bytes and every byte at or above 0x80 end the fast run.
        // Non-ASCII bytes are then checked one sequence at a time below.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      out.append(s_.data() + start, pos_ - start);
      if (pos_ >= s_.size()) return error("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return error_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        char32_t cp;
        // A sequence is copied unchanged when text::decode_utf8 answers a length; a length of 0 is
        // an error.
        const std::size_t n = text::decode_utf8(s_, pos_, cp);
        if (n == 0) return error_here("invalid unicode code point");
        out.append(s_.data() + pos_, n);
        pos_ += n;
        continue;
      }
      // Backslash escape.
      ++pos_;
      if (pos_ >= s_.size()) return error("EOF while parsing a string");
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!read_hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
              if (pos_ >= s_.size()) return error("EOF while parsing a string");
              return error("unexpected end of hex escape");
            }
            pos_ += 2;
            unsigned low = 0;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        // Any other escaped byte, such as \x or \', is refused. The position is already past that
        // byte.
        default: return error("invalid escape");
      }
    }
  }

  bool parse_number(Value& out) {
    std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= s_.size()) return error("EOF while parsing a value");
    char c = s_[pos_];
    if (c == '0') {
      ++pos_;
      // A leading zero may not be followed by another digit: "01" is refused at the 1, while "0.5"
      // and "0e1" are accepted.
      if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') return error_here("invalid number");
    } else if (c >= '1' && c <= '9') {
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    } else {
      return error_here("invalid number");
    }
    std::size_t int_end = pos_;
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      std::size_t digits = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      // A "." needs at least one digit after it, and so does an exponent. "1." at the end of the
      // text is an EOF error, and "1.x" fails at the x.
      if (pos_ == digits) {
        if (pos_ >= s_.size()) return error("EOF while parsing a value");
        return error_here("invalid number");
      }
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      std::size_t digits = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == digits) {
        if (pos_ >= s_.size()) return error("EOF while parsing a value");
        return error_here("invalid number");
      }
    }
    if (!is_float) {
      // from_chars reads the magnitude without the sign, so the full negative range fits.
      // -9223372036854775808 has magnitude 2^63.
      const char* first = s_.data() + start + (negative ? 1 : 0);
      const char* last = s_.data() + int_end;
      std::uint64_t magnitude = 0;
      auto [ptr, ec] = std::from_chars(first, last, magnitude);
      if (ec == std::errc() && ptr == last) {
        if (!negative) {
          out = Value(magnitude);
          return true;
        }
        constexpr std::uint64_t kMinMagnitude = static_cast<std::uint64_t>(INT64_MAX) + 1;
        if (magnitude <= kMinMagnitude) {
          // Negating 2^63 as a signed value would overflow, so that one magnitude goes straight to
          // INT64_MIN.
          out = Value(magnitude == kMinMagnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude));
          return true;
        }
      }
      // Integers beyond the 64-bit ranges are read as floats.
    }
    double d = 0;
    // The float read covers the whole token, sign included. Example: 18446744073709551616
    // overflows the unsigned read and is stored as the float 1.8446744073709552e19.
    auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is refused.
      bool tiny = false;
      for (std::size_t i = start; i < pos_; ++i) {
        if (s_[i] == 'e' || s_[i] == 'E') {
          // Out of range with a negative exponent is taken as underflow: "1e-400" gives 0.0 and
          // "-1e-400" gives -0.0, while "1e400" is refused.
          tiny = i + 1 < pos_ && s_[i + 1] == '-';
          break;
        }
      }
      if (!tiny) return error("number out of range");
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != s_.data() + pos_) {
      return error("invalid number");
    }
    if (!std::isfinite(d)) return error("number out of range");
    out = Value(d);
    return true;
  }
};


namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void append_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\f': esc = "\\f"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      default:
        // The continue skips the flush below, so plain bytes are appended in one block at the next
        // escape or at the end.
        if (c >= 0x20) continue;
    }
    out.append(s.data() + start, i - start);
    if (esc) {
      out += esc;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
  out += '"';
}

namespace {

void append_int(std::string& out, std::int64_t i) {
  // 24 bytes hold any 64-bit integer in decimal, which needs at most 20 characters with its sign.
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, ptr);
}

void append_uint(std::string& out, std::uint64_t u) {
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, u);
  out.append(buf, ptr);
}

void write_value(std::string& out, const Value& v, int indent, bool pretty);

void newline_indent(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

void write_value(std::string& out, const Value& v, int indent, bool pretty) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += *v.if_bool() ? "true" : "false"; return;
    case Kind::Int: append_int(out, *v.if_int()); return;
    case Kind::UInt: append_uint(out, *v.if_uint()); return;
    case Kind::Float: append_double(out, *v.if_float()); return;
    case Kind::String: append_string(out, *v.if_string()); return;
    case Kind::Array: {
      const Array& a = *v.if_array();
      out += '[';
      // Empty containers print as [] or {} even in pretty mode.
      if (a.empty()) {
        out += ']';
        return;
      }
      bool first = true;
      for (const Value& item : a) {
        // A comma goes before each item but the first, then in pretty mode a newline and the
        // deeper indent. The closing bracket returns to the outer indent, so [1,2] prints as "[\n
        // 1,\n  2\n]".
        if (!first) out += ',';
        first = false;
        if (pretty) newline_indent(out, indent + 1);
        write_value(out, item, indent + 1, pretty);
      }
      if (pretty) newline_indent(out, indent);
      out += ']';
      return;
    }
    case Kind::Object: {
      const Object& o = *v.if_object();
      out += '{';
      if (o.empty()) {
        out += '}';
        return;
      }
      bool first = true;
      for (const Member& m : o) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline_indent(out, indent + 1);
        append_string(out, m.first);
        out += pretty ? ": " : ":";
        write_value(out, m.second, indent + 1, pretty);
      }
      if (pretty) newline_indent(out, indent);
      out += '}';
      return;
    }
  }
}

}  // namespace

Result<Value> parse(std::string_view text) {
  Reader reader(text);
  // The text must hold exactly one value, with only white space after it; finish refuses anything
  // else.
  PLIXTA_TRY(Value value, reader.read_value());
  PLIXTA_CHECK(reader.finish());
  return value;
}

char Reader::peek() {
  ParserCore core(*this);
  core.skip_ws();
  // Answers the next non-space byte without consuming it, or '\0' at the end of the text. The
  // white space skipped stays consumed.
  return pos_ < s_.size() ? s_[pos_] : '\0';
}

Result<Value> Reader::read_value() {
  ParserCore core(*this);
  Value v;
  // Starting from depth_ counts the containers already opened by pull reading toward the limit.
  if (!core.parse_value(v, depth_)) return fail(core.take_error());
  // With first_ false, the next next_member or next_item call expects a comma or a closing bracket
  // first.
  first_ = false;
  return v;
}

Status Reader::skip_value() {
  ParserCore core(*this);
  Value ignored;
  if (!core.parse_value(ignored, depth_, false)) return fail(core.take_error());
  first_ = false;
  return {};
}

Status Reader::begin_object() {
  ParserCore core(*this);
  core.skip_ws();
  if (pos_ >= s_.size()) return fail(at("EOF while parsing a value"));
  if (s_[pos_] != '{') {
    // The wrong byte is consumed before the message is built, so the column points at it, as
    // error_here does in the core.
    ++pos_;
    return fail(at("expected `{`"));
  }
  ++pos_;
  // depth_ rises with each opened container and falls when next_member or next_item consumes its
  // closing bracket.
  if (++depth_ > ParserCore::kMaxDepth) return fail(at("recursion limit exceeded"));
  first_ = true;
  return {};
}

// Answers true with the key read and the ':' consumed, after which the caller must read or skip
// exactly one value. Answers false once the '}' is consumed. One first_ flag serves every level:
// closing an inner container leaves it false, so the outer loop then expects a comma.
Result<bool> Reader::next_member(std::string& key) {
  ParserCore core(*this);
  core.skip_ws();
  if (pos_ >= s_.size()) return fail(at("EOF while parsing an object"));
  char c = s_[pos_];
  if (first_) {
    first_ = false;
    if (c == '}') {
      ++pos_;
      --depth_;
      return false;
    }
  } else {
    if (c == '}') {
      ++pos_;
      --depth_;
      return false;
    }
    if (c != ',') {
      ++pos_;
      return fail(at("expected `,` or `}`"));
    }
    ++pos_;
    core.skip_ws();
    if (pos_ >= s_.size()) return fail(at("EOF while parsing an object"));
    c = s_[pos_];
  }
  if (c != '"') {
    ++pos_;
    // After a comma, a "}" where a key is due is a trailing comma; any other non-string is not a
    // key.
    return fail(at(c == '}' ? "trailing comma" : "key must be a string"));
  }
  ++pos_;
  key.clear();
  if (!core.parse_string_body(key)) return fail(core.take_error());
  core.skip_ws();
  if (pos_ >= s_.size()) return fail(at("EOF while parsing an object"));
  if (s_[pos_] != ':') {
    ++pos_;
    return fail(at("expected `:`"));
  }
  ++pos_;
  return true;
}

Status Reader::begin_array() {
  ParserCore core(*this);
  core.skip_ws();
  if (pos_ >= s_.size()) return fail(at("EOF while parsing a value"));
  if (s_[pos_] != '[') {
    ++pos_;
    return fail(at("expected `[`"));
  }
  ++pos_;
  if (++depth_ > ParserCore::kMaxDepth) return fail(at("recursion limit exceeded"));
  first_ = true;
  return {};
}

Result<bool> Reader::next_item() {
  ParserCore core(*this);
  core.skip_ws();
  if (pos_ >= s_.size()) return fail(at("EOF while parsing a list"));
  char c = s_[pos_];
  // "]" is accepted before the first item or after any item, so "[]" and "[1 ]" both close
  // normally.
  if (c == ']') {
    first_ = false;
    ++pos_;
    --depth_;
    return false;
  }
  if (first_) {
    first_ = false;
    return true;
  }
  if (c != ',') {
    ++pos_;
    return fail(at("expected `,` or `]`"));
  }
  ++pos_;
  core.skip_ws();
  // "[1,]" is refused here, with the column just past the "]".
  if (pos_ < s_.size() && s_[pos_] == ']') {
    ++pos_;
    return fail(at("trailing comma"));
  }
  return true;
}

Status Reader::finish() {
  ParserCore core(*this);
  core.skip_ws();
  if (pos_ < s_.size()) {
    ++pos_;
    return fail(at("trailing characters"));
  }
  return {};
}

std::string Reader::at(std::string_view message) const { return ParserCore::position_text(s_, pos_, message); }

std::string write_compact(const Value& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string write_pretty(const Value& value) {
  std::string out;
  write_value(out, value, 0, true);
  return out;
}

void append_compact(std::string& out, const Value& value) { write_value(out, value, 0, false); }

// Returns a copy in which every object's members are ordered by key bytes. Only the last of any
// duplicate keys is kept, and arrays keep their order while their contents are sorted. Example:
// {"b":1,"a":2,"b":3} becomes {"a":2,"b":3}.
Value sorted_generic(const Value& value) {
  if (const Array* a = value.if_array()) {
    Array out;
    out.reserve(a->size());
    for (const Value& item : *a) out.push_back(sorted_generic(item));
    return Value(std::move(out));
  }
  if (const Object* o = value.if_object()) {
    std::map<std::string_view, const Value*> last;
    // A later member overwrites an earlier one in the map, so the last duplicate wins. The views
    // point into the input value, which lives through this call.
    for (const Member& m : *o) last[m.first] = &m.second;
    Object out;
    out.reserve(last.size());
    for (const auto& [key, v] : last) out.push_back(std::string(key), sorted_generic(*v));
    return Value(std::move(out));
  }
  return value;
}

void append_double(std::string& out, double d) {
  // NaN and infinities have no JSON form, so they are written as null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits in scientific form, then laid out: plain
  // decimals for decimal exponents from -5 to 16 (integral values keep
  // ".0"), exponent form ("1e20", "1.5e-7") beyond.
  char buf[40];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int length = static_cast<int>(digits.size());
  // Example: 1234.5 gives digits 12345 and exponent 3, so k = -1 and kk = 4, written 1234.5. 1e20
  // has kk = 21 and is written 1e20. 0.00001 has kk = -4 and stays 0.00001, while 0.000001 has kk
  // = -5 and becomes 1e-6.
  int k = exp10 - (length - 1);  // value = digits * 10^k
  int kk = length + k;           // position of the decimal point
  if (negative) out += '-';
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    append_int(out, kk - 1);
  }
}

std::string format_double(double d) {
  std::string out;
  append_double(out, d);
  return out;
}

}  // namespace plixta::json
