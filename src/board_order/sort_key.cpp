/*
 * Builds and checks fractional sort keys, each an integer part whose head letter fixes its length
 * followed by base-62 fraction digits, so byte order matches value order. key_between checks the
 * bounds with check_key_bounds, picks a key with generate, and rejects a key longer than
 * MAX_SORT_KEY_LENGTH. keys_between chains key_between at an open end or splits around a middle
 * key. initial_keys steps whole integers upward from "a0". Failures come back as an OrderResult
 * that holds a BoardOrderError kind and message.
 */
#include "board_order/sort_key.hpp"

#include <fmt/format.h>

namespace plixta::board_order {
namespace {

using KeyResult = OrderResult<std::string>;

BoardOrderError make_error(BoardOrderErrorKind kind, std::string message) {
  return BoardOrderError{kind, std::move(message)};
}
KeyResult failed(BoardOrderErrorKind kind, std::string message) {
  return KeyResult{std::nullopt, make_error(kind, std::move(message))};
}
KeyResult ok(std::string key) { return KeyResult{std::move(key), std::nullopt}; }

// Callers pass 0..61, an index into the 62 digits of SORT_KEY_DIGITS.
char digit(int value) { return SORT_KEY_DIGITS[static_cast<std::size_t>(value)]; }

// Length of the integer part that a head letter calls for, head included.
std::optional<std::size_t> integer_length(char head) {
  // Lowercase heads grow with the letter ('a' is 2 long, 'z' is 27) and uppercase heads shrink
  // with it ('Z' is 2 long, 'A' is 27, the length of SMALLEST_INTEGER); any other head is not a
  // key.
  if (head >= 'a' && head <= 'z') return static_cast<std::size_t>(head - 'a' + 2);
  if (head >= 'A' && head <= 'Z') return static_cast<std::size_t>('Z' - head + 2);
  return std::nullopt;
}

// A key shown in double quotes with backslash escapes.
std::string quoted(std::string_view key) {
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Renders an optional bound for error messages, as Some("...") or None.
std::string shown_bound(const Key& key) { return key ? fmt::format("Some({})", quoted(*key)) : "None"; }

// Adds one to a whole integer part, carrying from its last digit; when every digit carries, the
// head moves up a letter and the length follows it. Only head 'z' with every digit at z has no
// successor.
std::optional<std::string> increment_integer_part(std::string integer) {
  char head = integer[0];
  // Trailing 'z' digits roll over to '0' and the first other digit is bumped and returned, so "a0"
  // becomes "a1".
  for (std::size_t i = integer.size(); i-- > 1;) {
    if (integer[i] != 'z') {
      integer[i] = digit(*base62_digit_value(static_cast<unsigned char>(integer[i])) + 1);
      return integer;
    }
    integer[i] = '0';
  }
  // 'Z' is followed by the first lowercase integer, "a0".
  if (head == 'Z') return std::string("a0");
  if (head == 'z') return std::nullopt;
  std::string digits = integer.substr(1);
  // Lowercase heads gain a digit as they rise, so "az" rolls to "a0" and returns "b00".
  if (head >= 'a') return std::string(1, static_cast<char>(head + 1)) + digits + "0";
  // Uppercase heads lose a digit as they rise, so "Yzz" gives "Z0".
  digits.pop_back();
  return std::string(1, static_cast<char>(head + 1)) + digits;
}

// Mirrors increment_integer_part by borrowing from the last digit: "a1" becomes "a0", "a0" becomes
// "Zz" and "b00" becomes "az". Only the all-zero 'A' integer has no predecessor.
std::optional<std::string> decrement_integer_part(std::string integer) {
  char head = integer[0];
  for (std::size_t i = integer.size(); i-- > 1;) {
    if (integer[i] != '0') {
      integer[i] = digit(*base62_digit_value(static_cast<unsigned char>(integer[i])) - 1);
      return integer;
    }
    integer[i] = 'z';
  }
  if (head == 'A') return std::nullopt;
  if (head == 'a') return std::string("Zz");
  std::string digits = integer.substr(1);
  if (head <= 'Z') return std::string(1, static_cast<char>(head - 1)) + digits + "z";
  digits.pop_back();
  return std::string(1, static_cast<char>(head - 1)) + digits;
}

// Value of the leading digit; an empty string reads as 0, so a shorter fraction is padded with
// zeros.
int first_value(std::string_view s) { return s.empty() ? 0 : *base62_digit_value(static_cast<unsigned char>(s[0])); }

// Returns fraction digits that sort strictly between a and b. An absent b means no upper bound and
// counts as 62, one past the last digit. A shared leading run, with a padded by '0', is copied and
// the rest recursed on.
std::string midpoint_digits(std::string_view a, std::optional<std::string_view> b) {
  if (b && !b->empty()) {
    std::size_t n = 0;
    while (n < b->size() && (n < a.size() ? a[n] : '0') == (*b)[n]) ++n;
    if (n > 0) {
      std::string_view rest_a = n < a.size() ? a.substr(n) : std::string_view();
      return std::string(b->substr(0, n)) + midpoint_digits(rest_a, b->substr(n));
    }
  }
  int da = first_value(a);
  int db = !b ? 62 : (b->empty() ? -1 : first_value(*b));
  // First digits two or more apart give their rounded-up middle: "" and "V" (0 and 31) give "G"
  // (16), and "V" with no bound gives "l" (31 and 62 meet at 47).
  if (db - da > 1) return std::string(1, digit((da + db + 1) / 2));
  // With adjacent first digits and a longer b, b's first digit alone already sorts below b and
  // above a.
  if (b && b->size() > 1) return std::string(1, (*b)[0]);
  // Otherwise a's first digit is kept and a midpoint is sought above the rest of a with no bound,
  // so "z" with no bound gives "zV".
  return std::string(1, digit(da)) + midpoint_digits(a.empty() ? a : a.substr(1), std::nullopt);
}

// The key must already be valid, because the head letter's length is dereferenced without a check.
std::pair<std::string, std::string> split(std::string_view key) {
  std::size_t len = *integer_length(key[0]);
  return {std::string(key.substr(0, len)), std::string(key.substr(len))};
}

// Checks that each given bound is a valid key, then that lower sorts strictly below upper by byte
// comparison; equal bounds count as unordered.
std::optional<BoardOrderError> check_key_bounds(const Key& lower, const Key& upper) {
  if (lower && !is_valid_sort_key(*lower))
    return make_error(BoardOrderErrorKind::bound_invalid_lower,
                      fmt::format("invalid sort key for the {} bound: {}", "lower", quoted(*lower)));
  if (upper && !is_valid_sort_key(*upper))
    return make_error(BoardOrderErrorKind::bound_invalid_upper,
                      fmt::format("invalid sort key for the {} bound: {}", "upper", quoted(*upper)));
  if (lower && upper && *lower >= *upper)
    return make_error(BoardOrderErrorKind::bounds_unordered, fmt::format("{} >= {}", *lower, *upper));
  return std::nullopt;
}

// Picks a key strictly between two bounds that were already checked, either of which may be
// absent; with neither bound the key is "a0".
KeyResult generate(const Key& lower, const Key& upper) {
  if (!lower && !upper) return ok("a0");
  if (!lower) {
    auto [integer, fraction] = split(*upper);
    // Below the smallest integer only the fraction can shrink; the fraction is never empty here,
    // since a bare SMALLEST_INTEGER fails is_valid_sort_key.
    if (integer == SMALLEST_INTEGER) return ok(integer + midpoint_digits("", std::string_view(fraction)));
    // An upper key with a fraction sorts above its own bare integer, so the bare integer fits
    // below it.
    if (!fraction.empty()) return ok(integer);
    auto prev = decrement_integer_part(integer);
    // The bare SMALLEST_INTEGER is not a valid key, so stepping down onto it counts as no room.
    if (!prev || *prev == SMALLEST_INTEGER)
      return failed(BoardOrderErrorKind::no_room_below, fmt::format("cannot generate a key below {}", *upper));
    return ok(*prev);
  }
  auto [ia, fa] = split(*lower);
  if (!upper) {
    auto next = increment_integer_part(ia);
    // At the top integer, growth moves into the fraction instead.
    if (!next) return ok(ia + midpoint_digits(fa, std::nullopt));
    return ok(*next);
  }
  auto [ib, fb] = split(*upper);
  // With equal integer parts only the fractions differ, and the midpoint lies between them.
  if (ia == ib) return ok(ia + midpoint_digits(fa, std::string_view(fb)));
  auto next = increment_integer_part(ia);
  if (!next) return failed(BoardOrderErrorKind::no_room_above, fmt::format("cannot generate a key above {}", *lower));
  // The next integer fits only when it sorts below upper; for "a0" and "a1V" the key is "a1".
  if (*next < *upper) return ok(*next);
  // Otherwise the next integer would reach upper, so the key extends lower's fraction: "a0V" below
  // "a1" gives "a0l".
  return ok(ia + midpoint_digits(fa, std::nullopt));
}

}  // namespace

std::string BoardOrderError::display() const {
  return fmt::format("{}: {}", board_order_error_kind_name(kind), message);
}

// A value outside the enumerators gives "unknown".
std::string_view board_order_error_kind_name(BoardOrderErrorKind kind) {
  switch (kind) {
    case BoardOrderErrorKind::bound_invalid_lower: return "bound_invalid_lower";
    case BoardOrderErrorKind::bound_invalid_upper: return "bound_invalid_upper";
    case BoardOrderErrorKind::bounds_unordered: return "bounds_unordered";
    case BoardOrderErrorKind::no_room_below: return "no_room_below";
    case BoardOrderErrorKind::no_room_above: return "no_room_above";
    case BoardOrderErrorKind::key_too_long: return "key_too_long";
    case BoardOrderErrorKind::count_invalid: return "count_invalid";
    case BoardOrderErrorKind::viewer_blank: return "viewer_blank";
    case BoardOrderErrorKind::remote_key_invalid: return "remote_key_invalid";
  }
  return "unknown";
}

// Values follow the order of SORT_KEY_DIGITS ('0'..'9', then 'A'..'Z', then 'a'..'z' map to
// 0..61), so byte order agrees with digit order.
std::optional<int> base62_digit_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 36;
  return std::nullopt;
}

// A valid key is 1 to MAX_SORT_KEY_LENGTH bytes long, has a known head, is at least its integer
// length, and has only base-62 digits after the head.
bool is_valid_sort_key(std::string_view key) {
  if (key.empty() || key.size() > MAX_SORT_KEY_LENGTH) return false;
  auto len = integer_length(key[0]);
  if (!len || key.size() < *len) return false;
  for (std::size_t i = 1; i < key.size(); ++i)
    if (!base62_digit_value(static_cast<unsigned char>(key[i]))) return false;
  // A bare integer is valid unless it is the smallest one; a key with a fraction must not end in
  // '0'.
  if (key.size() == *len) return key != SMALLEST_INTEGER;
  return key.back() != '0';
}

std::string abbreviate_sort_key(std::string_view text) {
  std::size_t count = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so count counts code points, and cut lands
    // on the byte where the 65th code point starts.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == 64) cut = i;
    ++count;
  }
  if (count <= 64) return std::string(text);
  return fmt::format("{}\u2026 ({} characters)", text.substr(0, cut), count);
}

