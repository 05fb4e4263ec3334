/*
 * Prepares text for the log by replacing the query strings of http and https addresses and then
 * cutting the result by code points.
 */
#include "cloud/types/log_text.hpp"

#include <re2/re2.h>

#include "textutil/text.hpp"

namespace plixta::cloud {

std::string redact_url_queries(std::string_view text) {
  static const re2::RE2 kUrlQuery(R"((?i)(https?://[^\s?#"'<>]*)\?[^\s#"'<>]*)");
  std::string out(text);
  re2::RE2::GlobalReplace(&out, kUrlQuery, R"(\1?<redacted>)");
  return out;
}

std::string loggable_body(std::string_view text, std::size_t max_chars) {
  std::string redacted = redact_url_queries(text);
  // The length is counted after redaction, and the suffix is added beyond max_chars.
  if (text::code_point_count(redacted) <= max_chars) return redacted;
  std::string cut(text::truncate_code_points(redacted, max_chars));
  cut += "... (truncated)";
  return cut;
}

}  // namespace plixta::cloud
