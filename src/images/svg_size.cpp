/*
 * Works out the pixel size recorded for a sanitized SVG document by reading only the text from its
 * first "<svg" up to the next ">". svg_intrinsic_size first asks svg_attribute_number for width
 * and height. Only when either is missing or unreadable does it split the viewBox value at white
 * space and read its third and fourth pieces as floats. Every number passes through
 * round_clamp_u32. Any failure along the way, including text that is not valid UTF-8, gives the
 * 300 × 150 default.
 */
#include "images/svg_size.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "textutil/text.hpp"

namespace plixta::images {
namespace {

constexpr PixelSize kDefaultSize{300, 150};

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<std::string> quoted_value(std::string_view tag, std::string_view name, char quote) {
  const std::string needle = std::string(name) + '=' + quote;
  for (std::size_t at = tag.find(needle); at != std::string_view::npos; at = tag.find(needle, at + 1)) {
    // A match counts only when white space comes right before it, so `stroke-width="2"` is passed
    // over and the search resumes one byte further on. A match at offset 0 has nothing before it
    // and is skipped.
    if (at == 0 || !is_xml_space(tag[at - 1])) continue;
    const std::size_t start = at + needle.size();
    const std::size_t close = tag.find(quote, start);
    // An opening quote with no closing one ends the search for this quote character at once, and
    // svg_attribute_value then tries the other one.
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(start, close - start));
  }
  return std::nullopt;
}

// Splits at runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> parts;
  s = text::trim(s);
  while (!s.empty()) {
    std::size_t i = 0;
    while (i < s.size()) {
      const std::string_view rest = s.substr(i);
      // The piece ends where trimming the start of the remaining text shortens it, that is, where
      // a white-space character begins.
      if (text::trim_start(rest).size() != rest.size()) break;
      ++i;
    }
    parts.push_back(s.substr(0, i));
    s = text::trim_start(s.substr(i));
  }
  return parts;
}

// A whole decimal floating-point number ("10.5", "-3", "1e3", "inf").
std::optional<double> parse_float(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  const std::string s(piece);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  // strtod accepts hexadecimal forms; a decimal reader does not.
  if (s.find_first_of("xX") != std::string::npos) return std::nullopt;
  return v;
}

}  // namespace

std::uint32_t round_clamp_u32(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r <= 0) return 0;
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

std::optional<std::string> svg_attribute_value(std::string_view tag, std::string_view name) {
  if (auto v = quoted_value(tag, name, '"')) return v;
  return quoted_value(tag, name, '\'');
}

std::optional<std::uint32_t> svg_attribute_number(std::string_view tag, std::string_view name) {
  const auto value = svg_attribute_value(tag, name);
  if (!value) return std::nullopt;
  std::size_t n = 0;
  while (n < value->size() && (((*value)[n] >= '0' && (*value)[n] <= '9') || (*value)[n] == '.')) ++n;
  const std::string run = value->substr(0, n);
  // Only a leading run of digits and dots is read, so "100px" gives 100 and "50%" gives 50. An
  // empty run, a lone "." or a run with two dots such as "1.2.3" is refused.
  if (run.empty() || run == "." || run.find('.') != run.rfind('.')) return std::nullopt;
  return round_clamp_u32(std::strtod(run.c_str(), nullptr));
}

PixelSize svg_intrinsic_size(std::string_view sanitized) {
  if (!text::is_valid_utf8(sanitized)) return kDefaultSize;
  const std::size_t open = sanitized.find("<svg");
  if (open == std::string_view::npos) return kDefaultSize;
  const std::size_t close = sanitized.find('>', open);
  if (close == std::string_view::npos) return kDefaultSize;
  const std::string_view tag = sanitized.substr(open, close - open);

  const auto width = svg_attribute_number(tag, "width");
  const auto height = svg_attribute_number(tag, "height");
  // Both must be readable; if only one of them is, the viewBox supplies both values.
  if (width && height) return {*width, *height};

  if (const auto view_box = svg_attribute_value(tag, "viewBox")) {
    const auto parts = split_white_space(*view_box);
    // The pieces are min-x, min-y, width and height, and any extra pieces are ignored. Example: "0
    // 0 24.4 12.5" gives 24 × 13.
    if (parts.size() >= 4) {
      const auto w = parse_float(parts[2]);
      const auto h = parse_float(parts[3]);
      if (w && h) return {round_clamp_u32(*w), round_clamp_u32(*h)};
    }
  }
  return kDefaultSize;
}

}  // namespace plixta::images
