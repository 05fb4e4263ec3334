#pragma once
// The value rules every element passes on the save road: `sanitize_element`
// repairs in place and never fails (cuts texts, drops surplus todo items,
// clamps indents, replaces an invalid swatch colour); `validate_element`
// refuses out-of-range geometry, "<" or ">" in texts, and connector ends and
// styles outside their vocabularies. Run sanitize first.
#include "records/element.hpp"
#include "util/result.hpp"

namespace plixta::storage {

void sanitize_element(records::Element& element);
Status validate_element(const records::Element& element);

// Cuts `text` to at most `limit` code points, keeping whole characters.
void cut_to_code_points(std::string& text, std::size_t limit);

}  // namespace plixta::storage
