// The SVG sanitizer on arbitrary bytes: it never crashes, answers only its
// two kinds of failure, and whatever it answers is valid UTF-8 holding no
// element outside the allow-list (every "<" it writes opens a kept tag).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "images/svg_sanitizer.hpp"
#include "images/svg_size.hpp"
#include "textutil/text.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plixta::images;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)sniff_svg(bytes);
  const auto out = sanitize_svg(bytes);
  if (!out) {
    require(out.error() == "SVG data is not valid UTF-8" || out.error().starts_with("XML parse error: "));
    return 0;
  }
  require(plixta::text::is_valid_utf8(*out));
  const std::string lower = plixta::text::ascii_lower(*out);
  for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
    std::size_t i = at + 1;
    if (i < lower.size() && lower[i] == '?') continue;  // the XML declaration, kept as written
    if (i < lower.size() && lower[i] == '/') ++i;
    std::size_t end = i;
    while (end < lower.size() && lower[end] != ' ' && lower[end] != '>' && lower[end] != '/') ++end;
    require(is_allowed_svg_element(lower.substr(i, end - i)));
  }
  (void)svg_intrinsic_size(*out);
  return 0;
}
