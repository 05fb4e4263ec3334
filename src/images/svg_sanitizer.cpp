/*
 * Rebuilds an SVG document from the events of an XML reader instead of editing the received text.
 * sanitize_svg walks the events and writes a tag only when its element is on the lower-cased list.
 * Each attribute passes through filter_svg_attribute, which keeps listed names, limits links to
 * fragments and a few embedded raster data URLs, and strips code-running or resource-loading
 * constructs from style values. Text and attribute values are re-escaped on the way out, and
 * comments, doctypes, processing instructions and references never reach the output. sniff_svg is
 * a separate, cheap check on the raw bytes that decides whether a saved image takes this path.
 */
#include "images/svg_sanitizer.hpp"

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "textutil/text.hpp"
#include "images/xml_events.hpp"

namespace plixta::images {
namespace {

const std::unordered_set<std::string_view>& allowed_elements() {
  // Held lower-cased; names are lower-cased before the lookup.
  static const std::unordered_set<std::string_view> set = {
      "svg", "g", "defs", "symbol", "use",
      "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
      "text", "tspan", "title", "desc",
      "lineargradient", "radialgradient", "stop",
      "clippath", "mask",
      "filter", "fegaussianblur", "feoffset", "feblend", "femerge", "femergenode",
      "image",
  };
  return set;
}

// Unlike element names, attribute names are matched exactly as written, so "viewBox" is kept but
// "viewbox" is dropped.
const std::unordered_set<std::string_view>& allowed_attributes() {
  static const std::unordered_set<std::string_view> set = {
      "id", "class", "style", "d", "x", "y", "cx", "cy", "r", "rx", "ry", "x1", "y1", "x2", "y2",
      "width", "height", "points", "fill", "stroke", "stroke-width", "stroke-linecap",
      "stroke-linejoin", "stroke-dasharray", "stroke-dashoffset", "stroke-miterlimit", "opacity",
      "fill-opacity", "stroke-opacity", "fill-rule", "clip-rule", "color", "display", "visibility",
      "overflow", "clip-path", "filter", "mask", "marker-start", "marker-mid", "marker-end",
      "transform", "viewBox", "preserveAspectRatio", "font-family", "font-size", "font-weight",
      "font-style", "text-anchor", "dominant-baseline", "text-decoration", "letter-spacing",
      "word-spacing", "writing-mode", "direction", "dx", "dy", "rotate", "textLength",
      "lengthAdjust", "offset", "stop-color", "stop-opacity", "gradientUnits", "gradientTransform",
      "spreadMethod", "fx", "fy", "stdDeviation", "in", "in2", "result", "mode", "xmlns",
      "xmlns:xlink", "version", "href", "xlink:href",
  };
  return set;
}

// The shortest of these prefixes has 14 characters.
constexpr std::array<std::string_view, 5> kImageDataPrefixes = {
    "data:image/png", "data:image/jpeg", "data:image/gif", "data:image/webp", "data:image/bmp"};

// Used for both text content and attribute values; since values are wrapped in double quotes,
// escaping '"' keeps a kept value from ending its attribute early.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

// Skips a construct that opened a parenthesis at `i` (just after "(");
// answers the position after the parenthesis that closes it.
std::size_t skip_parenthesized(std::string_view value, std::size_t i) {
  // Counts nesting, so in "url(a(b))x" the skip runs through the second ')' and "x" is kept; an
  // unclosed group runs to the end of the value.
  int depth = 1;
  while (i < value.size()) {
    if (value[i] == '(') ++depth;
    if (value[i] == ')' && --depth == 0) return i + 1;
    ++i;
  }
  return value.size();
}

std::size_t skip_to_semicolon(std::string_view value, std::size_t i) {
  // Returns the position of ';' itself, so the semicolon is copied and the following declaration
  // survives.
  const std::size_t semi = value.find(';', i);
  return semi == std::string_view::npos ? value.size() : semi;
}

std::string filter_style(std::string_view raw) {
  // Matching runs on a lower-cased copy while the output takes raw characters; ascii_lower keeps
  // the length, so both share the same indexes.
  const std::string lower = text::ascii_lower(raw);
  const std::string_view copy(lower);
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::string_view rest = copy.substr(i);
    if (rest.starts_with("url(")) {
      // Drops the whole url(...) group, including the word url.
      i = skip_parenthesized(raw, i + 4);
    } else if (rest.starts_with("expression(")) {
      i = skip_parenthesized(raw, i + 11);
    } else if (rest.starts_with("javascript:") || rest.starts_with("-moz-binding")) {
      // Example: "color:red;fill:javascript:x;stroke:blue" becomes "color:red;fill:;stroke:blue".
      i = skip_to_semicolon(raw, i);
    } else {
      out += raw[i++];
    }
  }
  return out;
}

void append_tag(std::string& out, const XmlEvent& tag) {
  out += '<';
  // The tag name is written as received, in its original case, even though the allow check ignored
  // case.
  out.append(tag.name);
  for (const XmlAttribute& attr : tag.attributes) {
    auto value = filter_svg_attribute(attr.name, attr.value);
    // A rejected attribute is left out entirely rather than written with an empty value.
    if (!value) continue;
    out += ' ';
    out.append(attr.name);
    out += "=\"";
    append_escaped(out, *value);
    out += '"';
  }
  // Self-closing input stays self-closing, so no end tag is needed.
  out += tag.kind == XmlEventKind::EmptyTag ? "/>" : ">";
}

}  // namespace

