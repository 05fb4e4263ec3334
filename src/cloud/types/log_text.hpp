#pragma once
// Answer bodies and messages as they may go into the log: every http or
// https address loses its query string (signature material), and the text is
// cut to a length.
#include <cstddef>
#include <string>
#include <string_view>

namespace plixta::cloud {

// "https://host/path?X-Amz-Signature=…" → "https://host/path?<redacted>".
std::string redact_url_queries(std::string_view text);
// Redacted, then cut to `max_chars` code points followed by "... (truncated)".
std::string loggable_body(std::string_view text, std::size_t max_chars = 500);

}  // namespace plixta::cloud
