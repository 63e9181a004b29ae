// The renderer's less common modes on the software renderer: icons and inline images in the
// double-size pixel mode, icons drawn turned, the legacy vertical layout at draw scale 2, and ruby
// in data below version 230, which is drawn whole as soon as the walk reaches it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "data/basic_data.h"
#include "platform/dx_graphics.h"
#include "present/text/text_object.h"
#include "tests/text/text_fixture.h"

namespace {

class RenderModes : public TextFixture {
 protected:
  void TearDown() override {
    gScreen.legacyTextLayout = 0;
    TextFixture::TearDown();
  }
  // A text laid out at (x, y) and drawn once, revealed up to `revealed` units.
  static TextObject Drawn(const std::string& parsed, float x, float y, double angle = 0, double revealed = 1e6) {
    TextObject t;
    t.sourceText = parsed;
    t.originX = x;
    t.originY = y;
    t.Render(false, 0, 1, 1);
    t.revealed = revealed;
    t.Render(true, angle, 1, 1);
    return t;
  }
  // The bounding box of the pixels of exactly `colour`, as x1, y1, x2, y2 (x2, y2 excluded).
  static std::array<int, 4> ColourBox(Rgb3 colour) {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (!(Pixel(x, y) == colour)) continue;
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0) box[1] = y;
        box[2] = std::max(box[2], x + 1);
        box[3] = y + 1;
      }
    return box;
  }
  static constexpr Rgb3 kGreen{0, 255, 0};
  static constexpr Rgb3 kRed{255, 0, 0};
};

// Double size (settings byte 14 = 2): text units are half glyph pixels drawn at zoom 2. An icon or
// image is drawn at twice its size with its bottom on the line's bottom, and the pen moves by its
// own width in glyph pixels (twice that on the screen).
TEST_F(RenderModes, DoubleSizeIconsAndImages) {
  gBasicData.settings[14] = 2;
  gTextResources.SelectDefaultFont();
  ASSERT_EQ(gTextResources.renderScalePercent, 200);
  WriteSolidPng("BasicData/icon005.png", 24, 24, 0xFF00FF00);
  gTextResources.LoadMessageIcons();
  RgbaImage face(20, 10, 0xFFFF0000);
  WriteFile("face.png", EncodePng(face));
  struct Case {
    const char* text;
    Rgb3 colour;
    std::array<int, 4> box;
    int penX;
  };
  const Case cases[] = {
      // 24 x 24 icon at (10, 40): line height 24 text units; 48 x 48 on the screen, bottom at 40 + 24.
      {"\\i[5]", kGreen, {10, 16, 58, 64}, 24},
      // At half size: 12 x 12 units, 24 x 24 on the screen, bottom at 40 + 12.
      {"\\isize[50]\\i[5]", kGreen, {10, 28, 34, 52}, 12},
      // A 20 x 10 image: 40 x 20 on the screen.
      {"\\img[face.png]", kRed, {10, 30, 50, 50}, 20},
  };
  for (const Case& c : cases) {
    Clear();
    TextObject t = Drawn(Parse(c.text), 10, 40);
    EXPECT_EQ(ColourBox(c.colour), c.box) << c.text;
    int w = c.box[2] - c.box[0], h = c.box[3] - c.box[1];
    EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, c.colour), w * h) << c.text;
    EXPECT_EQ(t.penX, c.penX) << c.text;
  }
  // A second icon follows the first by its screen width.
  Clear();
  Drawn(Parse("\\i[5]\\i[5]"), 10, 40);
  EXPECT_EQ(ColourBox(kGreen), (std::array<int, 4>{10, 16, 106, 64}));
}

// From data version 230 an angle turns icons about the text's origin: a 24 x 12 icon at a quarter
// turn stands 12 wide and 24 high left of the origin, and the next icon goes below it. Older data
// draws them unturned.
TEST_F(RenderModes, TurnedIcons) {
  WriteSolidPng("BasicData/icon005.png", 24, 12, 0xFF00FF00);
  gTextResources.LoadMessageIcons();
  const double quarter = 3.14159265358979 / 2;
  gBasicData.values[15] = 10000;
  Clear();
  Drawn(Parse("\\i[5]\\i[5]"), 100, 50, quarter);
  std::array<int, 4> box = ColourBox(kGreen);
  EXPECT_NEAR(box[0], 100 - 12, 1);
  EXPECT_NEAR(box[2], 100, 1);
  EXPECT_NEAR(box[1], 50, 1);
  EXPECT_NEAR(box[3], 50 + 48, 1);
  EXPECT_NEAR(CountColour(0, 0, kWidth, kHeight, kGreen), 2 * 24 * 12, 2 * 24 + 2 * 12);
  gBasicData.values[15] = 229;
  Clear();
  Drawn(Parse("\\i[5]\\i[5]"), 100, 50, quarter);
  EXPECT_EQ(ColourBox(kGreen), (std::array<int, 4>{100, 50, 148, 62}));
}

// The legacy layout keeps the vertical offset of a smaller glyph at 2 per text unit whatever the
// draw scale: at scale 2 a 12-size glyph after a 24-size one sits 12 screen pixels higher than in
// the normal layout, where it rests on the line's bottom. At scale 1 both agree.
TEST_F(RenderModes, LegacyLayoutKeepsTheVerticalOffsetUnscaled) {
  auto redTop = [&](int legacy) {
    gScreen.legacyTextLayout = legacy;
    Clear();
    Drawn(Parse("B\\c[1]\\f[12]a"), 10, 10);
    return ColourBox(kRed)[1];
  };
  int normal1 = redTop(0), legacy1 = redTop(1);
  EXPECT_EQ(normal1, legacy1);
  gScreenFacts.drawScale = 2;
  int normal2 = redTop(0), legacy2 = redTop(1);
  ASSERT_GE(normal2, 0);
  // (24 - 12) x 4 / 2 in the normal layout against (24 - 12) x 2 / 2 in the legacy one.
  EXPECT_EQ(normal2 - legacy2, 12);
}

// Below version 230 a ruby group is drawn whole as soon as the walk reaches its code, and the
// reveal jumps past it; from 230 its base characters are revealed one by one and the ruby waits for
// the whole base.
TEST_F(RenderModes, RubyBelowVersion230IsDrawnWhole) {
  std::vector<std::array<int, 3>> colours(13, {255, 255, 255});
  colours.push_back({0, 255, 0});  // entry 13: the ruby colour
  SetColours(colours);
  gSystemState.rubyFontSize = 10;
  const std::string text = Parse("\\r[WWWWWW,abc]X");
  gBasicData.values[15] = 229;
  Clear();
  TextObject old = Drawn(text, 10, 60, 0, 1);
  EXPECT_GT(CountColour(0, 0, kWidth, kHeight, kGreen), 0);
  std::array<int, 4> base = InkBox(0, 60, kWidth, kHeight);
  TextObject measure;
  measure.sourceText = "WWWWWW";
  measure.Render(false, 0, 1, 1);
  int sixW = measure.penX;
  EXPECT_NEAR(base[2], 10 + sixW, 2);
  // The code's three bytes and the six base characters with the comma are passed over.
  EXPECT_EQ(old.revealed, 3 + 7 + 4 - 7);
  gBasicData.values[15] = 230;
  Clear();
  Drawn(text, 10, 60, 0, 1);
  EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, kGreen), 0);
  EXPECT_LT(InkBox(0, 60, kWidth, kHeight)[2], 10 + sixW - 10);
}

}  // namespace