KeyResult key_between(const Key& lower, const Key& upper) {
  if (auto error = check_key_bounds(lower, upper)) return KeyResult{std::nullopt, error};
  KeyResult key = generate(lower, upper);
  // Midpoints copy shared fraction prefixes, so keys can outgrow the limit; such a key is reported
  // as key_too_long instead of being returned.
  if (key && key.value->size() > MAX_SORT_KEY_LENGTH)
    return failed(BoardOrderErrorKind::key_too_long,
                  fmt::format("the key between {} and {} is {} characters, longer than MAX_SORT_KEY_LENGTH ({}): "
                              "rebalance the folder instead",
                              shown_bound(lower), shown_bound(upper), key.value->size(), MAX_SORT_KEY_LENGTH));
  return key;
}

// Returns n ascending keys strictly between the bounds.
OrderResult<std::vector<std::string>> keys_between(const Key& lower, const Key& upper, std::int64_t n) {
  using ListResult = OrderResult<std::vector<std::string>>;
  auto from_error = [](const KeyResult& r) { return ListResult{std::nullopt, r.error}; };
  if (n < 0)
    return ListResult{std::nullopt, make_error(BoardOrderErrorKind::count_invalid,
                                               fmt::format("n must be a non-negative integer: {}", n))};
  // Asking for zero keys still reports bad bounds.
  if (n == 0) {
    if (auto error = check_key_bounds(lower, upper)) return ListResult{std::nullopt, error};
    return ListResult{std::vector<std::string>{}, std::nullopt};
  }
  std::vector<std::string> keys;
  // With one key or no upper bound, keys are chained upward, each one after the previous.
  if (n == 1 || !upper) {
    KeyResult c = key_between(lower, upper);
    if (!c) return from_error(c);
    keys.push_back(*c);
    for (std::int64_t i = 1; i < n; ++i) {
      c = key_between(keys.back(), std::nullopt);
      if (!c) return from_error(c);
      keys.push_back(*c);
    }
    return ListResult{std::move(keys), std::nullopt};
  }
  // With no lower bound, keys are chained downward from upper and then reversed into ascending
  // order.
  if (!lower) {
    KeyResult c = key_between(std::nullopt, upper);
    if (!c) return from_error(c);
    keys.push_back(*c);
    for (std::int64_t i = 1; i < n; ++i) {
      c = key_between(std::nullopt, keys.back());
      if (!c) return from_error(c);
      keys.push_back(*c);
    }
    return ListResult{std::vector<std::string>(keys.rbegin(), keys.rend()), std::nullopt};
  }
  KeyResult c = key_between(lower, upper);
  if (!c) return from_error(c);
  // Both bounds present: the middle key c comes first, then m = n / 2 keys below it and n - m - 1
  // above, so n = 5 gives two, c, two.
  std::int64_t m = n / 2;
  auto left = keys_between(lower, *c, m);
  if (!left) return left;
  auto right = keys_between(*c, upper, n - m - 1);
  if (!right) return right;
  keys = std::move(*left);
  keys.push_back(*c);
  keys.insert(keys.end(), right.value->begin(), right.value->end());
  return ListResult{std::move(keys), std::nullopt};
}

// Steps through whole integers from "a0", so n = 3 gives "a0", "a1", "a2". n = 0 gives an empty
// list, and running past the top integer fails with no_room_above.
OrderResult<std::vector<std::string>> initial_keys(std::uint64_t n) {
  std::vector<std::string> keys;
  std::string current = "a0";
  while (keys.size() < n) {
    keys.push_back(current);
    if (keys.size() == n) break;
    auto next = increment_integer_part(current);
    if (!next)
      return {std::nullopt, make_error(BoardOrderErrorKind::no_room_above,
                                       fmt::format("cannot generate {} initial keys", n))};
    current = *next;
  }
  return {std::move(keys), std::nullopt};
}

OrderResult<Key> validate_remote_sort_key(std::string_view board_id, const Key& key) {
  // An absent key and a valid key both pass unchanged.
  if (!key || is_valid_sort_key(*key)) return {key, std::nullopt};
  // The bad key is abbreviated before quoting, so a long remote value stays short in the message.
  return {std::nullopt, make_error(BoardOrderErrorKind::remote_key_invalid,
                                   fmt::format("invalid sort key for remote board {}: {}", board_id,
                                               quoted(abbreviate_sort_key(*key))))};
}

}  // namespace plixta::board_order
