/*
 * Identifies an image format by comparing the first bytes of the data with a fixed table of
 * signatures, and maps formats and file extensions to the names, extensions and MIME types used
 * elsewhere. matches tests one signature and skips wildcard positions. detect_image_format walks
 * the table in order and returns the first full match. No image library is involved, only byte
 * comparisons and switches.
 */
#include "images/format.hpp"

#include <array>
#include <cstdint>

#include "textutil/text.hpp"

namespace plixta::images {
namespace {

// -1 marks a byte that is not compared.
struct Signature {
  ImageFormat format;
  // Only the first `length` entries are compared; the rest are zero-filled and never read.
  std::array<int, 12> bytes;
  std::size_t length;
};

// Negative, so it can never equal a byte cast to uint8_t, whose range is 0 to 255.
constexpr int kAny = -1;

// Tested in this order; the first full match decides.
constexpr Signature kSignatures[] = {
    {ImageFormat::Png, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 8},
    {ImageFormat::Jpeg, {0xFF, 0xD8, 0xFF}, 3},
    {ImageFormat::Gif, {'G', 'I', 'F', '8', '9', 'a'}, 6},
    {ImageFormat::Gif, {'G', 'I', 'F', '8', '7', 'a'}, 6},
    {ImageFormat::WebP, {'R', 'I', 'F', 'F', kAny, kAny, kAny, kAny, 'W', 'E', 'B', 'P'}, 12},
    {ImageFormat::Tiff, {0x4D, 0x4D, 0x00, 0x2A}, 4},
    {ImageFormat::Tiff, {0x49, 0x49, 0x2A, 0x00}, 4},
    {ImageFormat::Dds, {'D', 'D', 'S', ' '}, 4},
    {ImageFormat::Bmp, {'B', 'M'}, 2},
    {ImageFormat::Ico, {0x00, 0x00, 0x01, 0x00}, 4},
    {ImageFormat::Hdr, {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}, 10},
    {ImageFormat::Avif, {0x00, 0x00, kAny, kAny, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, 12},
    {ImageFormat::OpenExr, {0x76, 0x2F, 0x31, 0x01}, 4},
    {ImageFormat::Qoi, {'q', 'o', 'i', 'f'}, 4},
    {ImageFormat::Pnm, {'P', '1'}, 2},
    {ImageFormat::Pnm, {'P', '2'}, 2},
    {ImageFormat::Pnm, {'P', '3'}, 2},
    {ImageFormat::Pnm, {'P', '4'}, 2},
    {ImageFormat::Pnm, {'P', '5'}, 2},
    {ImageFormat::Pnm, {'P', '6'}, 2},
    {ImageFormat::Pnm, {'P', '7'}, 2},
    {ImageFormat::Farbfeld, {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}, 8},
};

bool matches(const Signature& sig, std::string_view bytes) {
  // Data shorter than the signature cannot match, which also keeps the loop below from reading
  // past the end of the data.
  if (bytes.size() < sig.length) return false;
  for (std::size_t i = 0; i < sig.length; ++i) {
    if (sig.bytes[i] == kAny) continue;
    // The cast makes bytes above 127 compare as 128 to 255 rather than as negative char values,
    // matching the table's entries.
    if (static_cast<std::uint8_t>(bytes[i]) != sig.bytes[i]) return false;
  }
  return true;
}

}  // namespace

Result<ImageFormat> detect_image_format(std::string_view bytes) {
  for (const Signature& sig : kSignatures) {
    // Order decides only where two signatures could both match; with no match at all, including
    // empty input, the call fails.
    if (matches(sig, bytes)) return sig.format;
  }
  return fail("Failed to detect image format: The image format could not be determined");
}

std::string_view kept_extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::WebP: return "webp";
    default: return "png";
  }
}

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Dds: return "DDS";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::Hdr: return "HDR";
    case ImageFormat::Avif: return "AVIF";
    case ImageFormat::OpenExr: return "OpenEXR";
    case ImageFormat::Qoi: return "QOI";
    case ImageFormat::Pnm: return "PNM";
    case ImageFormat::Farbfeld: return "Farbfeld";
  }
  // Reached only for a value outside the enum's named members, since each named member returns
  // above.
  return "unknown";
}

std::optional<std::string> mime_type_for_extension(std::string_view extension) {
  // Lower-cased first, so "JPG" and "Tiff" match; the comparison is then exact and expects no
  // leading dot.
  const std::string ext = text::ascii_lower(extension);
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  return std::nullopt;
}

}  // namespace plixta::images
