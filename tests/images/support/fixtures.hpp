#pragma once
// Test pictures made in-process with the image library: a colour gradient of
// a given size, layout and file format, so every fixture is our own.
#include <cstdint>
#include <string>
#include <string_view>

namespace plixta::images::testing {

// format: "png", "jpg", "gif", "webp", "tif"; bands 1 to 4; bits 8 or 16 (png, tif).
std::string make_picture(std::string_view format, int width, int height, int bands = 3, int bits = 8);

// A 24-bit (or 32-bit with alpha) bottom-up BMP with a gradient, written by hand.
std::string make_bmp(int width, int height, bool alpha = false);

// A PNG whose header claims this size; the pixel data is a token. The budget
// check must refuse it before any decoding.
std::string png_header_only(std::uint32_t width, std::uint32_t height, int colour_type, int bit_depth = 8);

struct Probe {
  std::string loader;  // "VipsForeignLoadPngBuffer", …
  int width = 0;
  int height = 0;
  int bands = 0;
  int bits = 0;
};
// The header of encoded bytes as the image library reads it.
Probe probe(std::string_view bytes);

}  // namespace plixta::images::testing
