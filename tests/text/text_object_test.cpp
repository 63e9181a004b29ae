// The text object's reveal arithmetic and the renderer's walk, codes and drawing, on the
// software renderer with the fonts the set-up installs.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dx_graphics.h"
#include "present/text/text_object.h"
#include "tests/text/text_fixture.h"

namespace {

using Reveal = TextFixture;
using Layout = TextFixture;
using Drawing = TextFixture;

// A laid-out text at the origin, revealed completely.
struct Shown {
  TextObject t;
  // Lays the text out with a first Render(false, ...) call, then sets revealed far past any text
  // so Draw shows every character.
  explicit Shown(const std::string& parsed, float x = 10, float y = 10) {
    t.sourceText = parsed;
    t.originX = x;
    t.originY = y;
    t.Render(false, 0, 1, 1);
    t.revealed = 1e6;
  }
  // Both scale arguments stay at 1.
  void Draw(double angle = 0) { t.Render(true, angle, 1, 1); }
};

int GlyphWidth(const char* text, int size = 24) {
  // Requests the slot-0 font at this size first so its handle exists, then measures with it; tests
  // compare pen positions against this width.
  gTextResources.GetFontHandle(0, size, 5, 0, gTextResources.defaultSmoothing);
  return DxTextWidthWithFont(text, -1, gTextResources.FontHandle(0, size, 0, gTextResources.defaultSmoothing));
}

TEST_F(Reveal, SpeedPerFrame) {
  TextObject t;
  t.sourceText = "0123456789012345678901234567890123456789";
  t.Render(false, 0, 1, 1);
  t.Reveal();
  // At the default speed one Reveal adds 8 units. With frame divisor 2 the next adds 16, reaching
  // 24. A huge speed is capped at 50,000,000.
  EXPECT_DOUBLE_EQ(t.revealed, 8.0);
  gScreenFacts.frameDivisor = 2;
  t.Reveal();
  EXPECT_DOUBLE_EQ(t.revealed, 24.0);
  t.speed = 1e12;
  t.Reveal();
  EXPECT_DOUBLE_EQ(t.revealed, 50000000.0);
  // A negative speed (a script's value) never reveals and never leaves the count's range.
  t.speed = -1e300;
  for (int i = 0; i < 3; ++i) t.Reveal();
  EXPECT_GE(t.revealed, -50000000.0);
  t.Render(true, 0, 1, 1);
  EXPECT_FALSE(t.IsFullyShown());
}

TEST_F(Reveal, SpeedCodeAtTheStartLimitsTheFirstFrame) {
  // The speed after layout must lie between 1 and the larger of 1 and 30 divided by the divisor:
  // 30, 15 and then 1 for the three divisors.
  for (int divisor : {1, 2, 60}) {
    gScreenFacts.frameDivisor = divisor;
    TextObject t;
    t.sourceText = Parse("\\sp[5]abc");
    t.Render(false, 0, 1, 1);
    EXPECT_LE(t.speed, std::max(1.0, 30.0 / divisor));
    EXPECT_GE(t.speed, 1.0);
  }
}

TEST_F(Reveal, MultiByteCharactersCostTwoUnits) {
  TextObject t;
  t.sourceText = "あいうえおかきくけこ";
  t.Render(false, 0, 1, 1);
  // Ten three-byte characters make 30 shown bytes but cost two units each, 20 in all. So 19.5
  // leaves the last one hidden, and skippedBytes counts the 10 bytes beyond the units.
  EXPECT_EQ(t.shownText.size(), 30u);
  t.revealed = 19.5;
  t.Render(true, 0, 1, 1);
  EXPECT_FALSE(t.IsFullyShown());
  t.revealed = 20;
  t.Render(true, 0, 1, 1);
  EXPECT_TRUE(t.IsFullyShown());
  EXPECT_EQ(t.skippedBytes, 10);
}

TEST_F(Reveal, ColoursAndClampedSizes) {
  TextObject t;
  t.sourceText = "x";
  t.Render(false, 0, 1, 1);
  // The fixture's three colours; indexes outside 0 to 2 read as black.
  ASSERT_EQ(t.colourTable.size(), 3u);
  EXPECT_EQ(t.ColourByIndex(1), static_cast<int>(DxColorValue(255, 0, 0)));
  EXPECT_EQ(t.ColourByIndex(-1), static_cast<int>(DxColorValue(0, 0, 0)));
  EXPECT_EQ(t.ColourByIndex(3), static_cast<int>(DxColorValue(0, 0, 0)));
  struct Case {
    int scale, version, size, result;
  };
  // At scale 1 a size of 200 is capped at 128, at scale 2 at 64. A size of 1 rises to 4 at scale
  // 1, to 2 at scale 2, and to 7 at data version 219.
  const Case cases[] = {{1, 10000, 200, 128}, {2, 10000, 200, 64}, {1, 10000, 1, 4}, {1, 219, 1, 7},
                        {2, 10000, 1, 2},     {2, 219, 100, 64},   {1, 10000, 24, 24}};
  for (const Case& c : cases) {
    gScreenFacts.drawScale = c.scale;
    gBasicData.values[15] = static_cast<int16_t>(c.version);
    EXPECT_EQ(ClampFontSize(c.size), c.result) << c.scale << " " << c.version << " " << c.size;
  }
  gOsVersion.platformId = 1;
  gScreenFacts.drawScale = 1;
  gBasicData.values[15] = 10000;
  // With platformId 1 a size of 22 drops to 21; the version info is reset afterwards so later
  // tests see the default.
  EXPECT_EQ(ClampFontSize(22), 21);
  gOsVersion = OsVersionInfo();
}

TEST_F(Layout, LinesAndMeasure) {
  gSystemState.textFontSize = 24;
  Shown s("AB\nC");
  EXPECT_EQ(s.t.lineHeights.at(0), 24);
  EXPECT_EQ(s.t.lineTops.at(1), 30);  // 24 plus the line spacing 6 x 32 / 32
  int w = 0, h = 0;
  s.t.Measure(w, h);
  EXPECT_EQ(w, GlyphWidth("AB"));
  // The second line's top, 30, plus its own 24-high line.
  EXPECT_EQ(h, 30 + 24);
  // A text never laid out measures 0 by 0.
  TextObject empty;
  empty.Measure(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(Layout, LeadingLineBreakByDataVersion) {
  gSystemState.textFontSize = 24;
  gBasicData.values[15] = 202;
  Shown old("\nA");
  EXPECT_EQ(old.t.lineTops.at(1), 0);
  gBasicData.values[15] = 203;
  Shown current("\nA");
  EXPECT_EQ(current.t.lineTops.at(1), 24);
}

TEST_F(Layout, CodesChangeTheWalkState) {
  std::vector<std::array<int, 3>> colours(20, {10, 10, 10});
  SetColours(colours);
  // With 20 colours, \c[99] is held at 19, the last index. An edge width of 12 becomes 9. \f+[5]
  // adds to the size set before it: 30 becomes 35.
  Shown colour(Parse("\\c[99]x"));
  colour.Draw();
  EXPECT_EQ(colour.t.colourIndex, 19);
  Shown edge(Bytes({1, 5, 0x23, 0x0e, 0x1a, 1}) + "x");  // an edge width of 12
  edge.Draw();
  EXPECT_EQ(edge.t.edgeSize, 9);
  Shown slot(Parse("\\font[3]x"));
  EXPECT_EQ(slot.t.fontSlot, 3);
  Shown size(Parse("\\f[30]x\\f+[5]"));
  EXPECT_EQ(size.t.fontSize, 35);
}

TEST_F(Layout, AdvanceWithCharacterSpacing) {
  // With settings[10] at 2, a kanji advances by its width less 2 and a single-byte letter by its
  // width less 1. With the setting at 0, \-[3] takes off 3.
  gBasicData.settings[10] = 2;
  gSystemState.textFontSize = 24;
  Shown kanji("湖");
  EXPECT_EQ(kanji.t.penX, GlyphWidth("湖") - 2);
  Shown letter("A");
  EXPECT_EQ(letter.t.penX, GlyphWidth("A") - 1);
  gBasicData.settings[10] = 0;
  Shown spaced(Parse("\\-[3]A"));
  EXPECT_EQ(spaced.t.penX, GlyphWidth("A") - 3);
}

TEST_F(Layout, PenCodesInDoubleSizeModeAndSaturation) {
  // In double-size mode a move of 10 advances the pen by 5 units. 500000 moves of 5000 would reach
  // 2.5 billion, so the pen must stop at INT32_MAX.
  gBasicData.settings[14] = 2;
  gTextResources.SelectDefaultFont();
  Shown half(Parse("\\mx[10]"));
  half.Draw();
  EXPECT_EQ(half.t.penX, 5);
  gBasicData.settings[14] = 1;
  gTextResources.SelectDefaultFont();
  std::string far;
  for (int i = 0; i < 500000; ++i) far += Bytes({1, 5, 0x18, 0xaa, 0x1e, 1});  // 5000 each
  Shown sum(far);
  EXPECT_EQ(sum.t.penX, INT32_MAX);
}

TEST_F(Layout, ByteStringsThatAreNoCodes) {
  // A stray 0x01 takes no reveal time and draws nothing; a cut code ends the walk.
  Shown stray(Bytes({'a', 1, 9, 'b'}));
  EXPECT_EQ(stray.t.skippedBytes, 1);
  Shown cut(Bytes({'a', 1, 6, 2, 0x0e}));
  // The walk stops at the cut code, after the single 'a' byte.
  EXPECT_EQ(cut.t.position, 1);
  // An icon number below 0 means no icon, so the pen stays at 0.
  Shown noIcon(Bytes({1, 5, 0x16, 0x0d, 0x0d, 0x0d}) + "");
  EXPECT_EQ(noIcon.t.penX, 0);
}

// \. holds back the text for 16 frames, counted as frames with no ink; after that the three
// letters finish within the 40 frames.
TEST_F(Drawing, ShortWaitWaitsSixteenFramesOnce) {
  TextObject t;
  t.sourceText = Parse("\\.ABC");
  t.originX = t.originY = 10;
  t.Render(false, 0, 1, 1);
  int framesWithoutInk = 0;
  for (int frame = 0; frame < 40; ++frame) {
    Clear();
    t.Reveal();
    t.Render(true, 0, 1, 1);
    if (InkBox()[0] < 0) ++framesWithoutInk;
  }
  EXPECT_EQ(framesWithoutInk, 16);
  EXPECT_TRUE(t.IsFullyShown());
}

TEST_F(Drawing, KeyWaitPausesUntilCleared) {
  Shown s(Parse("A\\!B"));
  // From 0, five frames reach \!, which pauses at position 4 with only 'A' drawn. Clearing paused
  // lets the reveal go on, and the same code does not pause again. In choice mode it never pauses.
  s.t.revealed = 0;
  for (int i = 0; i < 5; ++i) {
    Clear();
    s.t.Reveal();
    s.Draw();
  }
  EXPECT_TRUE(s.t.paused);
  EXPECT_EQ(s.t.pausePosition, 4);
  int pausedRight = InkBox()[2];
  s.t.paused = false;
  for (int i = 0; i < 5; ++i) {
    Clear();
    s.t.Reveal();
    s.Draw();
  }
  EXPECT_FALSE(s.t.paused);  // each code pauses once
  EXPECT_LE(pausedRight, 10 + GlyphWidth("A") + 1);
  EXPECT_GT(InkBox()[2], pausedRight);  // 'B' appeared
  Shown choices(Parse("A\\!B"));
  choices.t.choiceMode = true;
  choices.Draw();
  EXPECT_FALSE(choices.t.paused);
}

TEST_F(Drawing, InstantSectionShowsAtOnce) {
  Shown s(Parse("\\>ABCDEF\\<GH"));
  s.t.revealed = 0;
  s.t.speed = 30;  // one unit a frame
  s.t.Reveal();
  s.Draw();
  // The six characters between \> and \< appear in one frame at a speed of one unit, while G and H
  // still wait.
  EXPECT_GE(s.t.revealed, 6.0);
  EXPECT_FALSE(s.t.IsFullyShown());
}

TEST_F(Drawing, SmallerGlyphSitsOnTheLineBottom) {
  Clear();
  // The second \f replaces the first, yet 24 still sets the line height, so the 16-size glyph
  // lands 8 pixels lower than when drawn alone.
  Shown tall(Parse("\\f[24]\\f[16]A"), 10, 10);
  tall.Draw();
  int lowTop = InkBox()[1];
  Clear();
  Shown alone(Parse("\\f[16]A"), 10, 10);
  alone.Draw();
  EXPECT_EQ(lowTop - InkBox()[1], 8);
}

TEST_F(Drawing, ShadowPassInShadowColour) {
  // With offset 2, the shadow in colour 1 (red) extends 2 pixels right of and below the white
  // glyph.
  gSystemState.textShadowOffset = 2;
  Clear();
  Shown s(Parse("\\cS[1]I"), 20, 20);
  s.Draw();
  std::array<int, 4> white{-1, -1, -1, -1}, red{-1, -1, -1, -1};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      Rgb3 p = Pixel(x, y);
      std::array<int, 4>* box = p == Rgb3{255, 255, 255} ? &white : p == Rgb3{255, 0, 0} ? &red : nullptr;
      if (box == nullptr) continue;
      if ((*box)[0] < 0 || x < (*box)[0]) (*box)[0] = x;
      if ((*box)[1] < 0) (*box)[1] = y;
      (*box)[2] = std::max((*box)[2], x + 1);
      (*box)[3] = y + 1;
    }
  ASSERT_GE(white[0], 0);
  ASSERT_GE(red[0], 0);
  EXPECT_EQ(red[2], white[2] + 2);
  EXPECT_EQ(red[3], white[3] + 2);
}

TEST_F(Drawing, AlignmentShiftsNarrowLines) {
  // The second line is one W. Centring shifts it by half the width gap to the five-W line, and
  // right alignment by the whole gap; rows from 50 down hold only that line.
  std::string lines = "WWWWW\nW";
  int left[3];
  for (int a = 0; a < 3; ++a) {
    const char* code = a == 0 ? "<L>" : a == 1 ? "<C>" : "<R>";
    Clear();
    Shown s(Parse(std::string(code) + lines), 10, 10);
    s.Draw();
    left[a] = InkBox(0, 50, kWidth, kHeight)[0];
    ASSERT_GE(left[a], 0);
  }
  int gap = GlyphWidth("WWWWW") - GlyphWidth("W");
  EXPECT_EQ(left[1] - left[0], gap / 2);
  EXPECT_EQ(left[2] - left[0], gap);
}

TEST_F(Drawing, IconsAreScaledAndAdvance) {
  // A 24 x 24 icon at 50 percent is drawn 12 x 12 at the origin, 144 green pixels, and moves the
  // pen by 12; an icon with no loaded image leaves the pen at 0.
  WriteSolidPng("BasicData/icon005.png", 24, 24, 0xFF00FF00);
  gTextResources.LoadMessageIcons();
  Clear();
  Shown s(Parse("\\isize[50]\\i[5]"), 10, 10);
  s.Draw();
  EXPECT_EQ(InkBox(), (std::array<int, 4>{10, 10, 22, 22}));
  EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, {0, 255, 0}), 144);
  EXPECT_EQ(s.t.penX, 12);
  Shown missing(Parse("\\i[6]"));
  EXPECT_EQ(missing.t.penX, 0);
}

