#pragma once
// SVG documents come from outside and are later shown by the web view, so we
// never keep one as received: it is rebuilt from a stream of parser events,
// keeping allow-listed elements (a dropped element loses all its content) and
// allow-listed attributes, links only to fragments and embedded rasters, and
// style values without constructs that run code or load resources.
// Pure functions; safe to call from any number of threads.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::images {

// Whether the bytes look like an SVG document: valid UTF-8 that, after
// leading white space, starts with "<svg", or with an XML declaration
// followed somewhere by "<svg". Never fails.
bool sniff_svg(std::string_view bytes);

// The rebuilt document, or "SVG data is not valid UTF-8" /
// "XML parse error: {}". Nothing partial is ever answered.
Result<std::string> sanitize_svg(std::string_view bytes);

// Element names compare without regard to ASCII case.
bool is_allowed_svg_element(std::string_view name);

// The value to write for an attribute of an allowed element, or nothing
// when the attribute is dropped.
std::optional<std::string> filter_svg_attribute(std::string_view name, std::string_view raw_value);

}  // namespace plixta::images
