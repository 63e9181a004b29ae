// Placement and rendering against the back buffer: boxes, anchors, turns, corners, culling,
// colour passes, the screen tone, erase fades, gradients and windows.
#include <climits>

#include "map/game_map.h"
#include "tests/picture/picture_test_support.h"

namespace {

// Fixture that writes a 100 x 50 opaque white image and a 20 x 20 grey image, which the colour
// tests read back as 100 in each channel, on top of what PictureTest prepares.
class PictureDrawTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WriteSolidPng("white.png", 100, 50, 0xFFFFFFFFu);
    WriteSolidPng("grey.png", 20, 20, 0xFF646464u);
  }
  // Shows a single picture number through the range call and dereferences Find without a check, so
  // the show must have created the record.
  PictureRecord& Show(int number, const PictureShowArgs& args, bool shape = false) {
    ShowPictureRange(number, number, args, shape);
    return *Find(number);
  }
  // Builds show arguments with one zoom for both axes; the defaults give anchor 0, which the cases
  // below place top left, and zoom 100.
  static PictureShowArgs At(const char* name, int x, int y, int anchor = 0, int zoom = 100) {
    PictureShowArgs a = ShowArgs(name, x, y);
    a.anchor = anchor;
    a.zoomX = a.zoomY = zoom;
    return a;
  }
};

// Each case is traced through Place: for example, anchor 1 on the 101 x 51 image at 0,0 centres
// the box, so x1 is -50.5 rounded down to -51 and x2 is -51 + 101 = 50, while y1 is -25.5 rounded
// down to -26 and y2 is 25.
TEST_F(PictureDrawTest, BoxesByAnchorAndZoom) {
  struct Case {
    const char* what;
    int width, x, y, anchor, zoom;
    double x1, y1, x2, y2;
  };
  WriteSolidPng("odd.png", 101, 51, 0xFFFFFFFFu);
  const Case cases[] = {
      {"top left", 100, 10, 20, 0, 100, 10, 20, 110, 70},
      {"centre of an odd width rounds down", 101, 0, 0, 1, 100, -51, -26, 50, 25},
      {"bottom right at zoom 200", 100, 300, 200, 4, 200, 100, 100, 300, 200},
      {"anchor beyond 6 acts as top centre", 100, 100, 100, 9, 100, 50, 100, 150, 150},
      {"negative anchor acts as top left", 100, 100, 100, -3, 100, 100, 100, 200, 150},
  };
  for (const Case& c : cases) {
    ResetPictures();
    // The 101-pixel case uses the odd-sized image; every other case uses the 100 x 50 white image.
    PictureRecord& p = Show(1, At(c.width == 101 ? "odd.png" : "white.png", c.x, c.y, c.anchor, c.zoom));
    // Setting anchorFrom equal to anchor leaves nothing to slide, so the box depends only on
    // position, anchor and zoom.
    p.anchor = static_cast<int16_t>(c.anchor);
    p.anchorFrom = p.anchor;
    p.moveLeft = -1;
    PicturePlacement place = p.Place();
    EXPECT_EQ(place.kind, 0) << c.what;
    EXPECT_EQ((std::vector<double>{place.x1, place.y1, place.x2, place.y2}), (std::vector<double>{c.x1, c.y1, c.x2, c.y2}))
        << c.what;
    // Place also records the box's left and bottom edges on the record, which later drawing code
    // can read.
    EXPECT_EQ(p.drawnLeft, c.x1) << c.what;
    EXPECT_EQ(p.drawnBottom, c.y2) << c.what;
  }
}