TEST_F(Drawing, InlineImageWithCut) {
  // A blue 64 x 64 image with a red 32 x 32 square at x 0 to 32, y 16 to 48. Cutting exactly that
  // square draws only red and advances the pen by 32.
  RgbaImage face(64, 64, 0xFF0000FF);
  face.FillRect(0, 16, 32, 32, 0xFFFF0000);
  WriteFile("face.png", EncodePng(face));
  Clear();
  Shown s(Parse("\\img[<CUT/X0-32/Y16-48>face.png]"), 10, 10);
  int images = DxImageHandleCount();
  s.Draw();
  EXPECT_EQ(DxImageHandleCount(), images);  // the cut handle is deleted after drawing
  EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, {255, 0, 0}), 32 * 32);
  EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, {0, 0, 255}), 0);
  EXPECT_EQ(s.t.penX, 32);
  // Script numbers: a rectangle beyond the image is brought inside it, an empty one draws nothing.
  Clear();
  Shown big(Parse("\\img[<CUT/X-99999999-99999999/Y0-2147483647>face.png]"), 10, 10);
  big.Draw();
  // Clamped to the image, the cut spans the full 64 width.
  EXPECT_EQ(big.t.penX, 64);
  Shown none(Parse("\\img[<CUT/X5-5/Y0-10>face.png]"));
  EXPECT_EQ(none.t.penX, 0);
  // A missing file is asked for once per text; a path out of the game folder is never loaded.
  Shown missing(Parse("\\img[nothing.png]\\img[nothing.png]\\img[../face.png]"));
  missing.Draw();
  EXPECT_EQ(missing.t.reportedKeys.size(), 2u);
  EXPECT_EQ(missing.t.penX, 0);
}

