#pragma once
// Reading and writing JSON text. Every reader and writer of the core goes
// through these functions; nothing else parses or prints JSON.
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::json {

// Strict reader: refuses invalid UTF-8, trailing data after the value, and
// nesting deeper than 127 arrays/objects. Keeps integers apart from floats and
// duplicate keys as they stand. Errors read like
// "expected value at line 1 column 7".
Result<Value> parse(std::string_view text);

// Compact form, members in their order, no final newline.
std::string write_compact(const Value& value);
// Two-space indented form, members in their order, no final newline.
std::string write_pretty(const Value& value);
void append_compact(std::string& out, const Value& value);
// One JSON string: quotation mark, backslash and control characters escaped,
// everything else as it stands.
void append_string(std::string& out, std::string_view text);

// The generic-value form: every object's members sorted by key (bytewise),
// the last of duplicate keys kept.
Value sorted_generic(const Value& value);

// Number forms shared by the writers: shortest text that reads back to the
// same double, floats keep ".0", exponents as in 1e20 and 1.5e-7.
void append_double(std::string& out, double d);
std::string format_double(double d);

}  // namespace plixta::json