TEST_F(PictureDrawTest, AnchorSlideAndFullTurns) {
  PictureRecord& p = Show(1, At("white.png", 100, 100));
  // A move from anchor 0 to anchor 1 with the same position slides by half the box over the move.
  p.anchor = 1;
  p.anchorFrom = 0;
  p.moveFrames = 10;
  p.moveLeft = 5;
  // Halfway through a 10-frame move, the anchor offset is half of the centre offset of 50 x 25: x1
  // = 100 - 25 = 75 and y1 = 100 - 12.5 = 87.5.
  PicturePlacement half = p.Place();
  EXPECT_EQ(half.x1, 75);
  EXPECT_EQ(half.y1, 87) << "87.5 goes down";
  // moveFrames 0 counts as 1 and writes back the floor.
  p.moveFrames = 0;
  p.moveLeft = 0;
  p.Place();
  EXPECT_EQ(p.moveFrames, 1);

  struct Case {
    int angle, angleFrom, left;
    int kind;
  };
  // A whole turn of 3600 or -3600 that matches its start angle places as an unturned box (kind 0),
  // and so does 0. An angle of 900, or a target that differs from its start, gives kind 1 even
  // with no frames left.
  const Case turns[] = {{3600, 3600, 0, 0}, {3600, 0, 0, 1}, {0, 0, 0, 0}, {900, 900, 0, 1}, {-3600, -3600, 0, 0}};
  for (const Case& t : turns) {
    p.angle = t.angle;
    p.angleFrom = t.angleFrom;
    p.moveLeft = t.left;
    EXPECT_EQ(p.Place().kind, t.kind) << t.angle << " from " << t.angleFrom;
  }
}

TEST_F(PictureDrawTest, FreeCornersPairEachXWithItsY) {
  PictureCornerShowArgs c;
  c.fileName = "white.png";
  c.x0 = 10, c.y0 = 20, c.x1 = 110, c.y1 = 25, c.x2 = 12, c.y2 = 80, c.x3 = 115, c.y3 = 90;
  c.opacity = 255;
  // The four corners are given in the order top left, top right, bottom left, bottom right, so the
  // quadrilateral is not a rectangle.
  ShowPictureRangeExtended(1, 1, c);
  PictureRecord& p = *Find(1);
  p.moveLeft = -1;
  // Flag 0 still records the corners on the record. Pixels are checked only after the flag-1 draw
  // below.
  p.Draw(0);
  EXPECT_EQ((std::vector<double>(p.drawnCornerX, p.drawnCornerX + 4)), (std::vector<double>{10, 110, 12, 115}));
  EXPECT_EQ((std::vector<double>(p.drawnCornerY, p.drawnCornerY + 4)), (std::vector<double>{20, 25, 80, 90}));
  ClearScreen();
  p.Draw(1);
  EXPECT_EQ(Pixel(60, 50), (PixelRgb{255, 255, 255}));
  EXPECT_EQ(Pixel(5, 5), (PixelRgb{0, 0, 0}));
}

TEST_F(PictureDrawTest, OffScreenBoxesAreCulledAndFlagZeroDrawsNothing) {
  struct Case {
    int x, y;
    bool drawn;
  };
  // The 100 x 50 box is still drawn at x -100 (right edge 0) and at x 640; one pixel further out
  // it is culled. Vertically, -60 is drawn and -61 is not, while 481 is culled below.
  const Case cases[] = {{-101, 0, false}, {-100, 0, true}, {641, 0, false}, {640, 0, true},
                        {0, -61, false},  {0, -60, true},  {0, 481, false}};
  for (const Case& c : cases) {
    ResetPictures();
    PictureRecord& p = Show(1, At("white.png", c.x, c.y));
    p.moveLeft = -1;
    p.Draw(1);
    // A drawnOpacity of 255 marks a drawn picture; a culled one keeps another value.
    EXPECT_EQ(p.drawnOpacity == 255, c.drawn) << c.x << ", " << c.y;
  }
  ResetPictures();
  PictureRecord& p = Show(1, At("white.png", 0, 0));
  p.moveLeft = -1;
  ClearScreen();
  // Flag 0 still computes the box (drawnRight becomes 100), but it writes no pixel and leaves
  // drawnOpacity at -1.
  p.Draw(0);
  EXPECT_EQ(p.drawnRight, 100);
  EXPECT_EQ(Pixel(5, 5), (PixelRgb{0, 0, 0}));
  EXPECT_EQ(p.drawnOpacity, -1);
}

