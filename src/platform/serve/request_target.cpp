/*
 * Splits an HTTP request target at its first "?", and finds and percent-decodes query values;
 * percent_decode also turns encoded command names into plain text.
 */
#include "platform/serve/request_target.hpp"

namespace plixta::platform::serve {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two characters must follow each "%": a trailing "%4" or "%zz" is refused, while
    // "plugin%3Alog" decodes to "plugin:log".
    if (i + 2 >= text.size()) return fail("Invalid percent-encoding");
    const int hi = hex_digit(text[i + 1]);
    const int lo = hex_digit(text[i + 2]);
    if (hi < 0 || lo < 0) return fail("Invalid percent-encoding");
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

RequestTarget RequestTarget::parse(std::string_view target) {
  RequestTarget t;
  const auto q = target.find('?');
  // With no "?", substr(0, npos) keeps the whole target as the path and the query stays empty.
  t.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) t.query = std::string(target.substr(q + 1));
  return t;
}

std::string RequestTarget::query_value(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    // Pairs without "=" are skipped, and keys are compared undecoded. With "a=1&token=ab%20c", the
    // key token gives "ab c".
    if (eq == std::string_view::npos || pair.substr(0, eq) != key) continue;
    auto value = percent_decode(pair.substr(eq + 1));
    // A malformed escape in the value answers empty, the same as a missing key.
    return value ? *value : std::string();
  }
  return {};
}

}  // namespace plixta::platform::serve
