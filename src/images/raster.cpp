#include "images/raster.hpp"

#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "images/bmp.hpp"

namespace plixta::images {

struct DecodedImage::Pixels {
  VipsImage* image = nullptr;
  explicit Pixels(VipsImage* owned) : image(owned) {}
  ~Pixels() {
    if (image) g_object_unref(image);
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
};

namespace {

// Owns one reference to a vips image.
struct ImageRef {
  VipsImage* p = nullptr;
  ImageRef() = default;
  explicit ImageRef(VipsImage* owned) : p(owned) {}
  ImageRef(ImageRef&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  ImageRef& operator=(ImageRef&& o) noexcept {
    if (this != &o) {
      reset();
      p = std::exchange(o.p, nullptr);
    }
    return *this;
  }
  ~ImageRef() { reset(); }
  void reset() {
    if (p) g_object_unref(p);
    p = nullptr;
  }
  VipsImage* release() { return std::exchange(p, nullptr); }
};

// The loaders we call by name; every other loader stays blocked, so no input
// can reach a decoder it was not meant for, whatever its bytes claim.
constexpr const char* kTrustedLoaders[] = {
    "VipsForeignLoadPngBuffer", "VipsForeignLoadJpegBuffer", "VipsForeignLoadNsgifBuffer",
    "VipsForeignLoadWebpBuffer", "VipsForeignLoadTiffBuffer", "VipsForeignLoadHeifBuffer",
};

void ensure_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("plixta") != 0) return;
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* name : kTrustedLoaders) vips_operation_block_set(name, FALSE);
    // Each request decodes its own bytes once; caching results only costs memory.
    vips_cache_set_max(0);
    // No run-time compiled vector code: with several pictures resampled at
    // once, freeing that code crashed the process (seen under the address
    // sanitizer, in a burst of imports, as a thumbnail's resampler was
    // released). The plain loops cost about a fifth more time per import.
    vips_vector_set_enabled(FALSE);
    // Decoding is mostly sequential and several pictures may be processed at
    // once; a few helper threads per picture keep the speed and bound the
    // per-thread buffers.
    if (std::getenv("VIPS_CONCURRENCY") == nullptr) {
      vips_concurrency_set(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    }
  });
}

