/*
 * Turns parsed values into typed results, building the shared error texts and walking records of
 * named fields onto a RecordShape's declaration indexes. walk_record picks the object path
 * (walk_members) or, for positional shapes, the array path (walk_items); both call the
 * FieldVisitor once per field they read and answer a FieldMask of the fields given, which
 * require_fields then checks. Object keys resolve through find_key, main keys before aliases, and
 * a repeated field is either refused or reduced to its last occurrence. ValueSink builds a Value
 * tree through a stack of open containers, each frame keeping the key it will be stored under in
 * its parent.
 */
#include "json/read.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "json/json.hpp"
#include "textutil/text.hpp"

namespace plixta::json {

namespace {

// A string as error texts quote it: in double quotes, with quotes,
// backslashes and control characters escaped.
void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Answers the declaration index, or keys.size() when nothing matches. Main keys are searched
// first, so a key that is both one field's key and another's alias goes to the key's field. Empty
// alias entries are skipped so that they never match an empty key.
std::size_t find_key(const RecordShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (shape.keys[i] == key) return i;
  }
  if (!shape.aliases.empty()) {
    for (std::size_t i = 0; i < shape.aliases.size(); ++i) {
      if (!shape.aliases[i].empty() && shape.aliases[i] == key) return i;
    }
  }
  return shape.keys.size();
}

}  // namespace

