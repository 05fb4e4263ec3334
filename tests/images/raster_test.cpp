/*
 * Checks the raster helpers that prepare an uploaded picture for storage. It covers `fit_within`
 * sizing, the `StoredForm` that `prepare_raster_image` returns under each combination of its
 * convert and defer flags, and the PNG written for fitted pictures. It also checks the exact error
 * texts for bad input and the WebP thumbnail and band handling of the encoders. Stored bytes are
 * inspected through the fixtures' `probe`, which reports the libvips loader, size, bands and bit
 * depth.
 */
#include "images/raster.hpp"

#include <gtest/gtest.h>

#include "images/support/fixtures.hpp"

namespace plixta::images {
namespace {

using testing::make_bmp;
using testing::make_picture;
using testing::png_header_only;
using testing::probe;

// Pictures within the side stay as they are; otherwise the longer side becomes the side and the
// shorter one is scaled and rounded to nearest. 10 × 384 / 385 ≈ 9.97 gives 10, and 1 × 2048 /
// 10000 ≈ 0.2 is raised to 1.
TEST(FitWithin, ScalesTheLongerSideAndKeepsAtLeastOnePixel) {
  struct Case {
    PixelSize in;
    std::uint32_t side;
    PixelSize out;
  };
  const Case cases[] = {
      {{2048, 1000}, 2048, {2048, 1000}}, {{2049, 1000}, 2048, {2048, 1000}},
      {{4000, 3000}, 2048, {2048, 1536}}, {{3000, 4000}, 2048, {1536, 2048}},
      {{10000, 1}, 2048, {2048, 1}},      {{384, 384}, 384, {384, 384}},
      {{385, 10}, 384, {384, 10}},        {{2048, 1536}, 384, {384, 288}},
      {{1920, 1080}, 384, {384, 216}},    {{1, 1}, 384, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_within(c.in, c.side), c.out) << c.in.width << "x" << c.in.height;
  }
}

// Which bytes are stored, by fitting and the two conversion flags.
TEST(PrepareRasterImage, StoredBytesFollowFitAndConversionFlags) {
  // 300×200 fits within 2048 and keeps its bytes unless converted now. 2049×1000 must be fitted,
  // so its bytes are always re-encoded: as PNG, or as WebP when converted now.
  const std::string small_jpeg = make_picture("jpg", 300, 200);
  const std::string big_png = make_picture("png", 2049, 1000);
  struct Case {
    const char* name;
    const std::string* input;
    bool convert, defer;
    const char* extension;
    const char* loader;  // of the stored bytes; empty: the input bytes unchanged
    PixelSize size;
  };
  const Case cases[] = {
      {"kept", &small_jpeg, false, false, "jpg", "", {300, 200}},
      {"converted now", &small_jpeg, true, false, "webp", "VipsForeignLoadWebpBuffer", {300, 200}},
      {"deferred", &small_jpeg, true, true, "jpg", "", {300, 200}},
      {"fitted", &big_png, false, false, "png", "VipsForeignLoadPngBuffer", {2048, 1000}},
      {"fitted and converted", &big_png, true, false, "webp", "VipsForeignLoadWebpBuffer", {2048, 1000}},
      {"fitted and deferred", &big_png, true, true, "png", "VipsForeignLoadPngBuffer", {2048, 1000}},
  };
  for (const Case& c : cases) {
    auto form = prepare_raster_image(*c.input, c.convert, c.defer);
    ASSERT_TRUE(form.has_value()) << c.name << ": " << form.error();
    EXPECT_EQ(form->extension, c.extension) << c.name;
    // Deferral only counts when conversion is asked for. A deferred form keeps the source's
    // extension, while `fitted` holds the fitted pixels in every case.
    EXPECT_EQ(form->deferred, c.convert && c.defer) << c.name;
    EXPECT_EQ((PixelSize{form->width, form->height}), c.size) << c.name;
    EXPECT_EQ((PixelSize{form->fitted.width(), form->fitted.height()}), c.size) << c.name;
    if (std::string_view(c.loader).empty()) {
      EXPECT_EQ(form->bytes, *c.input) << c.name;
    } else {
      const auto p = probe(form->bytes);
      EXPECT_EQ(p.loader, c.loader) << c.name;
      EXPECT_EQ((PixelSize{std::uint32_t(p.width), std::uint32_t(p.height)}), c.size) << c.name;
    }
  }
}

// GIF, BMP with and without alpha, and TIFF keep their bytes unchanged but get the extension png;
// WebP keeps its own.
TEST(PrepareRasterImage, KeptFormatsOtherThanJpegAndWebpAreNamedPng) {
  const std::string inputs[] = {make_picture("gif", 40, 30), make_bmp(40, 30), make_bmp(5, 3, true),
                                make_picture("tif", 40, 30), make_picture("webp", 40, 30)};
  const char* extensions[] = {"png", "png", "png", "png", "webp"};
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    auto form = prepare_raster_image(inputs[i], false, false);
    ASSERT_TRUE(form.has_value()) << i << ": " << form.error();
    EXPECT_EQ(form->extension, extensions[i]);
    EXPECT_EQ(form->bytes, inputs[i]);
    EXPECT_GT(form->width, 0u);
  }
}

// The fitted PNG of a deferred conversion is written without compression;
// it must still hold exactly the fitted pixels, in their own layout.
TEST(PrepareRasterImage, FittedPngKeepsLayoutAndPixelsWhetherDeferredOrNot) {
  struct Case {
    const char* name;
    std::string input;
    int bits;
    PixelSize size;
  };
  // Sizes follow fit_within's rounding: 50 × 2048 / 2100 ≈ 48.8 gives 49, and 60 × 2048 / 2300 ≈
  // 53.4 gives 53. The 16-bit source stays 16-bit in both forms.
  const Case cases[] = {
      {"16-bit RGB", make_picture("png", 2100, 50, 3, 16), 16, {2048, 49}},
      {"8-bit grey with alpha", make_picture("png", 60, 2300, 2), 8, {53, 2048}},
      {"JPEG", make_picture("jpg", 2500, 700), 8, {2048, 573}},
  };
  for (const Case& c : cases) {
    auto kept = prepare_raster_image(c.input, false, false);
    auto deferred = prepare_raster_image(c.input, true, true);
    ASSERT_TRUE(kept.has_value()) << c.name << ": " << kept.error();
    ASSERT_TRUE(deferred.has_value()) << c.name << ": " << deferred.error();
    for (const StoredForm* form : {&*kept, &*deferred}) {
      const auto p = probe(form->bytes);
      EXPECT_EQ(form->extension, "png") << c.name;
      EXPECT_EQ(p.bits, c.bits) << c.name;
      EXPECT_EQ((PixelSize{std::uint32_t(p.width), std::uint32_t(p.height)}), c.size) << c.name;
    }
    // Same pixels: re-encoding both decodes with one encoder gives the same bytes.
    auto a = decode_image_bytes(kept->bytes);
    auto b = decode_image_bytes(deferred->bytes);
    ASSERT_TRUE(a && b) << c.name;
    // The differing value_or fallbacks make two failed encodes compare unequal instead of passing.
    EXPECT_EQ(encode_png(*a).value_or("a"), encode_png(*b).value_or("b")) << c.name;
    // The deferred file's pixels also match the in-memory `fitted` image.
    EXPECT_EQ(encode_png(*b).value_or("b"), encode_png(deferred->fitted).value_or("fitted")) << c.name;
  }
}

TEST(PrepareRasterImage, BadInputGetsItsExactText) {
  struct Case {
    const char* name;
    std::string input;
    std::string message_prefix;
  };
  const std::string jpeg = make_picture("jpg", 64, 64);
  // Conversion is asked for without deferral, and only the start of each message is compared. The
  // QOI case's string member stops at the first NUL, so its input is the four bytes qoif. The cut
  // BMP keeps its 54-byte header and 26 of the first row's 32 bytes (10 pixels × 3 = 30, padded to
  // 32).
  const Case cases[] = {
      {"empty", "", "Failed to detect image format: The image format could not be determined"},
      {"gif signature, no gif", "GIF89a not really", "Failed to load image: "},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), "Failed to load image: "},
      {"format without a decoder", "qoif\0\0\0\0", "Failed to load image: The image format QOI is not supported"},
      {"bmp cut short", make_bmp(10, 10).substr(0, 80), "Failed to load image: BMP pixel data is truncated"},
      // 12,000 × 12,000 RGBA needs 576,000,000 bytes: over the budget before decoding.
      {"over the budget", png_header_only(12000, 12000, 6),
       "This image is too large to open (12000\u00D712000 pixels). Try a smaller copy."},
      {"huge claimed size", png_header_only(1000000, 1000000, 2),
       "This image is too large to open (1000000\u00D71000000 pixels). Try a smaller copy."},
  };
  for (const Case& c : cases) {
    auto form = prepare_raster_image(c.input, true, false);
    ASSERT_FALSE(form.has_value()) << c.name;
    EXPECT_TRUE(form.error().starts_with(c.message_prefix)) << c.name << ": " << form.error();
  }
}