std::string vips_message() {
  char* text = vips_error_buffer_copy();
  std::string message = text ? text : "";
  g_free(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // Several lines may pile up; the first names the failing step.
  if (const auto nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
  if (message.empty()) message = "unknown image library error";
  return message;
}

std::uint64_t pixel_bytes(const VipsImage* image) {
  return std::uint64_t(image->Xsize) * std::uint64_t(image->Ysize) * std::uint64_t(image->Bands) *
         vips_format_sizeof(image->BandFmt);
}

// A decode failure before any pixel was decoded, or while decoding.
using Decoded = std::variant<ImageRef, ImageDecodeError>;

// The lazy image of the detected format; pixels are decoded on first use.
// `shrink` (JPEG only) lets the decoder skip detail that fitting would drop.
Decoded open_lazy(ImageFormat format, std::string_view bytes, int shrink = 1) {
  ensure_vips();
  VipsImage* out = nullptr;
  void* data = const_cast<char*>(bytes.data());
  const std::size_t size = bytes.size();
  int rc = -1;
  switch (format) {
    case ImageFormat::Png:
      rc = vips_pngload_buffer(data, size, &out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case ImageFormat::Jpeg:
      rc = vips_jpegload_buffer(data, size, &out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                "shrink", shrink, nullptr);
      break;
    case ImageFormat::Gif:
      rc = vips_gifload_buffer(data, size, &out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case ImageFormat::WebP:
      rc = vips_webpload_buffer(data, size, &out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case ImageFormat::Tiff:
      rc = vips_tiffload_buffer(data, size, &out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case ImageFormat::Avif:
      rc = vips_heifload_buffer(data, size, &out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case ImageFormat::Bmp: {
      auto decoded = decode_bmp(bytes, kDecodeBudgetBytes);
      if (auto* big = std::get_if<BmpTooLarge>(&decoded)) return TooLarge{big->width, big->height};
      if (auto* e = std::get_if<std::string>(&decoded)) return OtherDecodeError{*e};
      const BmpPixels& px = std::get<BmpPixels>(decoded);
      out = vips_image_new_from_memory_copy(px.data.data(), px.data.size(), static_cast<int>(px.width),
                                            static_cast<int>(px.height), static_cast<int>(px.bands),
                                            VIPS_FORMAT_UCHAR);
      if (!out) return OtherDecodeError{vips_message()};
      out->Type = VIPS_INTERPRETATION_sRGB;
      return ImageRef(out);
    }
    default:
      return OtherDecodeError{"The image format " + std::string(format_name(format)) + " is not supported"};
  }
  if (rc != 0) return OtherDecodeError{vips_message()};
  return ImageRef(out);
}

// Checks the header's size against the budget before any pixel is decoded.
std::optional<ImageDecodeError> over_budget(const VipsImage* image) {
  if (pixel_bytes(image) > kDecodeBudgetBytes) {
    return TooLarge{static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
  }
  return std::nullopt;
}

Result<DecodedImage> materialize(VipsImage* lazy) {
  VipsImage* memory = vips_image_copy_memory(lazy);
  if (!memory) return fail(describe_image_decode_error(OtherDecodeError{vips_message()}));
  return DecodedImage(std::make_shared<DecodedImage::Pixels>(memory));
}

// Exactly `size`, Lanczos 3, separably, without the box pre-shrink.
Decoded resize_lazy(VipsImage* in, PixelSize size) {
  const double hscale = double(size.width) / in->Xsize;
  const double vscale = double(size.height) / in->Ysize;
  VipsImage* out = nullptr;
  if (vips_resize(in, &out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr) != 0) {
    return OtherDecodeError{vips_message()};
  }
  ImageRef resized(out);
  if (out->Xsize != int(size.width) || out->Ysize != int(size.height)) {
    // Rounding inside the resampler can be one pixel off; settle on the exact size.
    VipsImage* fixed = nullptr;
    const int w = std::min<int>(out->Xsize, int(size.width));
    const int h = std::min<int>(out->Ysize, int(size.height));
    VipsImage* cropped = nullptr;
    if (vips_crop(out, &cropped, 0, 0, w, h, nullptr) != 0) return OtherDecodeError{vips_message()};
    ImageRef crop_ref(cropped);
    if (vips_embed(cropped, &fixed, 0, 0, int(size.width), int(size.height), "extend", VIPS_EXTEND_COPY, nullptr) != 0) {
      return OtherDecodeError{vips_message()};
    }
    return ImageRef(fixed);
  }
  return resized;
}

// Where a custom target's "write" handler puts the encoded bytes. The
// handler runs on the image library's writer thread; the lock hands the
// bytes over to the encoding thread visibly, also to the thread sanitizer.
struct EncodedBytes {
  std::mutex mutex;
  std::string bytes;
  std::string take() {
    std::lock_guard lock(mutex);
    return std::move(bytes);
  }
};

// Nothing may unwind through the library: a failure is a short write.
gint64 append_encoded(VipsTargetCustom*, const void* data, gint64 length, void* out) {
  auto& sink = *static_cast<EncodedBytes*>(out);
  try {
    std::lock_guard lock(sink.mutex);
    sink.bytes.append(static_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
  } catch (...) {
    return -1;
  }
}

// 8-bit RGB or RGBA pixels, gray spread over the colour channels.
Result<ImageRef> to_rgb8(VipsImage* in) {
  g_object_ref(in);
  ImageRef current(in);
  const bool needs_colour = in->Bands < 3 || in->BandFmt != VIPS_FORMAT_UCHAR ||
                            in->Type == VIPS_INTERPRETATION_CMYK;
  if (needs_colour) {
    VipsImage* out = nullptr;
    if (vips_colourspace(current.p, &out, VIPS_INTERPRETATION_sRGB, nullptr) == 0) {
      current = ImageRef(out);
    } else {
      vips_error_clear();
    }
  }
  if (current.p->BandFmt != VIPS_FORMAT_UCHAR) {
    VipsImage* out = nullptr;
    if (vips_cast_uchar(current.p, &out, nullptr) != 0) return fail(vips_message());
    current = ImageRef(out);
  }
  if (current.p->Bands == 1 || current.p->Bands == 2) {
    VipsImage* grey = nullptr;
    if (vips_extract_band(current.p, &grey, 0, nullptr) != 0) return fail(vips_message());
    ImageRef grey_ref(grey);
    VipsImage* parts[4] = {grey, grey, grey, nullptr};
    ImageRef alpha_ref;
    int n = 3;
    if (current.p->Bands == 2) {
      VipsImage* alpha = nullptr;
      if (vips_extract_band(current.p, &alpha, 1, nullptr) != 0) return fail(vips_message());
      alpha_ref = ImageRef(alpha);
      parts[3] = alpha;
      n = 4;
    }
    VipsImage* joined = nullptr;
    if (vips_bandjoin(parts, &joined, n, nullptr) != 0) return fail(vips_message());
    current = ImageRef(joined);
  } else if (current.p->Bands > 4) {
    VipsImage* out = nullptr;
    if (vips_extract_band(current.p, &out, 0, "n", 4, nullptr) != 0) return fail(vips_message());
    current = ImageRef(out);
  }
  return current;
}

}  // namespace

DecodedImage::DecodedImage(std::shared_ptr<Pixels> pixels) : pixels_(std::move(pixels)) {}
std::uint32_t DecodedImage::width() const { return pixels_ ? static_cast<std::uint32_t>(pixels_->image->Xsize) : 0; }
std::uint32_t DecodedImage::height() const { return pixels_ ? static_cast<std::uint32_t>(pixels_->image->Ysize) : 0; }
unsigned DecodedImage::bands() const { return pixels_ ? static_cast<unsigned>(pixels_->image->Bands) : 0; }
unsigned DecodedImage::bits_per_sample() const {
  return pixels_ ? static_cast<unsigned>(vips_format_sizeof(pixels_->image->BandFmt) * 8) : 0;
}

std::string describe_image_decode_error(const ImageDecodeError& error) {
  if (const auto* big = std::get_if<TooLarge>(&error)) {
    return "This image is too large to open (" + std::to_string(big->width) + "\u00D7" +
           std::to_string(big->height) + " pixels). Try a smaller copy.";
  }
  return "Failed to load image: " + std::get<OtherDecodeError>(error).message;
}

std::string image_read_error(const std::error_code& error) { return "Failed to read image file: " + error.message(); }

PixelSize fit_within(PixelSize size, std::uint32_t side) {
  if (size.width <= side && size.height <= side) return size;
  const double s = double(side) / double(std::max(size.width, size.height));
  auto scaled = [&](std::uint32_t v) { return std::max<std::uint32_t>(1, round_clamp_u32(v * s)); };
  return {scaled(size.width), scaled(size.height)};
}

Result<DecodedImage> decode_image_bytes(std::string_view bytes) {
  PLIXTA_TRY(const ImageFormat format, detect_image_format(bytes));
  Decoded lazy = open_lazy(format, bytes);
  if (auto* e = std::get_if<ImageDecodeError>(&lazy)) return fail(describe_image_decode_error(*e));
  ImageRef image = std::move(std::get<ImageRef>(lazy));
  if (auto e = over_budget(image.p)) return fail(describe_image_decode_error(*e));
  return materialize(image.p);
}

Result<DecodedImage> resample(const DecodedImage& image, PixelSize size) {
  Decoded resized = resize_lazy(image.pixels()->image, size);
  if (auto* e = std::get_if<ImageDecodeError>(&resized)) return fail(describe_image_decode_error(*e));
  return materialize(std::get<ImageRef>(resized).p);
}

Result<std::string> encode_webp(const DecodedImage& image, int quality) {
  if (!image.pixels()) return fail("Failed to encode WebP: no image");
  auto rgb = to_rgb8(image.pixels()->image);
  if (!rgb) return fail("Failed to encode WebP: " + rgb.error());
  // A decoded image already holds 8-bit RGB(A) pixels in memory: hand those
  // to the encoder as they are instead of copying them once more.
  void* copied = nullptr;
  const std::uint8_t* px = nullptr;
  const bool in_memory = rgb->p->dtype == VIPS_IMAGE_SETBUF || rgb->p->dtype == VIPS_IMAGE_SETBUF_FOREIGN;
  if (rgb->p == image.pixels()->image && in_memory && rgb->p->data) {
    px = static_cast<const std::uint8_t*>(static_cast<const void*>(VIPS_IMAGE_ADDR(rgb->p, 0, 0)));
  } else {
    std::size_t size = 0;
    copied = vips_image_write_to_memory(rgb->p, &size);
    if (!copied) return fail("Failed to encode WebP: " + vips_message());
    px = static_cast<const std::uint8_t*>(copied);
  }
  const int w = rgb->p->Xsize, h = rgb->p->Ysize, bands = rgb->p->Bands;
  std::uint8_t* output = nullptr;
  const std::size_t length = bands == 4 ? WebPEncodeRGBA(px, w, h, w * 4, float(quality), &output)
                                        : WebPEncodeRGB(px, w, h, w * 3, float(quality), &output);
  g_free(copied);
  if (length == 0) {
    WebPFree(output);
    return fail("Failed to encode WebP: the encoder refused the picture (" + std::to_string(w) + "x" +
                std::to_string(h) + ")");
  }
  std::string bytes(reinterpret_cast<const char*>(output), length);
  WebPFree(output);
  return bytes;
}

Result<std::string> encode_png(const DecodedImage& image, PngEffort effort) {
  if (!image.pixels()) return fail("Failed to encode resized image: no image");
  VipsImage* in = image.pixels()->image;
  if (in->BandFmt == VIPS_FORMAT_FLOAT || in->BandFmt == VIPS_FORMAT_DOUBLE) {
    return fail("Failed to encode resized image: PNG cannot hold 32-bit floating-point samples");
  }
  const bool stored = effort == PngEffort::Stored;
  // The encoder writes straight into the answer, so the encoded bytes are
  // never held twice; stored pixels take their raw size and a little more.
  EncodedBytes encoded;
  if (stored) encoded.bytes.reserve(std::size_t(pixel_bytes(in) + in->Ysize) / 64 * 65 + 4096);
  VipsTargetCustom* target = vips_target_custom_new();
  g_signal_connect(target, "write", G_CALLBACK(append_encoded), &encoded);
  const int rc = vips_pngsave_target(in, VIPS_TARGET(target), "compression", stored ? 0 : 1, "filter",
                                     stored ? VIPS_FOREIGN_PNG_FILTER_NONE : VIPS_FOREIGN_PNG_FILTER_ALL, "strip",
                                     TRUE, nullptr);
  g_object_unref(target);
  if (rc != 0) return fail("Failed to encode resized image: " + vips_message());
  return encoded.take();
}

Result<std::string> make_thumbnail_webp(const DecodedImage& image) {
  const PixelSize target = fit_within({image.width(), image.height()}, kThumbnailSide);
  DecodedImage small = image;
  if (target != PixelSize{image.width(), image.height()}) {
    auto resized = resample(image, target);
    if (!resized) return fail("Failed to generate thumbnail: " + resized.error());
    small = std::move(*resized);
  }
  auto webp = encode_webp(small, kWebpQuality);
  if (!webp) return fail("Failed to generate thumbnail: " + webp.error());
  return webp;
}

Result<StoredForm> prepare_raster_image(std::string_view bytes, bool convert_to_webp, bool defer) {
  PLIXTA_TRY(const ImageFormat format, detect_image_format(bytes));
  Decoded lazy = open_lazy(format, bytes);
  if (auto* e = std::get_if<ImageDecodeError>(&lazy)) return fail(describe_image_decode_error(*e));
  ImageRef image = std::move(std::get<ImageRef>(lazy));
  if (auto e = over_budget(image.p)) return fail(describe_image_decode_error(*e));

  const PixelSize decoded_size{static_cast<std::uint32_t>(image.p->Xsize), static_cast<std::uint32_t>(image.p->Ysize)};
  const PixelSize target = fit_within(decoded_size, kMaxStoredSide);
  const bool fitted = target != decoded_size;

  DecodedImage picture;
  if (fitted) {
    // A JPEG can skip whole powers of two of detail while decoding, as long as
    // the result stays at least as large as the fitted size.
    if (format == ImageFormat::Jpeg) {
      const std::uint32_t longer = std::max(decoded_size.width, decoded_size.height);
      int shrink = 1;
      while (shrink < 8 && longer / (shrink * 2) >= kMaxStoredSide) shrink *= 2;
      if (shrink > 1) {
        Decoded smaller = open_lazy(format, bytes, shrink);
        if (auto* e = std::get_if<ImageDecodeError>(&smaller)) return fail(describe_image_decode_error(*e));
        image = std::move(std::get<ImageRef>(smaller));
      }
    }
    Decoded resized = resize_lazy(image.p, target);
    if (auto* e = std::get_if<ImageDecodeError>(&resized)) return fail(describe_image_decode_error(*e));
    PLIXTA_TRY(picture, materialize(std::get<ImageRef>(resized).p));
  } else {
    PLIXTA_TRY(picture, materialize(image.p));
  }

  StoredForm form;
  form.width = picture.width();
  form.height = picture.height();
  form.deferred = convert_to_webp && defer;
  if (convert_to_webp && !defer) {
    PLIXTA_TRY(form.bytes, encode_webp(picture, kWebpQuality));
    form.extension = "webp";
  } else if (fitted) {
    // A deferred picture's PNG only bridges the moments until its WebP file
    // replaces it; the conversion encodes the picture decoded here.
    PLIXTA_TRY(form.bytes, encode_png(picture, form.deferred ? PngEffort::Stored : PngEffort::Fast));
    form.extension = "png";
  } else {
    form.bytes.assign(bytes);
    form.extension = std::string(kept_extension(format));
  }
  form.fitted = std::move(picture);
  return form;
}

}  // namespace plixta::images
