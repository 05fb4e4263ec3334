#pragma once
// Typed reading of parsed values: the error texts every record reader of the
// core shares, the field readers, and one walker for records of named fields
// (object form, or the positional array form in declaration order).
//
//   invalid type: integer `5`, expected a string
//   invalid value: integer `3000000000`, expected i32
//   missing field `id`          duplicate field `id`
//   unknown variant `Note`, expected one of `image`, `note`, …
//   invalid length 3, expected struct ControlPoint with 2 elements
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::json {

// What a value is, as error texts show it: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe(const Value& value);

std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(const Value& found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected);
std::string invalid_length(std::size_t found, std::string_view expected);

// Field readers; the expectation in their errors is "a string", "a boolean",
// "f64", "i32", "i64", "u32", "u64", "a sequence".
Result<std::string> read_string(const Value& value);
Result<bool> read_bool(const Value& value);
Result<double> read_f64(const Value& value);
Result<std::int32_t> read_i32(const Value& value);
Result<std::int64_t> read_i64(const Value& value);
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint64_t> read_u64(const Value& value);
Result<std::vector<std::string>> read_string_list(const Value& value);

// How a walk treats a key given twice: a record read from text refuses it;
// a value that stands for a parsed map takes the last one.
enum class Duplicates { Refuse, LastWins };

// Bit i set: the field of declaration index i (given, defaulted, …).
using FieldMask = std::uint64_t;

// The shape of one record: its name in errors ("struct CropRect"), its keys
// in declaration order, optional second spellings (same length as keys, ""
// where a key has none), and which fields a short positional form may leave
// out (they take their defaults; the first other missing field at index i
// fails with "invalid length i, expected <name> with N elements").
struct RecordShape {
  std::string_view name;
  std::span<const std::string_view> keys;
  std::span<const std::string_view> aliases = {};
  FieldMask positional_defaults = 0;
  bool positional = true;  // whether the array form is accepted
};

// A non-owning callable `Status(std::size_t index, const Value& value)`.
class FieldVisitor {
 public:
  template <class F>
  FieldVisitor(F& f)  // NOLINT: binds any callable lvalue
      : obj_(&f), call_([](void* o, std::size_t i, const Value& v) { return (*static_cast<F*>(o))(i, v); }) {}
  Status operator()(std::size_t index, const Value& value) const { return call_(obj_, index, value); }

 private:
  void* obj_;
  Status (*call_)(void*, std::size_t, const Value&);
};

// Walks `value` as a record of `shape`: for an object, each member whose key
// matches calls `visit` in document order (other keys are skipped unseen,
// a second occurrence fails by `duplicates`); for an array, the items in
// declaration order (too short or too long fails). Anything else fails with
// "invalid type: …, expected <name>". Answers which fields were given.
Result<FieldMask> walk_record(const Value& value, const RecordShape& shape, Duplicates duplicates,
                              const FieldVisitor& visit);
// The same over members already split off (a tagged record's rest).
Result<FieldMask> walk_members(const Object& object, const RecordShape& shape, Duplicates duplicates,
                               const FieldVisitor& visit, std::string_view skip_key = {});
Result<FieldMask> walk_items(std::span<const Value> items, const RecordShape& shape, const FieldVisitor& visit);

// The first of `required` (declaration indexes, in order) not in `seen`
// fails with "missing field `key`".
Status require_fields(FieldMask seen, const RecordShape& shape, std::initializer_list<std::size_t> required);

// Finds a tag member ("type", "kind") anywhere in an object: missing or given
// twice fails (twice only when duplicates are refused).
Result<const Value*> find_tag(const Object& object, std::string_view tag, Duplicates duplicates);

}  // namespace plixta::json
