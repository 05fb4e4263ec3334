#pragma once
// The path and query of an HTTP request target ("/ipc/list_boards?x=1"),
// and percent-decoding of command names.
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::platform::serve {

// Percent-decoding; a malformed escape is refused. "+" stays "+".
Result<std::string> percent_decode(std::string_view text);

struct RequestTarget {
  std::string path;   // as sent, not decoded ("/ipc/plugin%3Alog%7Clog")
  std::string query;  // after "?", without it

  static RequestTarget parse(std::string_view target);
  // The decoded value of the first `key=` pair of the query, or empty.
  std::string query_value(std::string_view key) const;
};

}  // namespace plixta::platform::serve
