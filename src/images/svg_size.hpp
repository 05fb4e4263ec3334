#pragma once
// The pixel size we record for a stored SVG document: its root tag's width
// and height, else its viewBox, else 300 × 150.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plixta::images {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Of a document already sanitized; never fails.
PixelSize svg_intrinsic_size(std::string_view sanitized);

// The quoted value of an attribute in a tag's text. The name counts only as a
// whole attribute name (preceded by white space), so `stroke-width="2"` is
// never taken for `width`.
std::optional<std::string> svg_attribute_value(std::string_view tag, std::string_view name);
// Its leading digits and dots read as a number, rounded and clamped to 32 bits.
std::optional<std::uint32_t> svg_attribute_number(std::string_view tag, std::string_view name);

// round(x) half away from zero, clamped to 0 … 4,294,967,295 (NaN gives 0).
std::uint32_t round_clamp_u32(double x);

}  // namespace plixta::images