TEST_F(PictureDrawTest, ColourOffsetsAddASecondPass) {
  PictureShowArgs a = At("grey.png", 0, 0);
  a.color = 200 << 16 | 100 << 8 | 100;  // red +255 x ... offset trunc((200 - 100) x 2.55) = 255
  a.color = 139 << 16 | 100 << 8 | 100;  // red offset trunc(39 x 2.55) = 99
  PictureRecord& p = Show(1, a);
  p.moveLeft = -1;
  EXPECT_EQ(p.colorR, 99);
  // With the red offset set to 100 directly, the second pass adds about 100 x 100 / 255, roughly
  // 39, to the grey's 100. Red therefore reads near 139 while green stays 100.
  p.colorR = p.colorRFrom = 100;
  ClearScreen();
  p.Draw(1);
  PixelRgb px = Pixel(5, 5);
  EXPECT_NEAR(px.r, 100 + 100 * 100 / 255, 1);
  EXPECT_EQ(px.g, 100);
  // Negative offsets darken in one pass.
  p.colorR = p.colorRFrom = 0;
  p.colorG = p.colorGFrom = -100;
  ClearScreen();
  p.Draw(1);
  px = Pixel(5, 5);
  EXPECT_EQ(px.r, 100);
  // An offset of -100 scales green by 155 / 255: 100 x 155 / 255 is about 60.
  EXPECT_NEAR(px.g, 100 * 155 / 255, 1);
}

TEST_F(PictureDrawTest, PicturesBelowTheMapDarkenWithTheTone) {
  // Only the tone's red channel is lowered, so green must read 255 in every case.
  gSystemState.toneCurrent[0] = -100;
  WriteSolidPng("w.png", 10, 10, 0xFFFFFFFFu);
  struct Case {
    int number, version, red;
  };
  // Only a negative picture number at data version 306 takes the tone, giving 255 - 100 = 155.
  // Number 5, or version 305, keeps full red.
  const Case cases[] = {{-5, 306, 155}, {5, 306, 255}, {-5, 305, 255}};
  for (const Case& c : cases) {
    ResetPictures();
    SetDataVersion(c.version);
    PictureRecord& p = Show(c.number, At("w.png", 0, 0));
    p.moveLeft = -1;
    ClearScreen();
    p.Draw(1);
    EXPECT_NEAR(Pixel(3, 3).r, c.red, 1) << c.number << " v" << c.version;
    EXPECT_EQ(Pixel(3, 3).g, 255);
  }
}

TEST_F(PictureDrawTest, EraseFadesByTheFramesLeft) {
  PictureRecord& p = Show(1, At("white.png", 0, 0));
  UpdateAllPictures();
  ErasePictureRange(1, 1, 30, 0, kPictureKeepColour);
  for (int frame = 1; frame < 30; ++frame) {
    UpdateAllPictures();
    PictureRecord& now = *Find(1);
    now.Draw(1);
    // The fade is linear in the frames left. At frame 10, for example, the opacity is 255 x 20 /
    // 30 = 170.
    ASSERT_EQ(now.drawnOpacity, 255 * (30 - frame) / 30) << frame;
  }
  (void)p;
}

TEST_F(PictureDrawTest, BlendModesOutsideTheTableDrawAsAlpha) {
  // Each of these modes draws the white image at opacity 128 over black like plain alpha, so red
  // lands near 128.
  for (int mode : {1, 6, 9, 14, 15, -2}) {
    ResetPictures();
    PictureRecord& p = Show(1, At("white.png", 0, 0));
    p.moveLeft = -1;
    p.blendMode = mode;
    p.opacity = p.opacityFrom = 128;
    ClearScreen();
    p.Draw(1);
    EXPECT_NEAR(Pixel(5, 5).r, 128, 1) << mode;
  }
}

