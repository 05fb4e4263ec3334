/*
 * Builds test pictures and inspects encoded bytes with libvips. `make_picture` renders a gradient
 * and saves it in a named format, while `make_bmp` and `png_header_only` assemble files byte by
 * byte. `probe` reports which loader accepts some bytes, and the image's size, bands and bit
 * depth. The libvips-based helpers call `init` first, and libvips failures become
 * std::runtime_error carrying libvips' error text.
 */
#include "images/support/fixtures.hpp"

#include <vips/vips.h>
#include <zlib.h>

#include <stdexcept>

namespace plixta::images::testing {
namespace {

// The static is initialised once per process, so VIPS_INIT runs at most once; if it failed, every
// later call throws too.
void init() {
  static const bool ok = VIPS_INIT("plixta-test") == 0;
  if (!ok) throw std::runtime_error("vips init failed");
}

void check(int rc) {
  if (rc != 0) throw std::runtime_error(vips_error_buffer());
}

// Little-endian, as the BMP fields are written; put32be writes the big-endian order used for PNG
// chunks.
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void put32be(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A chunk is its data length, then type and data, then a CRC-32 computed over type and data only.
void chunk(std::string& png, std::string_view type, std::string_view data) {
  put32be(png, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  png += body;
  put32be(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

std::string make_picture(std::string_view format, int width, int height, int bands, int bits) {
  init();
  VipsImage* xyz = nullptr;
  check(vips_xyz(&xyz, width, height, nullptr));
  // A gradient: x and y folded into 0..255 (or 0..65535), repeated over the bands.
  VipsImage* sum = nullptr;
  VipsImage* x = nullptr;
  VipsImage* y = nullptr;
  check(vips_extract_band(xyz, &x, 0, nullptr));
  check(vips_extract_band(xyz, &y, 1, nullptr));
  check(vips_add(x, y, &sum, nullptr));
  VipsImage* scaled = nullptr;
  const double max = bits == 16 ? 65535.0 : 255.0;
  // x + y runs from 0 to width + height − 2, so this maps it onto 0..max. The std::max keeps a 1×1
  // picture, where that range is 0, from dividing by zero.
  check(vips_linear1(sum, &scaled, max / std::max(1, width + height - 2), 0.0, nullptr));
  VipsImage* parts[4] = {scaled, scaled, scaled, scaled};
  VipsImage* joined = nullptr;
  // Takes the first `bands` of the four copies, so bands must be 1 to 4.
  check(vips_bandjoin(parts, &joined, bands, nullptr));
  VipsImage* cast = nullptr;
  check(vips_cast(joined, &cast, bits == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, nullptr));
  // The interpretation tells the savers whether the bands are colour or grey, at 8 or 16 bits.
  if (bits == 16) cast->Type = bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16;
  else cast->Type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;

  void* buf = nullptr;
  std::size_t len = 0;
  if (format == "png") check(vips_pngsave_buffer(cast, &buf, &len, nullptr));
  else if (format == "jpg") check(vips_jpegsave_buffer(cast, &buf, &len, "Q", 90, nullptr));
  else if (format == "gif") check(vips_gifsave_buffer(cast, &buf, &len, nullptr));
  else if (format == "webp") check(vips_webpsave_buffer(cast, &buf, &len, nullptr));
  else if (format == "tif") check(vips_tiffsave_buffer(cast, &buf, &len, nullptr));
  else throw std::runtime_error("unknown fixture format");
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  // Every intermediate image is released after the saved bytes have been copied out.
  for (VipsImage* im : {xyz, x, y, sum, scaled, joined, cast}) g_object_unref(im);
  return out;
}

std::string make_bmp(int width, int height, bool alpha) {
  const int bpp = alpha ? 32 : 24;
  // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits give (240 + 31) / 32 × 4 =
  // 32 bytes, 30 of pixels and 2 of padding.
  const int row = (width * bpp + 31) / 32 * 4;
  // 14 bytes of file header and 40 of info header, matching the fields written below, plus 16 for
  // the four mask words written when alpha is set.
  const int header = alpha ? 14 + 40 + 16 : 14 + 40;
  std::string b = "BM";
  put32(b, static_cast<std::uint32_t>(header + row * height));
  put32(b, 0);
  put32(b, static_cast<std::uint32_t>(header));
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(width));
  put32(b, static_cast<std::uint32_t>(height));
  put16(b, 1);
  put16(b, static_cast<std::uint16_t>(bpp));
  put32(b, alpha ? 6 : 0);
  put32(b, static_cast<std::uint32_t>(row * height));
  put32(b, 2835);
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  if (alpha) {
    put32(b, 0x00FF0000);
    put32(b, 0x0000FF00);
    put32(b, 0x000000FF);
    put32(b, 0xFF000000);
  }
  // Each pixel holds an x gradient, a y gradient, 128 and, with alpha, 200; the resize pads each
  // row with zeros.
  for (int y = 0; y < height; ++y) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      line.push_back(static_cast<char>(x * 255 / std::max(1, width - 1)));
      line.push_back(static_cast<char>(y * 255 / std::max(1, height - 1)));
      line.push_back(static_cast<char>(128));
      if (alpha) line.push_back(static_cast<char>(200));
    }
    line.resize(static_cast<std::size_t>(row), '\0');
    b += line;
  }
  return b;
}

// Declares the given size and colour type but carries only a token image-data chunk, so a reader
// can judge it by the declared size alone.
std::string png_header_only(std::uint32_t width, std::uint32_t height, int colour_type, int bit_depth) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32be(ihdr, width);
  put32be(ihdr, height);
  ihdr.push_back(static_cast<char>(bit_depth));
  ihdr.push_back(static_cast<char>(colour_type));
  // Compression, filter and interlace method, all zero.
  ihdr.append(3, '\0');
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  chunk(png, "IEND", "");
  return png;
}

Probe probe(std::string_view bytes) {
  init();
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  // Throws when no loader recognises the bytes, before any load is tried.
  if (!loader) throw std::runtime_error("no loader for probed bytes");
  VipsImage* im = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  if (!im) throw std::runtime_error(vips_error_buffer());
  // Bits per band are the band format's size in bytes times 8.
  Probe p{loader, im->Xsize, im->Ysize, im->Bands, static_cast<int>(vips_format_sizeof(im->BandFmt) * 8)};
  g_object_unref(im);
  return p;
}

}  // namespace plixta::images::testing
