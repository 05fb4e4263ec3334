/*
 * Tests format detection from the first bytes of a file, the extension each detected format is
 * stored under, and the lookup from file extension to MIME type.
 */
#include "images/format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plixta::images {
namespace {

// Builds a byte string from ints so that values above 0x7F and zero bytes can be written inline;
// each value is narrowed to char.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(DetectImageFormat, RecognizesEverySignatureAndRefusesNearMisses) {
  struct Case {
    std::string data;
    std::optional<ImageFormat> format;
  };
  // A signature must be complete, and bytes after it are ignored. Near misses with the right
  // length but a wrong byte or brand are refused, as are an empty input and SVG text.
  const Case cases[] = {
      {bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}), ImageFormat::Png},
      {bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), std::nullopt},  // one byte short
      {bytes({0xFF, 0xD8, 0xFF}), ImageFormat::Jpeg},
      {bytes({0xFF, 0xD8}), std::nullopt},
      {"GIF89a", ImageFormat::Gif},
      {"GIF87a...", ImageFormat::Gif},
      {"GIF88a", std::nullopt},
      {"RIFF\x01\x02\x03\x04WEBPVP8 ", ImageFormat::WebP},
      {"RIFF\x01\x02\x03\x04WAVE", std::nullopt},
      {bytes({0x4D, 0x4D, 0x00, 0x2A}), ImageFormat::Tiff},
      {bytes({0x49, 0x49, 0x2A, 0x00}), ImageFormat::Tiff},
      {"DDS ", ImageFormat::Dds},
      {"BM", ImageFormat::Bmp},
      {bytes({0, 0, 1, 0}), ImageFormat::Ico},
      {"#?RADIANCE\n", ImageFormat::Hdr},
      {bytes({0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}), ImageFormat::Avif},
      {bytes({0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}), std::nullopt},
      {bytes({0x76, 0x2F, 0x31, 0x01}), ImageFormat::OpenExr},
      {"qoif", ImageFormat::Qoi},
      {"P1", ImageFormat::Pnm},
      {"P7\n", ImageFormat::Pnm},
      {"P8", std::nullopt},
      {"farbfeld", ImageFormat::Farbfeld},
      {"", std::nullopt},
      {"<svg/>", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = detect_image_format(c.data);
    if (c.format) {
      ASSERT_TRUE(got.has_value()) << c.data;
      EXPECT_EQ(*got, *c.format) << c.data;
    } else {
      ASSERT_FALSE(got.has_value()) << c.data;
      // Every failure gives this same message, so callers cannot tell a short input from an
      // unknown one.
      EXPECT_EQ(got.error(), "Failed to detect image format: The image format could not be determined");
    }
  }
}

// Only JPEG and WebP keep an extension of their own; every other format checked here is stored as
// png.
TEST(DetectImageFormat, KeptExtensionIsJpgWebpOrPng) {
  EXPECT_EQ(kept_extension(ImageFormat::Jpeg), "jpg");
  EXPECT_EQ(kept_extension(ImageFormat::WebP), "webp");
  for (ImageFormat f : {ImageFormat::Png, ImageFormat::Gif, ImageFormat::Bmp, ImageFormat::Tiff, ImageFormat::Qoi}) {
    EXPECT_EQ(kept_extension(f), "png");
  }
}

// Lookup ignores case, maps both jpg and jpeg to image/jpeg, and has no entry for svg or the empty
// string.
TEST(MimeTypeForExtension, FoldsCaseAndKnowsNoSvg) {
  EXPECT_EQ(mime_type_for_extension("JPG"), "image/jpeg");
  EXPECT_EQ(mime_type_for_extension("jpeg"), "image/jpeg");
  EXPECT_EQ(mime_type_for_extension("Tif"), "image/tiff");
  EXPECT_EQ(mime_type_for_extension("webp"), "image/webp");
  EXPECT_EQ(mime_type_for_extension("svg"), std::nullopt);
  EXPECT_EQ(mime_type_for_extension(""), std::nullopt);
}

}  // namespace
}  // namespace plixta::images
