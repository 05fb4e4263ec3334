#pragma once
// A small BMP reader of our own: the image library reads BMP only through a
// general-purpose loader we keep switched off for untrusted input. Handles
// the common Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed or with bit-field masks, bottom-up or top-down.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plixta::images {

struct BmpPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bands = 3;  // 3 (RGB) or 4 (RGBA), 8 bits each
  std::vector<std::uint8_t> data;
};

struct BmpTooLarge {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The header's size, without decoding.
struct BmpHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bands = 3;
};
std::variant<BmpHeader, std::string> read_bmp_header(std::string_view bytes);

// Decodes when the pixel buffer fits the budget.
std::variant<BmpPixels, BmpTooLarge, std::string> decode_bmp(std::string_view bytes, std::uint64_t budget);

}  // namespace plixta::images
