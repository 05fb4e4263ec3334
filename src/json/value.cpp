/*
 * Implements lookup, replacement and removal for the ordered JSON object, and number reading,
 * structural equality and kind names for values. Object keeps its members in a vector and scans it
 * linearly. `find` answers the first member of a key, and `set` reuses that member. `push_back`
 * appends without checking, and `erase` drops every member of the key. Equality checks the kind
 * first, so an integer never equals a float. Objects compare by size and by looking each key up in
 * both directions.
 */
#include "json/value.hpp"

#include <algorithm>

namespace plixta::json {

Object::Object(std::initializer_list<Member> members) : members_(members) {}

// Scans from the front, so when a key is duplicated only its first member is ever returned.
const Value* Object::find(std::string_view key) const {
  for (const Member& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

Value* Object::find(std::string_view key) {
  for (Member& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

// An existing key keeps its position and only its value changes; later duplicates of that key stay
// untouched.
Value& Object::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  members_.emplace_back(std::move(key), std::move(value));
  return members_.back().second;
}

void Object::push_back(std::string key, Value value) {
  members_.emplace_back(std::move(key), std::move(value));
}

// remove_if moves the kept members forward in their order and returns the start of the leftover
// tail; erasing "a" from [a, b, a] leaves [b] and returns true.
bool Object::erase(std::string_view key) {
  auto it = std::remove_if(members_.begin(), members_.end(),
                           [&](const Member& m) { return m.first == key; });
  bool removed = it != members_.end();
  members_.erase(it, members_.end());
  return removed;
}

// An Int 3 gives 3.0; a string, bool, null, array or object gives `fallback`.
double Value::number_or(double fallback) const {
  switch (kind()) {
    case Kind::Int: return static_cast<double>(*if_int());
    case Kind::UInt: return static_cast<double>(*if_uint());
    case Kind::Float: return *if_float();
    default: return fallback;
  }
}

namespace {

// Every member of `a` has a member of that key in `b` with an equal value
// (the first of duplicate keys answers, as `find` does).
bool members_found_in(const Object& a, const Object& b) {
  for (const Member& m : a) {
    const Value* other = b.find(m.first);
    // Looks the key up in `a` again instead of using `m.second`, so every duplicate of a key is
    // judged by the first value of that key in each object.
    if (other == nullptr || !(*a.find(m.first) == *other)) return false;
  }
  return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  // Int, UInt and Float are separate kinds, so 1 and 1.0 differ here before any value is read.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return *a.if_bool() == *b.if_bool();
    case Kind::Int: return *a.if_int() == *b.if_int();
    case Kind::UInt: return *a.if_uint() == *b.if_uint();
    case Kind::Float: return *a.if_float() == *b.if_float();
    case Kind::String: return *a.if_string() == *b.if_string();
    case Kind::Array: return *a.if_array() == *b.if_array();
    case Kind::Object: {
      const Object& oa = *a.if_object();
      const Object& ob = *b.if_object();
      // With equal sizes and every key found in both directions, {a:1, b:2} equals {b:2, a:1}.
      return oa.size() == ob.size() && members_found_in(oa, ob) && members_found_in(ob, oa);
    }
  }
  // Reached only for a kind outside the enumeration.
  return false;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Int: return "integer";
    // Int and UInt share one name.
    case Kind::UInt: return "integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "unknown";
}

}  // namespace plixta::json