std::string describe(const Value& value) {
  std::string out;
  switch (value.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return *value.if_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Int: return "integer `" + std::to_string(*value.if_int()) + "`";
    case Kind::UInt: return "integer `" + std::to_string(*value.if_uint()) + "`";
    case Kind::Float: return "floating point `" + format_double(*value.if_float()) + "`";
    case Kind::String:
      out = "string ";
      append_quoted(out, text::cut_for_message(*value.if_string()));
      return out;
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  // Reached only for a kind value outside the enumerators listed above.
  return "value";
}

std::string invalid_type(const Value& found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += describe(found);
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value(const Value& found, std::string_view expected) {
  std::string out = "invalid value: ";
  out += describe(found);
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

// With expected {a} the text ends "expected `a`", with {a, b} it ends "`a` or `b`", and with three
// or more it ends "one of `a`, `b`, `c`". With none, the text is rebuilt to end "there are no
// variants".
std::string unknown_variant(std::string_view found_value, std::span<const std::string_view> expected) {
  const std::string found = text::cut_for_message(found_value);
  std::string out = "unknown variant `";
  out += found;
  out += "`, expected ";
  if (expected.empty()) {
    out = "unknown variant `";
    out += found;
    out += "`, there are no variants";
    return out;
  }
  if (expected.size() == 2) {
    out += '`';
    out += expected[0];
    out += "` or `";
    out += expected[1];
    out += '`';
    return out;
  }
  if (expected.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += expected[i];
    out += '`';
  }
  return out;
}

std::string invalid_length(std::size_t found, std::string_view expected) {
  std::string out = "invalid length ";
  out += std::to_string(found);
  out += ", expected ";
  out += expected;
  return out;
}

Result<std::string> read_string(const Value& value) {
  if (const std::string* s = value.if_string()) return *s;
  return fail(invalid_type(value, "a string"));
}

Result<bool> read_bool(const Value& value) {
  if (const bool* b = value.if_bool()) return *b;
  return fail(invalid_type(value, "a boolean"));
}

// Integers are accepted as well and converted, so magnitudes above 2^53 may round.
Result<double> read_f64(const Value& value) {
  switch (value.kind()) {
    case Kind::Int: return static_cast<double>(*value.if_int());
    case Kind::UInt: return static_cast<double>(*value.if_uint());
    case Kind::Float: return *value.if_float();
    default: return fail(invalid_type(value, "f64"));
  }
}

namespace {

// Int against a signed T is range-checked directly; against an unsigned T negatives fail first.
// For example, Int 3000000000 read as i32 or Int -1 read as u32 gives "invalid value", UInt 2^63
// read as i64 fails the max test, and any non-integer kind gives "invalid type".
template <class T>
Result<T> read_integer(const Value& value, std::string_view name) {
  if (const std::int64_t* i = value.if_int()) {
    if constexpr (std::is_signed_v<T>) {
      if (*i >= std::numeric_limits<T>::min() && *i <= std::numeric_limits<T>::max()) return static_cast<T>(*i);
    } else {
      if (*i >= 0 && static_cast<std::uint64_t>(*i) <= std::numeric_limits<T>::max()) return static_cast<T>(*i);
    }
    return fail(invalid_value(value, name));
  }
  if (const std::uint64_t* u = value.if_uint()) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(*u);
    return fail(invalid_value(value, name));
  }
  return fail(invalid_type(value, name));
}

}  // namespace

Result<std::int32_t> read_i32(const Value& value) { return read_integer<std::int32_t>(value, "i32"); }
Result<std::int64_t> read_i64(const Value& value) { return read_integer<std::int64_t>(value, "i64"); }
Result<std::uint32_t> read_u32(const Value& value) { return read_integer<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> read_u64(const Value& value) { return read_integer<std::uint64_t>(value, "u64"); }

Result<std::vector<std::string>> read_string_list(const Value& value) {
  const Array* a = value.if_array();
  if (!a) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(a->size());
  for (const Value& item : *a) {
    PLIXTA_TRY(std::string s, read_string(item));
    out.push_back(std::move(s));
  }
  return out;
}

Result<FieldMask> walk_members(const Object& object, const RecordShape& shape, Duplicates duplicates,
                               const FieldVisitor& visit, std::string_view skip_key) {
  FieldMask seen = 0;
  const auto& members = object.members();
  // Keys that match no field are skipped. A second occurrence of a field, whether under its key or
  // its alias, fails and is reported under the main key.
  if (duplicates == Duplicates::Refuse) {
    for (const Member& m : members) {
      std::size_t i = find_key(shape, m.first);
      if (i >= shape.keys.size()) continue;
      FieldMask bit = FieldMask{1} << i;
      if (seen & bit) return fail(duplicate_field(shape.keys[i]));
      seen |= bit;
      PLIXTA_CHECK(visit(i, m.second));
    }
    return seen;
  }
  // Last wins: only the last member of each field is read, in document order.
  std::size_t last[64];
  for (std::size_t i = 0; i < shape.keys.size() && i < 64; ++i) last[i] = SIZE_MAX;
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Members named skip_key never set last[], so the second pass never visits them.
    if (!skip_key.empty() && members[k].first == skip_key) continue;
    std::size_t i = find_key(shape, members[k].first);
    if (i < shape.keys.size()) last[i] = k;
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    std::size_t i = find_key(shape, members[k].first);
    if (i >= shape.keys.size() || last[i] != k) continue;
    seen |= FieldMask{1} << i;
    PLIXTA_CHECK(visit(i, members[k].second));
  }
  return seen;
}

// More items than keys fails with the item count. Each missing tail index must be in
// positional_defaults; the first one that is not fails. For two keys, no defaults and one item,
// the text is "invalid length 1, expected <name> with 2 elements". Defaulted fields get no bit in
// the answer.
Result<FieldMask> walk_items(std::span<const Value> items, const RecordShape& shape, const FieldVisitor& visit) {
  if (items.size() > shape.keys.size()) {
    return fail(invalid_length(items.size(), std::to_string(shape.keys.size()) + " elements in sequence"));
  }
  FieldMask seen = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    seen |= FieldMask{1} << i;
    PLIXTA_CHECK(visit(i, items[i]));
  }
  for (std::size_t i = items.size(); i < shape.keys.size(); ++i) {
    if (shape.positional_defaults & (FieldMask{1} << i)) continue;
    return fail(invalid_length(i, std::string(shape.name) + " with " + std::to_string(shape.keys.size()) +
                                      " elements"));
  }
  return seen;
}

Result<FieldMask> walk_record(const Value& value, const RecordShape& shape, Duplicates duplicates,
                              const FieldVisitor& visit) {
  // Objects are always accepted; arrays only when the shape allows the positional form.
  if (const Object* o = value.if_object()) return walk_members(*o, shape, duplicates, visit);
  if (shape.positional) {
    if (const Array* a = value.if_array()) return walk_items(*a, shape, visit);
  }
  return fail(invalid_type(value, shape.name));
}

// The indexes are checked in the order listed, so the error names the first one missing.
Status require_fields(FieldMask seen, const RecordShape& shape, std::initializer_list<std::size_t> required) {
  for (std::size_t i : required) {
    if (!(seen & (FieldMask{1} << i))) return fail(missing_field(shape.keys[i]));
  }
  return {};
}

// Every member is scanned; under LastWins the answer points at the last match. The pointer is into
// `object` and stays valid only as long as it does.
Result<const Value*> find_tag(const Object& object, std::string_view tag, Duplicates duplicates) {
  const Value* found = nullptr;
  for (const Member& m : object) {
    if (m.first != tag) continue;
    if (found && duplicates == Duplicates::Refuse) return fail(duplicate_field(tag));
    found = &m.second;
  }
  if (!found) return fail(missing_field(tag));
  return found;
}

}  // namespace plixta::json

#include "json/emit.hpp"

namespace plixta::json {

void TextSink::i64(std::int64_t i) {
  before();
  // 24 bytes hold any int64 in decimal, which needs at most 20 characters, as in
  // -9223372036854775808.
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, i);
  (void)ec;
  out_.append(buf, ptr);
  comma_ = true;
}

// With no open container the value becomes the root. Inside an object it is stored under the
// pending key, which is then cleared; any other top is taken to be an array.
void ValueSink::put(Value v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return;
  }
  Value& top = stack_.back().value;
  if (Object* o = top.if_object()) {
    o->push_back(std::move(key_), std::move(v));
    key_.clear();
  } else {
    top.if_array()->push_back(std::move(v));
  }
}

// The pending key moves into the frame, so the finished container is later stored under it in its
// parent, while members inside start with an empty key.
void ValueSink::open(Value container) {
  stack_.push_back(Frame{std::move(container), std::move(key_)});
  key_.clear();
}

// Restoring the frame's key before put() stores the closed container under its own key in the new
// top, or makes it the root when the stack is now empty.
void ValueSink::close() {
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  key_ = std::move(frame.key);
  put(std::move(frame.value));
}

}  // namespace plixta::json
