/*
 * Formats and parses RFC 3339 timestamps held as nanosecond system-clock times. format_rfc3339
 * splits a time into a civil date, using the date library, and a time of day, then prints the
 * fraction with the fewest of 3, 6 or 9 digits that show it exactly. parse_rfc3339 checks the
 * fixed-width date and time fields by position with digits, reads an optional fraction and a
 * required offset, and validates the calendar date. It then subtracts the offset so the result is
 * in UTC.
 */
#include "util/time.hpp"
#include "textutil/text.hpp"

#include <date/date.h>

#include <cstdio>

namespace plixta::time {

Timestamp now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::string format_rfc3339(Timestamp t) {
  using namespace std::chrono;
  // floor rounds toward negative infinity, so times before the epoch still give a non-negative
  // time since midnight.
  auto day = date::floor<date::days>(t);
  date::year_month_day ymd{day};
  auto since_midnight = t - day;
  auto secs = duration_cast<seconds>(since_midnight);
  long long nanos = (since_midnight - secs).count();
  long long s = secs.count();
  char buf[64];
  // Hours come from the seconds since midnight, so they stay within 0 to 23.
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), s / 3600,
                        (s / 60) % 60, s % 60);
  std::string out(buf, static_cast<std::size_t>(n));
  if (nanos != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, "%09lld", nanos);
    std::size_t digits = 9;
    // A fraction of 120000000 ns prints as ".120"; 120500000 ns fails the millisecond test and
    // prints as ".120500".
    if (nanos % 1000000 == 0) {
      digits = 3;
    } else if (nanos % 1000 == 0) {
      digits = 6;
    }
    out += '.';
    out.append(frac, digits);
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(now()); }

namespace {

bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

Result<Timestamp> parse_rfc3339(std::string_view text) {
  auto bad = [&] { return fail("Invalid RFC 3339 timestamp: " + text::cut_for_message(text)); };
  int y, mo, d, h, mi, se;
  // digits checks its own bounds, so the first call is safe; the size check then guards the fixed
  // index reads that follow it.
  if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
      !digits(text, 8, 2, d))
    return bad();
  char sep = text[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return bad();
  if (!digits(text, 11, 2, h) || text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' ||
      !digits(text, 17, 2, se))
    return bad();
  std::size_t pos = 19;
  long long nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    int kept = 0;
    // Digits past the ninth are consumed but not kept: ".1234567891" keeps 123456789.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (kept < 9) {
        nanos = nanos * 10 + (text[pos] - '0');
        ++kept;
      }
      ++pos;
    }
    if (pos == start) return bad();
    // Pads the fraction to nanoseconds: ".12" becomes 120000000.
    for (; kept < 9; ++kept) nanos *= 10;
  }
  // An offset is required, so a stamp that ends right after the seconds is refused.
  if (pos >= text.size()) return bad();
  int offset_minutes = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    int oh, om;
    // digits checks the two hour digits, and the explicit size test guards the read of text[pos +
    // 3].
    if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !digits(text, pos + 4, 2, om) || oh > 23 || om > 59)
      return bad();
    // "-05:30" gives -330, and subtracting -330 minutes adds 5 h 30 min to reach UTC.
    offset_minutes = (oh * 60 + om) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != text.size()) return bad();
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
  // A leap second (60) is accepted and folded into the next second.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return bad();
  using namespace std::chrono;
  Timestamp t = Timestamp(date::sys_days(ymd).time_since_epoch()) + hours(h) + minutes(mi) + seconds(se) +
                nanoseconds(nanos) - minutes(offset_minutes);
  return t;
}

}  // namespace plixta::time
