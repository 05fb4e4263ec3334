#include "images/svg_sanitizer.hpp"

// The Debian build of the parser has document-type support; its protection
// settings are declared only when the header is told so.
#define XML_DTD 1
#include <expat.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "images/text.hpp"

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

constexpr std::array<std::string_view, 5> kImageDataPrefixes = {
    "data:image/png", "data:image/jpeg", "data:image/gif", "data:image/webp", "data:image/bmp"};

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
  int depth = 1;
  while (i < value.size()) {
    if (value[i] == '(') ++depth;
    if (value[i] == ')' && --depth == 0) return i + 1;
    ++i;
  }
  return value.size();
}

std::size_t skip_to_semicolon(std::string_view value, std::size_t i) {
  const std::size_t semi = value.find(';', i);
  return semi == std::string_view::npos ? value.size() : semi;
}

std::string filter_style(std::string_view raw) {
  const std::string lower = ascii_lower(raw);
  const std::string_view copy(lower);
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::string_view rest = copy.substr(i);
    if (rest.starts_with("url(")) {
      i = skip_parenthesized(raw, i + 4);
    } else if (rest.starts_with("expression(")) {
      i = skip_parenthesized(raw, i + 11);
    } else if (rest.starts_with("javascript:") || rest.starts_with("-moz-binding")) {
      i = skip_to_semicolon(raw, i);
    } else {
      out += raw[i++];
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct RawAttribute {
  std::string_view name;
  std::string_view value;
};

// Reads the attributes of a start or empty-element tag exactly as written.
// The parser has already checked the tag's syntax, so this only walks it.
std::vector<RawAttribute> raw_attributes(std::string_view tag) {
  std::vector<RawAttribute> attrs;
  std::size_t i = 1;  // past "<"
  while (i < tag.size() && !is_space(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  while (i < tag.size()) {
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
    const std::size_t name_start = i;
    while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=') ++i;
    const std::string_view name = tag.substr(name_start, i - name_start);
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') break;
    ++i;
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
    const char quote = tag[i++];
    const std::size_t close = tag.find(quote, i);
    if (close == std::string_view::npos) break;
    attrs.push_back({name, tag.substr(i, close - i)});
    i = close + 1;
  }
  return attrs;
}

struct Sanitizer {
  XML_Parser parser = nullptr;
  std::string stream;        // the document, then any end tags we add to close it
  std::size_t input_size = 0;
  std::string out;
  unsigned skip_depth = 0;
  bool in_cdata = false;
  bool in_doctype = false;
  bool ignore_next_end = false;  // the end event the parser adds for an empty-element tag
  std::vector<std::string> open;  // names of the open elements, for closing a cut-off document

  std::string_view raw_event() const {
    const XML_Index index = XML_GetCurrentByteIndex(parser);
    const int count = XML_GetCurrentByteCount(parser);
    if (index < 0 || count <= 0 || static_cast<std::size_t>(index) + count > stream.size()) return {};
    return std::string_view(stream).substr(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  }
  bool event_is_ours() const {
    const XML_Index index = XML_GetCurrentByteIndex(parser);
    return index >= 0 && static_cast<std::size_t>(index) >= input_size;
  }

  void start(const char* name) {
    open.emplace_back(name);
    const std::string_view tag = raw_event();
    const bool empty = tag.size() >= 2 && tag.substr(tag.size() - 2) == "/>";
    if (empty) ignore_next_end = true;
    if (skip_depth > 0) {
      if (!empty) ++skip_depth;
      return;
    }
    if (!is_allowed_svg_element(name)) {
      if (!empty) skip_depth = 1;
      return;
    }
    out += '<';
    out += name;
    for (const RawAttribute& attr : raw_attributes(tag)) {
      auto value = filter_svg_attribute(attr.name, attr.value);
      if (!value) continue;
      out += ' ';
      out.append(attr.name);
      out += "=\"";
      append_escaped(out, *value);
      out += '"';
    }
    out += empty ? "/>" : ">";
  }

  void end(const char* name) {
    if (!open.empty()) open.pop_back();
    if (ignore_next_end) {
      ignore_next_end = false;
      return;
    }
    if (event_is_ours()) return;
    if (skip_depth > 0) {
      --skip_depth;
      return;
    }
    out += "</";
    out += name;
    out += '>';
  }

  void text(std::string_view decoded) {
    if (skip_depth > 0) return;
    if (in_cdata) {
      append_escaped(out, decoded);
      return;
    }
    const std::string_view raw = raw_event();
    // References are dropped, never expanded; plain text is kept as written.
    if (raw.empty() || raw.front() == '&') return;
    append_escaped(out, raw);
  }

  void xml_declaration() {
    if (skip_depth > 0) return;
    out.append(raw_event());
  }

  // Text outside the root element reaches us here, with comments, doctype
  // pieces and references to declared entities; only plain white space is kept.
  void other(std::string_view raw) {
    if (skip_depth > 0 || in_doctype || !open.empty() || raw.empty()) return;
    for (char c : raw) {
      if (!is_space(c)) return;
    }
    out.append(raw);
  }
};

extern "C" {
void on_start(void* data, const XML_Char* name, const XML_Char**) { static_cast<Sanitizer*>(data)->start(name); }
void on_end(void* data, const XML_Char* name) { static_cast<Sanitizer*>(data)->end(name); }
void on_text(void* data, const XML_Char* s, int len) {
  static_cast<Sanitizer*>(data)->text(std::string_view(s, static_cast<std::size_t>(len)));
}
void on_cdata_start(void* data) { static_cast<Sanitizer*>(data)->in_cdata = true; }
void on_cdata_end(void* data) { static_cast<Sanitizer*>(data)->in_cdata = false; }
void on_xml_decl(void* data, const XML_Char*, const XML_Char*, int) { static_cast<Sanitizer*>(data)->xml_declaration(); }
void on_doctype_start(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Sanitizer*>(data)->in_doctype = true;
}
void on_doctype_end(void* data) { static_cast<Sanitizer*>(data)->in_doctype = false; }
void on_comment(void*, const XML_Char*) {}
void on_pi(void*, const XML_Char*, const XML_Char*) {}
void on_default(void* data, const XML_Char* s, int len) {
  static_cast<Sanitizer*>(data)->other(std::string_view(s, static_cast<std::size_t>(len)));
}
}

struct ParserHandle {
  XML_Parser parser;
  ~ParserHandle() { XML_ParserFree(parser); }
};

std::string parse_error(XML_Parser parser) {
  return "XML parse error: " + std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
         std::to_string(XML_GetCurrentLineNumber(parser)) + " column " +
         std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
}

}  // namespace

bool is_allowed_svg_element(std::string_view name) {
  return allowed_elements().contains(ascii_lower(name));
}

std::optional<std::string> filter_svg_attribute(std::string_view name, std::string_view raw_value) {
  if (!allowed_attributes().contains(name)) return std::nullopt;
  if (name == "href" || name == "xlink:href") {
    const std::string_view trimmed = trim_white_space(raw_value);
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.front() == '#') return std::string(raw_value);
    const std::string lower = ascii_lower(trimmed);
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
  if (!is_valid_utf8(bytes)) return false;
  const std::string_view text = trim_white_space_start(bytes);
  if (text.starts_with("<svg")) return true;
  if (!text.starts_with("<?xml")) return false;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return false;
  return trim_white_space_start(text.substr(end + 2)).find("<svg") != std::string_view::npos;
}

Result<std::string> sanitize_svg(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return fail("SVG data is not valid UTF-8");

  Sanitizer s;
  s.stream.assign(bytes);
  s.input_size = bytes.size();
  s.out.reserve(bytes.size());
  ParserHandle handle{XML_ParserCreate("UTF-8")};
  if (!handle.parser) return fail("XML parse error: out of memory");
  s.parser = handle.parser;
  XML_Parser p = handle.parser;
  XML_SetUserData(p, &s);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_text);
  XML_SetCdataSectionHandler(p, on_cdata_start, on_cdata_end);
  XML_SetXmlDeclHandler(p, on_xml_decl);
  XML_SetDoctypeDeclHandler(p, on_doctype_start, on_doctype_end);
  XML_SetCommentHandler(p, on_comment);
  XML_SetProcessingInstructionHandler(p, on_pi);
  // A default handler stops the expansion of declared entities in text; no
  // external entity handler is set, so nothing outside the document is read.
  XML_SetDefaultHandler(p, on_default);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  // Entities inside attribute values are still expanded by the parser; keep
  // that from growing the work far beyond the document's own size.
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 4.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1024 * 1024);

  // The document is handed over in pieces so that a length above INT_MAX
  // never reaches the parser's int-sized interface.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kChunk) {
    const std::size_t n = std::min(kChunk, bytes.size() - pos);
    if (XML_Parse(p, s.stream.data() + pos, static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
      return fail(parse_error(p));
    }
  }
  // Elements still open at the end are no error: close them with end tags of
  // our own (never written out), so the parser can check what came before.
  std::string closing;
  for (auto it = s.open.rbegin(); it != s.open.rend(); ++it) closing += "</" + *it + ">";
  s.stream += closing;
  if (XML_Parse(p, s.stream.data() + s.input_size, static_cast<int>(closing.size()), XML_TRUE) != XML_STATUS_OK) {
    return fail(parse_error(p));
  }
  return std::move(s.out);
}

}  // namespace plixta::images
