/*
 * Implements Args by looking up keys in the request's JSON body and handing the values to json
 * readers, wrapping every failure in refusal(). present, required and optional decide whether a
 * value exists; read_with runs a reader and rewrites its error text; the typed methods combine the
 * two. A bytes body refuses every key, optional ones included.
 */
#include "dispatch/args.hpp"

#include <fmt/format.h>

#include "json/read.hpp"

namespace plixta::dispatch {

std::string Args::refusal(std::string_view key, std::string_view cause) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, request_.name, cause);
}

Result<const json::Value*> Args::optional(std::string_view key) const {
  if (request_.raw_body()) {
    // A bytes payload has no keys, so this refusal is given whether or not the argument is
    // optional.
    return fail(refusal(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                         request_.name, key)));
  }
  const json::Value* value = request_.json_body()->find(key);
  // Absent and explicit null give the same nullptr, so callers cannot tell them apart.
  if (!value || value->is_null()) return nullptr;
  return value;
}

namespace {

// The key must be present; null is left to the caller's reader, which names
// what it expected.
Result<const json::Value*> present(const Args& args, const Request& request, std::string_view key) {
  // Only the bytes-payload refusal is wanted from optional here. After this check the body holds
  // JSON, so json_body is non-null.
  if (request.raw_body()) return args.optional(key);  // the bytes-payload refusal
  const json::Value* value = request.json_body()->find(key);
  if (!value) return fail(args.refusal(key, fmt::format("command {} missing required key {}", request.name, key)));
  return value;
}

}  // namespace

Result<const json::Value*> Args::required(std::string_view key) const {
  PLIXTA_TRY(const json::Value* value, present(*this, request_, key));
  // Null is refused with invalid_type's text against "a value", after the missing-key check in
  // present.
  if (value->is_null()) return fail(refusal(key, json::invalid_type(*value, "a value")));
  return value;
}

namespace {

// Reads a present value with `read`, turning its text into this argument's refusal.
template <class Read>
auto read_with(const Args& args, std::string_view key, const json::Value& value, Read read)
    -> decltype(read(value)) {
  auto out = read(value);
  // The reader's text becomes the cause. For key "title" of command "x": "invalid args `title` for
  // command `x`: " followed by the reader's text.
  if (!out) return fail(args.refusal(key, out.error()));
  return out;
}

// The result type follows the reader: read_bool returns Result<bool>, giving
// Result<std::optional<bool>>.
template <class Read>
auto read_optional(const Args& args, std::string_view key, Read read)
    -> Result<std::optional<typename decltype(read(std::declval<const json::Value&>()))::value_type>> {
  PLIXTA_TRY(const json::Value* value, args.optional(key));
  // Absent or null returns nullopt without calling the reader.
  if (!value) return std::nullopt;
  PLIXTA_TRY(auto out, read_with(args, key, *value, read));
  return std::optional(std::move(out));
}

}  // namespace

Result<std::string> Args::text(std::string_view key) const {
  // This uses present rather than required, so a null reaches read_string and the refusal names
  // what the reader expected.
  PLIXTA_TRY(const json::Value* value, present(*this, request_, key));
  return read_with(*this, key, *value, json::read_string);
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  return read_optional(*this, key, json::read_string);
}

Result<bool> Args::boolean(std::string_view key) const {
  PLIXTA_TRY(const json::Value* value, present(*this, request_, key));
  return read_with(*this, key, *value, json::read_bool);
}

Result<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  return read_optional(*this, key, json::read_bool);
}

Result<std::uint64_t> Args::unsigned_integer(std::string_view key) const {
  PLIXTA_TRY(const json::Value* value, present(*this, request_, key));
  return read_with(*this, key, *value, json::read_u64);
}

Result<std::optional<std::uint64_t>> Args::optional_unsigned_integer(std::string_view key) const {
  return read_optional(*this, key, json::read_u64);
}

Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  PLIXTA_TRY(const json::Value* value, present(*this, request_, key));
  return read_with(*this, key, *value, json::read_string_list);
}

Result<json::Value> Args::json_value(std::string_view key) const {
  PLIXTA_TRY(const json::Value* value, present(*this, request_, key));
  // Copies the value. A null is returned as a null value, not refused.
  return *value;
}

}  // namespace plixta::dispatch