TEST(MakeThumbnailWebp, FitsInto384AndKeepsSmallPictures) {
  struct Case {
    int w, h;
    PixelSize thumb;
  };
  // 2048×1536 becomes 384×288; pictures already within 384 on both sides, down to 1×1, keep their
  // size.
  const Case cases[] = {{2048, 1536, {384, 288}}, {385, 10, {384, 10}}, {384, 384, {384, 384}}, {1, 1, {1, 1}}};
  for (const Case& c : cases) {
    auto decoded = decode_image_bytes(make_picture("png", c.w, c.h, 4));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    auto thumb = make_thumbnail_webp(*decoded);
    ASSERT_TRUE(thumb.has_value()) << thumb.error();
    const auto p = probe(*thumb);
    EXPECT_EQ(p.loader, "VipsForeignLoadWebpBuffer");
    EXPECT_EQ((PixelSize{std::uint32_t(p.width), std::uint32_t(p.height)}), c.thumb) << c.w << "x" << c.h;
  }
}

TEST(EncodeWebp, SpreadsGreyOverColourAndKeepsAlpha) {
  // Grey becomes three colour bands and grey with alpha becomes four, so the alpha band survives.
  for (int bands : {1, 2}) {
    auto decoded = decode_image_bytes(make_picture("png", 20, 10, bands));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    auto webp = encode_webp(*decoded, kWebpQuality);
    ASSERT_TRUE(webp.has_value()) << webp.error();
    EXPECT_EQ(probe(*webp).bands, bands == 2 ? 4 : 3);
  }
}

}  // namespace
}  // namespace plixta::images
