#pragma once
// Fractional sort keys: base-62 fractions written as text, so that a key can
// always be made strictly between two others without touching any other board.
// Keys are compared as plain byte strings; nothing here decodes a number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plixta::board_order {

inline constexpr std::string_view SORT_KEY_DIGITS =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view SMALLEST_INTEGER = "A00000000000000000000000000";
inline constexpr std::size_t MAX_SORT_KEY_LENGTH = 128;

enum class BoardOrderErrorKind {
  bound_invalid_lower,
  bound_invalid_upper,
  bounds_unordered,
  no_room_below,
  no_room_above,
  key_too_long,
  count_invalid,
  viewer_blank,
  remote_key_invalid,
};

struct BoardOrderError {
  BoardOrderErrorKind kind;
  std::string message;
  // "{kind name}: {message}"
  std::string display() const;
};

template <class T>
struct OrderResult {
  std::optional<T> value;
  std::optional<BoardOrderError> error;
  explicit operator bool() const { return value.has_value(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }
};

std::string_view board_order_error_kind_name(BoardOrderErrorKind kind);
std::optional<int> base62_digit_value(unsigned char byte);
bool is_valid_sort_key(std::string_view key);
// Unchanged up to 64 code points, else "{first 64}… ({n} characters)".
std::string abbreviate_sort_key(std::string_view text);

using Key = std::optional<std::string>;

OrderResult<std::string> key_between(const Key& lower, const Key& upper);
OrderResult<std::vector<std::string>> keys_between(const Key& lower, const Key& upper, std::int64_t n);
OrderResult<std::vector<std::string>> initial_keys(std::uint64_t n);
// Absent stays absent; an invalid key is a remote_key_invalid error.
OrderResult<Key> validate_remote_sort_key(std::string_view board_id, const Key& key);

}  // namespace plixta::board_order
