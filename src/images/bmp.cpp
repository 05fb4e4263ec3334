/*
 * Decodes uncompressed BMP files into 8-bit RGB or RGBA rows, ordered top to bottom. read_layout
 * parses and checks the headers, masks and palette. read_bmp_header uses it to report the size and
 * band count. decode_bmp runs it again, checks the pixel budget and data length, and converts each
 * pixel through the palette, direct BGR bytes or bit masks.
 */
#include "images/bmp.hpp"

#include <bit>

namespace plixta::images {
namespace {

// Little-endian reads, as BMP stores its numbers; these functions do not check bounds themselves.
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  unsigned bpp = 0;
  std::uint32_t compression = 0;
  std::uint32_t data_offset = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // r, g, b, a
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  bool has_alpha = false;
};

constexpr std::uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;

std::variant<Layout, std::string> read_layout(std::string_view b) {
  // 26 bytes cover the 14-byte file header plus the fields of the 12-byte core header.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return std::string("BMP header is truncated");
  Layout l;
  l.data_offset = u32(b, 10);
  const std::uint32_t header_size = u32(b, 14);
  // The 12-byte core header holds unsigned 16-bit width and height, and its files are always read
  // as bottom-up.
  if (header_size == 12) {
    l.width = u16(b, 18);
    const std::uint16_t h = u16(b, 20);
    l.height = h;
    l.bpp = u16(b, 24);
  } else if (header_size >= 40) {
    if (b.size() < 14 + 40) return std::string("BMP header is truncated");
    const auto w = static_cast<std::int32_t>(u32(b, 18));
    const auto h = static_cast<std::int32_t>(u32(b, 22));
    // A negative height means the top row is stored first; INT32_MIN is refused because its
    // negation overflows.
    if (w <= 0 || h == 0 || h == INT32_MIN) return std::string("BMP has an invalid size");
    l.width = static_cast<std::uint32_t>(w);
    l.top_down = h < 0;
    l.height = static_cast<std::uint32_t>(h < 0 ? -h : h);
    l.bpp = u16(b, 28);
    l.compression = u32(b, 30);
  } else {
    return std::string("BMP header size " + std::to_string(header_size) + " is not supported");
  }
  if (l.width == 0 || l.height == 0) return std::string("BMP has an invalid size");
  switch (l.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::string("BMP with " + std::to_string(l.bpp) + " bits per pixel is not supported");
  }
  if (l.compression != kRgb && l.compression != kBitfields && l.compression != kAlphaBitfields) {
    return std::string("compressed BMP is not supported");
  }
  if ((l.compression == kBitfields || l.compression == kAlphaBitfields) && l.bpp != 16 && l.bpp != 32) {
    return std::string("BMP bit fields need 16 or 32 bits per pixel");
  }
  if (l.compression != kRgb) {
    // Masks follow a 40-byte header, or sit inside a longer one.
    const std::size_t at = 14 + 40;
    // Three masks after a 40-byte header; four when the header is at least 56 bytes or the alpha
    // variant is used.
    const std::size_t count = l.compression == kAlphaBitfields || header_size >= 56 ? 4 : 3;
    if (b.size() < at + 4 * count) return std::string("BMP header is truncated");
    for (std::size_t i = 0; i < count; ++i) l.masks[i] = u32(b, at + 4 * i);
    // Alpha comes only from a nonzero alpha mask, so plain RGB files decode as three bands even at
    // 32 bits.
    l.has_alpha = l.masks[3] != 0;
  } else if (l.bpp == 16) {
    // Default masks: 5-5-5 for 16 bits and 8-8-8 for 32 bits, whose top byte is then ignored.
    l.masks[0] = 0x7C00; l.masks[1] = 0x03E0; l.masks[2] = 0x001F;
  } else if (l.bpp == 32) {
    l.masks[0] = 0x00FF0000; l.masks[1] = 0x0000FF00; l.masks[2] = 0x000000FF;
  }
  if (l.bpp <= 8) {
    // Core-header palettes use 3-byte entries, the others 4, with blue in the first byte.
    const std::size_t entry = header_size == 12 ? 3 : 4;
    std::size_t at = 14 + header_size;
    const std::size_t colours = std::size_t{1} << l.bpp;
    // Reads at most 2^bpp entries and stops at the end of the data or at the pixel offset, so a
    // short palette is accepted.
    for (std::size_t i = 0; i < colours && at + entry <= b.size() && at + entry <= l.data_offset; ++i, at += entry) {
      const auto c = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])); };
      l.palette.push_back(c(2) << 16 | c(1) << 8 | c(0));
    }
    if (l.palette.empty()) return std::string("BMP palette is missing");
  }
  return l;
}