TEST_F(Drawing, RubyOverItsBase) {
  // Entry 13 is the green ruby colour. The ruby must lie above the base ink and within its width,
  // the pen advances by the base alone, and colourIndex is back at 0 afterwards.
  std::vector<std::array<int, 3>> colours(13, {255, 255, 255});
  colours.push_back({0, 255, 0});  // entry 13: the ruby colour
  SetColours(colours);
  gSystemState.rubyFontSize = 10;
  // A ruby narrower than its base: each character is centred in its slot.
  Clear();
  Shown narrow(Parse("\\r[WWW,abc]"), 10, 60);
  narrow.Draw();
  std::array<int, 4> ruby = {-1, -1, -1, -1};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Pixel(x, y) == Rgb3{0, 255, 0}) {
        if (ruby[0] < 0 || x < ruby[0]) ruby[0] = x;
        if (ruby[1] < 0) ruby[1] = y;
        ruby[2] = std::max(ruby[2], x + 1);
        ruby[3] = y + 1;
      }
  ASSERT_GE(ruby[0], 0);
  std::array<int, 4> base = InkBox(0, 60, kWidth, kHeight);
  EXPECT_LE(ruby[3], base[1] + 1);  // above the base
  EXPECT_GE(ruby[0], 10);
  EXPECT_LE(ruby[2], 10 + GlyphWidth("WWW"));
  EXPECT_EQ(narrow.t.penX, GlyphWidth("WWW"));
  EXPECT_TRUE(narrow.t.IsFullyShown());
  EXPECT_EQ(narrow.t.colourIndex, 0);
}