bool is_allowed_svg_element(std::string_view name) {
  return allowed_elements().contains(text::ascii_lower(name));
}

std::optional<std::string> filter_svg_attribute(std::string_view name, std::string_view raw_value) {
  if (!allowed_attributes().contains(name)) return std::nullopt;
  if (name == "href" || name == "xlink:href") {
    const std::string_view trimmed = text::trim(raw_value);
    if (trimmed.empty()) return std::nullopt;
    // Fragment links are kept untrimmed, exactly as sent.
    if (trimmed.front() == '#') return std::string(raw_value);
    const std::string lower = text::ascii_lower(trimmed);
    // A value of 13 characters or fewer is shorter than every allowed prefix and cannot match.
    if (lower.size() <= 13) return std::nullopt;
    for (std::string_view prefix : kImageDataPrefixes) {
      if (lower.starts_with(prefix)) return std::string(raw_value);
    }
    return std::nullopt;
  }
  if (name == "style") return filter_style(raw_value);
  return std::string(raw_value);
}

bool sniff_svg(std::string_view bytes) {
  // Bytes that are not UTF-8 are left to the raster path instead of failing here.
  if (!text::is_valid_utf8(bytes)) return false;
  const std::string_view start = text::trim_start(bytes);
  // The match is case-sensitive, so "<SVG" is not recognized.
  if (start.starts_with("<svg")) return true;
  if (!start.starts_with("<?xml")) return false;
  const std::size_t end = start.find("?>");
  if (end == std::string_view::npos) return false;
  // Example: "<?xml version="1.0"?>\n<svg ..." is recognized, and the "<svg" may appear anywhere
  // after the declaration.
  return text::trim_start(start.substr(end + 2)).find("<svg") != std::string_view::npos;
}

Result<std::string> sanitize_svg(std::string_view bytes) {
  if (!text::is_valid_utf8(bytes)) return fail("SVG data is not valid UTF-8");
  XmlEventReader reader(bytes);
  XmlEvent event;
  std::string out;
  out.reserve(bytes.size());
  // Above 0: inside a dropped element, whose whole content goes with it.
  std::size_t skip_depth = 0;
  for (;;) {
    // Any parse error aborts the whole document, and nothing written so far is returned.
    if (auto read = reader.next(event); !read) return fail("XML parse error: " + read.error());
    switch (event.kind) {
      case XmlEventKind::StartTag:
        if (skip_depth > 0) {
          // Start tags nested inside a dropped element only deepen the count, so their end tags
          // are matched and skipped as well.
          ++skip_depth;
        } else if (is_allowed_svg_element(event.name)) {
          append_tag(out, event);
        } else {
          // Start of a dropped element: its own end tag brings the depth back to 0.
          skip_depth = 1;
        }
        break;
      case XmlEventKind::EmptyTag:
        // An empty tag opens nothing, so it never changes the depth.
        if (skip_depth == 0 && is_allowed_svg_element(event.name)) append_tag(out, event);
        break;
      case XmlEventKind::EndTag:
        if (skip_depth > 0) {
          --skip_depth;
        } else {
          out += "</";
          out.append(event.name);
          out += '>';
        }
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        // CDATA content is written as escaped text, not as a CDATA section.
        if (skip_depth == 0) append_escaped(out, event.text);
        break;
      case XmlEventKind::XmlDeclaration:
        if (skip_depth == 0) {
          out += "<?";
          out.append(event.text);
          out += "?>";
        }
        break;
      case XmlEventKind::ProcessingInstruction:
      case XmlEventKind::Comment:
      case XmlEventKind::Doctype:
      // Entity references are dropped rather than expanded.
      case XmlEventKind::Reference:
        break;
      case XmlEventKind::End:
        return out;
    }
  }
}

}  // namespace plixta::images