std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t v = (pixel & mask) >> shift;
  // Example: a 6-bit value of 63 gives (63*255+31)/63 = 255, and a 5-bit value of 16 gives
  // (16*255+15)/31 = 132; wider fields keep their top 8 bits.
  if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
  const std::uint32_t max = (1u << bits) - 1;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

std::variant<BmpHeader, std::string> read_bmp_header(std::string_view bytes) {
  auto layout = read_layout(bytes);
  if (auto* e = std::get_if<std::string>(&layout)) return *e;
  const Layout& l = std::get<Layout>(layout);
  return BmpHeader{l.width, l.height, l.has_alpha ? 4u : 3u};
}

std::variant<BmpPixels, BmpTooLarge, std::string> decode_bmp(std::string_view b, std::uint64_t budget) {
  auto parsed = read_layout(b);
  if (auto* e = std::get_if<std::string>(&parsed)) return *e;
  const Layout& l = std::get<Layout>(parsed);
  const unsigned bands = l.has_alpha ? 4 : 3;
  const std::uint64_t need = std::uint64_t{l.width} * l.height * bands;
  // The budget counts output bytes and is checked before anything is allocated.
  if (need > budget) return BmpTooLarge{l.width, l.height};

  // Rows are padded to 4 bytes: a 3-pixel 24-bit row needs 9 bytes and is stored in 12.
  const std::uint64_t row_bytes = (std::uint64_t{l.width} * l.bpp + 31) / 32 * 4;
  // Compared against the bytes left after the offset, once the offset is known to lie inside the
  // file.
  if (l.data_offset > b.size() || row_bytes * l.height > b.size() - l.data_offset) {
    return std::string("BMP pixel data is truncated");
  }
  BmpPixels out;
  out.width = l.width;
  out.height = l.height;
  out.bands = bands;
  out.data.resize(need);
  for (std::uint32_t y = 0; y < l.height; ++y) {
    // Bottom-up files store the last output row first.
    const std::uint32_t src_row = l.top_down ? y : l.height - 1 - y;
    const std::string_view row = b.substr(l.data_offset + row_bytes * src_row, row_bytes);
    std::uint8_t* dst = out.data.data() + std::uint64_t{y} * l.width * bands;
    for (std::uint32_t x = 0; x < l.width; ++x, dst += bands) {
      std::uint8_t r = 0, g = 0, bl = 0, a = 255;
      if (l.bpp <= 8) {
        const std::uint64_t bit = std::uint64_t{x} * l.bpp;
        const auto byte = static_cast<unsigned char>(row[bit / 8]);
        // Packed pixels start at the high bit: with 4 bits, x = 0 reads the high nibble and x = 1
        // the low one.
        const unsigned shift = 8 - l.bpp - bit % 8;
        const unsigned index = (byte >> shift) & ((1u << l.bpp) - 1);
        // An index beyond a short palette decodes as black.
        const std::uint32_t c = index < l.palette.size() ? l.palette[index] : 0;
        r = static_cast<std::uint8_t>(c >> 16);
        g = static_cast<std::uint8_t>(c >> 8);
        bl = static_cast<std::uint8_t>(c);
      } else if (l.bpp == 24) {
        bl = static_cast<std::uint8_t>(row[x * 3]);
        g = static_cast<std::uint8_t>(row[x * 3 + 1]);
        r = static_cast<std::uint8_t>(row[x * 3 + 2]);
      } else {
        const std::uint32_t p = l.bpp == 16 ? u16(row, x * 2) : u32(row, x * 4);
        r = channel(p, l.masks[0]);
        g = channel(p, l.masks[1]);
        bl = channel(p, l.masks[2]);
        if (l.has_alpha) a = channel(p, l.masks[3]);
      }
      dst[0] = r;
      dst[1] = g;
      dst[2] = bl;
      if (bands == 4) dst[3] = a;
    }
  }
  return out;
}

}  // namespace plixta::images
