#include "images/migration.hpp"

#include <gtest/gtest.h>

#include "images/support/data_folder.hpp"
#include "images/support/fixtures.hpp"

namespace plixta::images {
namespace {

using testing::DataFolder;
using Migration = DataFolder;

TEST(ThumbnailName, CutsAtTheFirstDot) {
  EXPECT_EQ(thumbnail_name_for("a1b2.png"), "a1b2_thumb.webp");
  EXPECT_EQ(thumbnail_name_for("photo.big.jpg"), "photo_thumb.webp");
  EXPECT_EQ(thumbnail_name_for("abc"), "abc_thumb.webp");
}

TEST_F(Migration, WritesThumbnailsRecordsThemAndReportsProgress) {
  write(images() / "a.png", testing::make_picture("png", 800, 400));
  write(images() / "broken.png", "GIF89a nope");
  write_boards({{"b1", image_element("e1", "a.png") + "," + image_element("e2", "has.png", "has_thumb.webp") + "," +
                           image_element("e3", "Logo.SVG") + "," + image_element("e4", "u1/b1/x.webp") + "," +
                           image_element("e5", "C:\\\\pics\\\\a.png") + "," + image_element("e6", "broken.png")},
                {"b2", image_element("e7", "a.png")}});
  std::vector<std::string> events;
  auto result = generate_missing_thumbnails({local(), local() / "boards", images()},
                                            [&](const json::Value& v) { events.push_back(json::write_compact(v)); });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->thumbnails_generated, 2u);
  EXPECT_EQ(result->skipped, 0u);
  ASSERT_EQ(result->errors, 2u);
  ASSERT_EQ(result->error_messages.size(), 2u);
  EXPECT_EQ(result->error_messages[0], "Image file not found: C:\\pics\\a.png");
  EXPECT_TRUE(result->error_messages[1].starts_with("Failed to generate thumbnail for broken.png: Failed to load image: "))
      << result->error_messages[1];
  EXPECT_EQ(events.front(), R"({"phase":"scanning","processed":0,"total":0})");
  EXPECT_EQ(events[1], R"({"phase":"processing","processed":0,"total":4,"current_image":"e1"})");
  EXPECT_EQ(events.back(), R"({"phase":"complete","processed":4,"total":4})");
  EXPECT_EQ(events.size(), 6u);
  EXPECT_EQ(testing::probe(read(images() / "a_thumb.webp")).width, 384);

  const std::string b1 = read(local() / "boards" / "board-b1.json");
  EXPECT_NE(b1.find("\"thumbnailSrc\": \"a_thumb.webp\""), std::string::npos) << b1;
  EXPECT_NE(b1.find("\n  \"board\": {"), std::string::npos);
  EXPECT_NE(read(local() / "boards" / "board-b2.json").find("\"thumbnailSrc\": \"a_thumb.webp\""), std::string::npos);
}

TEST_F(Migration, MissingOrBrokenIndex) {
  std::vector<std::string> events;
  auto emit = [&](const json::Value& v) { events.push_back(json::write_compact(v)); };
  auto none = generate_missing_thumbnails({local(), local() / "boards", images()}, emit);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(events.back(), R"({"phase":"complete","processed":0,"total":0})");
  events.clear();
  write(local() / "boards.json", "{");
  auto broken = generate_missing_thumbnails({local(), local() / "boards", images()}, emit);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("Failed to parse boards.json: "));
  EXPECT_EQ(events, (std::vector<std::string>{R"({"phase":"scanning","processed":0,"total":0})"}));
}

}  // namespace
}  // namespace plixta::images
