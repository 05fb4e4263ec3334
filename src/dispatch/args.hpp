#pragma once
// Reading a command's JSON arguments with the refusal texts the page relies on:
//   "invalid args `{key}` for command `{name}`: {cause}"
// Read arguments in declaration order and stop at the first refusal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.hpp"

namespace plixta::dispatch {

class Args {
 public:
  explicit Args(const Request& request) : request_(request) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_unsigned_integer(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // Any value, null included; the key must be present.
  Result<json::Value> json_value(std::string_view key) const;

  // A record read by its own JSON reader; the reader's refusal text becomes the cause.
  template <class Reader>
  auto record(std::string_view key, Reader&& read) const -> decltype(read(std::declval<const json::Value&>())) {
    auto value = required(key);
    if (!value) return fail(std::move(value).error());
    auto parsed = read(**value);
    if (!parsed) return fail(refusal(key, parsed.error()));
    return parsed;
  }
  // The same for an optional record: absent or null gives no value.
  template <class Reader>
  auto optional_record(std::string_view key, Reader&& read) const
      -> Result<std::optional<typename decltype(read(std::declval<const json::Value&>()))::value_type>> {
    auto value = optional(key);
    if (!value) return fail(std::move(value).error());
    if (!*value) return std::nullopt;
    auto parsed = read(**value);
    if (!parsed) return fail(refusal(key, parsed.error()));
    return std::optional(std::move(*parsed));
  }

  // The value under `key` after the missing-key, bytes-payload and null rules.
  Result<const json::Value*> required(std::string_view key) const;
  // Null when absent or null; refused only for a bytes payload.
  Result<const json::Value*> optional(std::string_view key) const;
  // "invalid args `{key}` for command `{name}`: {cause}"
  std::string refusal(std::string_view key, std::string_view cause) const;

 private:
  const Request& request_;
};

}  // namespace plixta::dispatch
