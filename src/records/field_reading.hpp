#pragma once
// Field readers shared by the record readers: store a typed reader's value
// into a record member, and the strict optional (null is absent, anything
// else must have the type).
#include <optional>
#include <utility>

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

}  // namespace plixta::records
