/*
 * Checks how the intrinsic pixel size of an SVG is read from its opening svg tag: width and height
 * first, then the viewBox, else 300 by 150. The attribute helpers match whole attribute names
 * only, and turn numeric text into rounded, clamped unsigned values.
 */
#include "images/svg_size.hpp"

#include <gtest/gtest.h>

namespace plixta::images {
namespace {

// Traced: 100px and 50% keep their leading numbers, and 10.5 rounds to 11 while 20.4 rounds to 20.
// A comma-separated viewBox or a lone width gives the default. An unusable width falls back to the
// viewBox. A negative width, a non-svg root, an unclosed tag or a leading invalid byte each give
// 300 by 150.
TEST(SvgIntrinsicSize, ReadsWidthHeightThenViewBoxElseDefault) {
  struct Case {
    const char* doc;
    PixelSize size;
  };
  const Case cases[] = {
      {R"(<svg width="100px" height="50%">)", {100, 50}},
      {R"(<svg viewBox="0 0 640 480">)", {640, 480}},
      {R"(<svg viewBox="0,0,640,480">)", {300, 150}},
      {R"(<svg width="120">)", {300, 150}},
      {R"(<svg width='80' height='60'/>)", {80, 60}},
      {R"(<svg viewBox="0 0 10.5 20.4">)", {11, 20}},
      {R"(<svg viewBox="  0   0  7 9  ">)", {7, 9}},
      {R"(<svg width="auto" height="10" viewBox="0 0 5 6">)", {5, 6}},
      {R"(<svg width="-5" height="10">)", {300, 150}},
      {R"(<rect width="1" height="1"/>)", {300, 150}},
      {R"(<svg width="10" height="10")", {300, 150}},  // root tag never closed
      {"\xff<svg width=\"1\" height=\"1\">", {300, 150}},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_intrinsic_size(c.doc), c.size) << c.doc;
}

// A size read by plain text search would take stroke-width="2" for the
// width; names count only as whole attribute names.
TEST(SvgIntrinsicSize, IgnoresNamesThatOnlyEndInWidthOrHeight) {
  EXPECT_EQ(svg_intrinsic_size(R"(<svg stroke-width="2" line-height="3" viewBox="0 0 40 30">)"), (PixelSize{40, 30}));
  EXPECT_EQ(svg_intrinsic_size(R"(<svg stroke-width="2" width="64" height="48">)"), (PixelSize{64, 48}));
  EXPECT_EQ(svg_attribute_value(R"(<svg data-viewBox="1 2 3 4">)", "viewBox"), std::nullopt);
  EXPECT_EQ(svg_attribute_value("<svg\twidth=\"7\"", "width"), "7");
}

// More than one dot or an empty value gives nullopt, and values beyond 32 bits clamp to
// 4294967295.
TEST(SvgAttributeNumber, KeepsLeadingDigitsAndDots) {
  EXPECT_EQ(svg_attribute_number(R"(<svg width="100px")", "width"), 100u);
  EXPECT_EQ(svg_attribute_number(R"(<svg width="2.5")", "width"), 3u);
  EXPECT_EQ(svg_attribute_number(R"(<svg width="1.2.3")", "width"), std::nullopt);
  EXPECT_EQ(svg_attribute_number(R"(<svg width="99999999999")", "width"), 4294967295u);
  EXPECT_EQ(svg_attribute_number(R"(<svg width="")", "width"), std::nullopt);
}

}  // namespace
}  // namespace plixta::images
