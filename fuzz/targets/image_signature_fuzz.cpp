// Format detection and our own BMP reader on arbitrary bytes: detection never
// crashes and agrees with the first bytes; the BMP reader never reads outside
// its input, and what it decodes has exactly the size its header states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "images/bmp.hpp"
#include "images/format.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plixta::images;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto format = detect_image_format(bytes);
  if (format) {
    require(!kept_extension(*format).empty());
    if (*format == ImageFormat::Png) require(size >= 8 && data[0] == 0x89);
    if (*format == ImageFormat::Bmp) require(size >= 2 && data[0] == 'B' && data[1] == 'M');
  } else {
    require(format.error() == "Failed to detect image format: The image format could not be determined");
  }
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    // A small budget keeps hostile headers from allocating much.
    auto decoded = decode_bmp(bytes, 1 << 20);
    if (const auto* px = std::get_if<BmpPixels>(&decoded)) {
      require(px->data.size() == std::size_t{px->width} * px->height * px->bands);
    }
  }
  return 0;
}