TEST_F(PictureDrawTest, GradientsAndWindows) {
  PictureShowArgs g = At("<GRADX-999-000>", 0, 0);
  g.divX = 100;
  g.divY = 10;
  PictureRecord& p = Show(1, g, true);
  p.moveLeft = -1;
  ClearScreen();
  p.Draw(1);
  EXPECT_EQ(Pixel(0, 5), (PixelRgb{255, 255, 255}));
  // The gradient spans the 100-pixel box from white at column 0 down to 3 at column 99; column 100
  // lies outside it and stays black.
  EXPECT_EQ(Pixel(99, 5), (PixelRgb{3, 3, 3}));
  EXPECT_EQ(Pixel(100, 5), (PixelRgb{0, 0, 0}));

  // A gradient two billion pixels long costs only the screen.
  g.divX = INT_MAX;
  g.x = -1000000000;
  PictureRecord& huge = Show(2, g, true);
  huge.moveLeft = -1;
  // (Drawing it pixel by pixel would hang the test.)
  huge.Draw(1);

  // A window of a 3 x 3 skin: corners at natural size, edges stretched between them.
  RgbaImage skin(30, 30, 0xFF0000FFu);
  // The 30 x 30 skin is blue with a red 10 x 10 centre, so the 3 x 3 cut gives blue corners and
  // edges and a red middle cell.
  skin.FillRect(10, 10, 10, 10, 0xFFFF0000u);
  WriteFile("skin.png", EncodePng(skin));
  PictureShowArgs w = At("skin.png", 50, 50);
  w.divX = 200;
  w.divY = 80;
  PictureRecord& window = Show(3, w, true);
  window.moveLeft = -1;
  // A 200 x 80 window at 50,50 covers 50..249 by 50..129. That is why 249,129 is a blue corner
  // pixel and 251,131 is left black.
  ASSERT_EQ(window.pieces.size(), 9u);
  ClearScreen();
  window.Draw(1);
  EXPECT_EQ(Pixel(55, 55), (PixelRgb{0, 0, 255}));
  EXPECT_EQ(Pixel(150, 90), (PixelRgb{255, 0, 0}));
  EXPECT_EQ(Pixel(249, 129), (PixelRgb{0, 0, 255}));
  EXPECT_EQ(Pixel(251, 131), (PixelRgb{0, 0, 0}));
}

TEST_F(PictureDrawTest, ShapesTakeTheirColourFromTheBrightness) {
  PictureShowArgs s = At("<SQUARE>", 10, 10);
  s.divX = 64;
  s.divY = 32;
  s.color = 200 << 16 | 0 << 8 | 0;  // red +255, green and blue -255
  PictureRecord& p = Show(1, s, true);
  p.moveLeft = -1;
  ClearScreen();
  p.Draw(1);
  EXPECT_EQ(Pixel(20, 20), (PixelRgb{255, 0, 0}));
  // The 64-wide square starts at x 10, so 74 is the first column past its right edge.
  EXPECT_EQ(Pixel(74, 20), (PixelRgb{0, 0, 0}));
}

TEST_F(PictureDrawTest, MapFollowingPicturesWrapAroundALoopingMap) {
  gGameMap.mapData.header.width = 30;
  gGameMap.mapData.header.height = 20;
  gGameMap.displayX = 4 * 64;  // scrolled 64 pixels right
  gGameMap.displayY = 0;
  PictureShowArgs a = At("white.png", 0, 0);
  a.blendFlags = 0x100;  // follows the map: the position given is a screen position
  PictureRecord& p = Show(1, a);
  p.moveLeft = -1;
  // The screen position 0 plus the 64-pixel scroll is stored as x 64, and Place maps it back to
  // screen column 0.
  EXPECT_EQ(p.x, 64);
  EXPECT_EQ(p.Place().x1, 0);
  // One map width to the left: drawn on screen only while the map loops.
  p.x = p.xFrom = 64 - 30 * 32;
  for (int loops : {0, 1}) {
    gGameMap.loopX = static_cast<uint8_t>(loops);
    PicturePlacement place = p.Place();
    EXPECT_EQ(place.x1, loops ? 0 : -960) << loops;
    EXPECT_EQ(p.mapWrapX, loops ? 960 : 0) << loops;
  }
  // Restores the map globals so later tests see an unscrolled, non-looping map.
  gGameMap.loopX = 0;
  gGameMap.displayX = 0;
  gGameMap.mapData.header = MapHeader();
}

}  // namespace
