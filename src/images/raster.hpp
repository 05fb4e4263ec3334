#pragma once
// Raster image work for the image store: decoding under a memory budget,
// fitting to a longer side of 2,048 pixels, choosing the stored bytes, PNG and
// WebP encoding and the 384-pixel WebP thumbnail. Stateless; callers run it
// on the blocking pool. The image library stays out of this header.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "images/format.hpp"
#include "images/svg_size.hpp"
#include "util/result.hpp"

namespace plixta::images {

inline constexpr std::uint32_t kMaxStoredSide = 2048;
inline constexpr std::uint32_t kThumbnailSide = 384;
inline constexpr int kWebpQuality = 85;
// The decoded pixel buffer of one image must fit in this.
inline constexpr std::uint64_t kDecodeBudgetBytes = 512ull * 1024 * 1024;

// A decoded picture held in memory; cheap to copy (shared, read-only).
class DecodedImage {
 public:
  struct Pixels;
  DecodedImage() = default;
  explicit DecodedImage(std::shared_ptr<Pixels> pixels);
  std::uint32_t width() const;
  std::uint32_t height() const;
  unsigned bands() const;
  unsigned bits_per_sample() const;  // 8, 16 or 32 (floating point)
  const std::shared_ptr<Pixels>& pixels() const { return pixels_; }

 private:
  std::shared_ptr<Pixels> pixels_;
};

struct TooLarge {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct OtherDecodeError {
  std::string message;
};
using ImageDecodeError = std::variant<TooLarge, OtherDecodeError>;

// "This image is too large to open (W×H pixels). Try a smaller copy." or
// "Failed to load image: {}".
std::string describe_image_decode_error(const ImageDecodeError& error);
// "Failed to read image file: {}".
std::string image_read_error(const std::error_code& error);

// The size a picture fits into a square of `side`: unchanged when both sides
// fit, else the longer side scaled to `side` (half away from zero, at least 1).
PixelSize fit_within(PixelSize size, std::uint32_t side);

// One still picture; only the loader of the detected format ever sees the bytes.
Result<DecodedImage> decode_image_bytes(std::string_view bytes);

Result<std::string> encode_webp(const DecodedImage& image, int quality);  // "Failed to encode WebP: {}"
// How much work a PNG encoding may take. `Stored` keeps the pixels without
// compression (filter "none", deflate level 0): for a file that a background
// conversion replaces moments later, where compressing it would cost about
// as much CPU as the WebP encoding the conversion does anyway.
enum class PngEffort { Fast, Stored };
// "Failed to encode resized image: {}"
Result<std::string> encode_png(const DecodedImage& image, PngEffort effort = PngEffort::Fast);
Result<std::string> make_thumbnail_webp(const DecodedImage& image);  // "Failed to generate thumbnail: {}"
// Lanczos (radius 3) resampling to exactly this size, in the image's own layout.
Result<DecodedImage> resample(const DecodedImage& image, PixelSize size);

struct StoredForm {
  std::string bytes;
  std::string extension;  // "jpg", "png" or "webp"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  DecodedImage fitted;
  bool deferred = false;
};

// Detects, decodes once and fits; answers the bytes to store by the rule of
// the store (kept, PNG or WebP). `defer` only counts together with `convert`.
Result<StoredForm> prepare_raster_image(std::string_view bytes, bool convert_to_webp, bool defer);

}  // namespace plixta::images