TEST_F(Drawing, TurnedTextPutsTheSecondLineLeft) {
  gBasicData.values[15] = 10000;
  Clear();
  Shown s(Parse("I\nI"), 160, 60);
  s.Draw(3.14159265358979 / 2);
  std::array<int, 4> box = InkBox();
  ASSERT_GE(box[0], 0);
  // At a quarter turn the lines stack right to left, so the second line's ink lies left of 140.
  EXPECT_LT(box[0], 160 - 20);  // the second line lies at least a line's height to the left
  EXPECT_GE(box[1], 60);
}

TEST_F(Drawing, OffScreenGlyphsStillAdvance) {
  Clear();
  Shown above("ABC", 10, -1000);
  // Glyphs 1000 pixels above leave no ink, yet the pen still moves by the three widths.
  above.Draw();
  EXPECT_LT(InkBox()[0], 0);
  EXPECT_EQ(above.t.penX, GlyphWidth("A") + GlyphWidth("B") + GlyphWidth("C"));
}

// A font that cannot draw is reported once per font size of the text, not once per character.
TEST_F(Drawing, ReportsOncePerFontSizeUntilTheTextChanges) {
  Shown s(Parse("abcdef\\f[30]ghij"));
  s.Draw();
  DxDeleteAllFonts();  // the handles die behind the cache's back
  s.Draw();
  // Sizes 24 and 30 give two reports. A further draw adds none, and a new layout clears the list.
  EXPECT_EQ(s.t.reportedKeys.size(), 2u);
  s.Draw();
  EXPECT_EQ(s.t.reportedKeys.size(), 2u);
  s.t.sourceText = "abc";
  s.t.Render(false, 0, 1, 1);
  EXPECT_TRUE(s.t.reportedKeys.empty());
}

}  // namespace
