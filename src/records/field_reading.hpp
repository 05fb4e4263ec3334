#pragma once
// Field readers shared by the record readers: store a typed reader's value
// into a record member, the strict optional (null is absent, anything else
// must have the type), lists and maps of records, and the reading of one
// whole document whose record errors carry the place where reading stopped.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/read.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::records {

template <class T, class Read>
Status read_into(T& out, const json::Value& v, Read read) {
  PLIXTA_TRY(T value, read(v));
  out = std::move(value);
  return {};
}

template <class T, class Read>
Status read_optional(std::optional<T>& out, const json::Value& v, Read read) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  PLIXTA_TRY(T value, read(v));
  out = std::move(value);
  return {};
}

// A JSON array read item by item; the first failing item fails the list.
template <class T, class Read>
Status read_list(std::vector<T>& out, const json::Value& v, Read read) {
  const json::Array* items = v.if_array();
  if (!items) return fail(json::invalid_type(v, "a sequence"));
  std::vector<T> list;
  list.reserve(items->size());
  for (const json::Value& item : *items) {
    PLIXTA_TRY(T value, read(item));
    list.push_back(std::move(value));
  }
  out = std::move(list);
  return {};
}

// A list of records read as a value.
template <class T, class Read>
Result<std::vector<T>> read_list_value(const json::Value& v, Read read) {
  std::vector<T> list;
  PLIXTA_CHECK(read_list(list, v, read));
  return list;
}

// A JSON array at the reader's position, one item value at a time; an item's
// error ends with the place after that item.
template <class T, class Read>
Result<std::vector<T>> read_list_at(json::Reader& reader, Read read) {
  if (reader.peek() != '[') {
    PLIXTA_TRY(json::Value other, reader.read_value());
    return fail(reader.at(json::invalid_type(other, "a sequence")));
  }
  PLIXTA_CHECK(reader.begin_array());
  std::vector<T> list;
  while (true) {
    PLIXTA_TRY(bool more, reader.next_item());
    if (!more) break;
    PLIXTA_TRY(json::Value item, reader.read_value());
    auto record = read(item);
    if (!record) return fail(reader.at(record.error()));
    list.push_back(std::move(*record));
  }
  return list;
}

// A JSON object read as a map ordered by key; a key given twice keeps the
// later value.
template <class T, class Read>
Status read_map(std::map<std::string, T>& out, const json::Value& v, Read read) {
  const json::Object* members = v.if_object();
  if (!members) return fail(json::invalid_type(v, "a map"));
  std::map<std::string, T> map;
  for (const auto& [key, item] : *members) {
    PLIXTA_TRY(T value, read(item));
    map.insert_or_assign(key, std::move(value));
  }
  out = std::move(map);
  return {};
}

// One record read whole from the reader's position; its error is placed
// after it.
template <class T, class Read>
Result<T> read_record_at(json::Reader& reader, Read read) {
  PLIXTA_TRY(json::Value value, reader.read_value());
  auto record = read(value);
  if (!record) return fail(reader.at(record.error()));
  return std::move(*record);
}

// One whole document: white space may surround the value, nothing else may
// follow it, and an error of the record reader ends with the place after the
// value ("… at line L column C") as the syntax errors do.
template <class T, class Read>
Result<T> read_document(std::string_view text, Read read) {
  json::Reader reader(text);
  PLIXTA_TRY(T record, read_record_at<T>(reader, read));
  PLIXTA_CHECK(reader.finish());
  return record;
}

}  // namespace plixta::records
