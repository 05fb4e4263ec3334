/*
 * Tests the image-file commands on a DataFolder. load_image serves a stored file and falls back to
 * its WebP sibling; delete_image and list_images act only on valid image names.
 * read_external_image reads an outside file only when the clipboard text names it and then checks
 * the extension, size and content. derive_webp_sibling_name is checked separately.
 */
#include "images/image_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "images/support/data_folder.hpp"
#include "images/support/fixtures.hpp"

namespace plixta::images {
namespace {

using testing::DataFolder;
using ImageFiles = DataFolder;

TEST_F(ImageFiles, LoadServesStoredFilesAndFallsBackToTheWebpSibling) {
  write(images() / "abc.webp", "WEBPBYTES");
  write(images() / "k_thumb.webp", "THUMB");
  // A directory with an image-like name is reported as not found rather than served.
  std::filesystem::create_directories(images() / "dir.png");
  // abc.png does not exist but abc.webp does, so the sibling is served. Valid names here are lower
  // case, with one dot and an allowed extension, which excludes tiff; a missing WebP has no
  // further fallback.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"imagePath":"abc.png"})", "raw: WEBPBYTES"},
      {R"({"imagePath":"abc.webp"})", "raw: WEBPBYTES"},
      {R"({"imagePath":"k_thumb.webp"})", "raw: THUMB"},
      {R"({"imagePath":"zzz.png"})", "error: Image not found: zzz.png"},
      {R"({"imagePath":"zzz.webp"})", "error: Image not found: zzz.webp"},
      {R"({"imagePath":"dir.png"})", "error: Image not found: dir.png"},
      {R"({"imagePath":"../x.png"})", "error: Invalid image path format"},
      {R"({"imagePath":"ABC.PNG"})", "error: Invalid image path format"},
      {R"({"imagePath":"a.b.png"})", "error: Invalid image path format"},
      {R"({"imagePath":"x.tiff"})", "error: Invalid image path format"},
  };
  for (const auto& [args, answer] : cases) {
    const std::string got = answer_json(call_json("load_image", args));
    // For invalid names only some error and the absence of served bytes are checked, because the
    // exact text is not pinned.
    if (answer.starts_with("error: Invalid image path")) {
      EXPECT_TRUE(got.starts_with("error: ")) << args << " -> " << got;
      EXPECT_EQ(got.find("raw:"), std::string::npos);
    } else {
      EXPECT_EQ(got, answer) << args;
    }
  }
}

TEST_F(ImageFiles, DeleteAndListWorkOnValidNamesOnly) {
  write(images() / "a1.png", "1");
  write(images() / "a1_thumb.webp", "2");
  write(images() / "x.PNG", "3");
  write(images() / "notes.txt", "4");
  // Hidden temporary files, upper-case extensions and non-image files do not appear in the
  // listing.
  write(images() / ".a1.png.tmp", "5");
  auto listed = call_json("list_images", "{}");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& v : *std::get<json::Value>(*listed).if_array()) names.push_back(*v.if_string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a1.png", "a1_thumb.webp"}));

  EXPECT_EQ(answer_json(call_json("delete_image", R"({"imagePath":"a1.png"})")), "null");
  // Deleting an already missing file also answers null.
  EXPECT_EQ(answer_json(call_json("delete_image", R"({"imagePath":"a1.png"})")), "null");
  EXPECT_FALSE(std::filesystem::exists(images() / "a1.png"));
  // A path that leaves the folder is refused, and the file it names is kept.
  EXPECT_TRUE(answer_json(call_json("delete_image", R"({"imagePath":"../a1_thumb.webp"})")).starts_with("error: "));
  EXPECT_TRUE(std::filesystem::exists(images() / "a1_thumb.webp"));
}

TEST_F(ImageFiles, ReadExternalImageNeedsTheClipboardAndASupportedFile) {
  const auto dir = root_ / "outside";
  write(dir / "p.png", testing::make_picture("png", 4, 4));
  write(dir / "jpeg-as.png", testing::make_picture("jpg", 4, 4));
  write(dir / "tiff.png", testing::make_picture("tif", 4, 4));
  write(dir / "Upper.PNG", testing::make_picture("png", 4, 4));
  write(dir / "s.svg", R"(<svg><script>x</script><rect/></svg>)");
  write(dir / "bom.svg", "\xEF\xBB\xBF<svg/>");
  write(dir / "prefixed.svg", "<svg><svg:svg/></svg>");
  write(dir / "onlyprefixed.svg", "<?xml version=\"1.0\"?><svg:svg/>");
  write(dir / "noext", "x");
  // 50 × 1024 × 1024 + 1 bytes, one byte over the limit.
  write(dir / "big.png", std::string(52428801, 'x'));
  const std::string d = dir.string();

  struct Case {
    std::optional<std::string> clipboard;
    std::string path;
    std::string outcome;  // "ok" or the error text
  };
  const Case cases[] = {
      {std::nullopt, d + "/p.png", "File path is not on the clipboard"},
      {"  " + d + "/p.png  \r\nother", d + "/p.png", "ok"},
      {"file://" + d + "/p%2epng", d + "/p.png", "ok"},
      {"FILE://" + d + "/p.png", d + "/p.png", "File path is not on the clipboard"},
      {"x\n\n", "", "File path cannot be empty"},
      {"x", "", "File path is not on the clipboard"},
      {"//server/a.png", "//server/a.png", "Invalid file path: UNC paths not allowed"},
      {"\\/server/a.png", "\\/server/a.png", "Invalid file path: UNC paths not allowed"},
      {"rel/a.png", "rel/a.png", "Invalid file path: must be absolute"},
      {d + "/noext", d + "/noext", "File has no extension"},
      {d + "/.png", d + "/.png", "File has no extension"},
      {d + "/a.tif", d + "/a.tif", "Unsupported file extension: .tif"},
      {d + "/missing.png", d + "/missing.png", "Failed to read image file"},
      {d + "/Upper.PNG", d + "/Upper.PNG", "ok"},
      {d + "/jpeg-as.png", d + "/jpeg-as.png", "ok"},
      {d + "/tiff.png", d + "/tiff.png", "File content is not a supported image format"},
      {d + "/big.png", d + "/big.png", "File exceeds the maximum allowed size (50 MB)"},
      {d + "/s.svg", d + "/s.svg", "ok"},
      {d + "/bom.svg", d + "/bom.svg", "File content is not an SVG image"},
      {d + "/onlyprefixed.svg", d + "/onlyprefixed.svg", "File content is not an SVG image"},
  };
  for (const Case& c : cases) {
    const auto got = read_external_image(c.clipboard, c.path);
    if (c.outcome == "ok") {
      EXPECT_TRUE(got.has_value()) << c.path << ": " << got.error();
    } else {
      ASSERT_FALSE(got.has_value()) << c.path;
      EXPECT_EQ(got.error(), c.outcome) << c.path;
    }
  }
  // The script element is removed from an SVG before it is returned.
  EXPECT_EQ(*read_external_image(d + "/s.svg", d + "/s.svg"), "<svg><rect/></svg>");
  // Raster bytes come back unchanged, even when the content format differs from the extension.
  EXPECT_EQ(*read_external_image(d + "/jpeg-as.png", d + "/jpeg-as.png"), read(dir / "jpeg-as.png"));
}

// A .webp name has no sibling, and an invalid name gives nullopt instead of an error.
TEST(DeriveWebpSiblingName, ReplacesTheExtensionOfValidNames) {
  EXPECT_EQ(derive_webp_sibling_name("a1.png"), "a1.webp");
  EXPECT_EQ(derive_webp_sibling_name("a1.jpg"), "a1.webp");
  EXPECT_EQ(derive_webp_sibling_name("a1.webp"), std::nullopt);
  EXPECT_EQ(derive_webp_sibling_name("../a1.png"), std::nullopt);
}

}  // namespace
}  // namespace plixta::images
