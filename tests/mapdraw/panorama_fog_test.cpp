// Panorama and fog: scrolling by speed and parallax at both frame rates, the script text, the four
// pieces on the screen, zoom, and values that must not break the arithmetic.
#include "map/panorama_fog.h"

#include <climits>

#include "app/settings_file.h"
#include "tests/mapdraw/map_draw_support.h"

namespace mapdraw {
namespace {

// Pixel (x, y) of a generated backdrop is (x mod 256, y mod 256, 77).
Rgb BackdropColour(int x, int y) { return {x & 0xFF, y & 0xFF, 77}; }

// A 40 x 30 map with no base tile image, plus helpers that write a generated backdrop and apply a
// panorama or fog through the same script-text path the game uses.
class BackdropTest : public MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    MakeMap(40, 30, "");
    gGameSettings.softModeFlag = 0;
  }
  void WriteBackdrop(const std::string& name, int w, int h) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.At(x, y) = Argb(BackdropColour(x, y));
    WriteFile(name, EncodePng(image));
  }
  // A panorama showing `name` by script text, applied.
  static void ShowPanorama(PanoramaState& p, const std::string& text) {
    gSystemState.panoramaFileName = text;
    gScreen.panoramaChanged = true;
    p.Draw();
  }
  static void ShowFog(FogState& f, const std::string& text) {
    gSystemState.fogFileName = text;
    gScreen.fogChanged = true;
    f.Draw();
  }
};

TEST_F(BackdropTest, SpeedInEighthsPerFrameAtBothFrameRates) {
  WriteBackdrop("Picture/pan.png", 640, 480);
  struct Case { bool fog; int divisor; int speed; int eighthsPerFrame; };
  // Each case is the expected change of positionX over one Update: at frame divisor 2 the
  // panorama's step doubles from 8 to 16 while the fog's halves to 4, and a fog speed of 3 at
  // divisor 2 moves 1.
  for (Case c : {Case{false, 1, 8, 8}, Case{false, 2, 8, 16}, Case{true, 1, 8, 8}, Case{true, 2, 8, 4},
                 Case{false, 1, -8, -8}, Case{true, 2, 3, 1}}) {
    // The trace packs the case as fog times 100 plus divisor times 10, so fog at divisor 2 reads
    // 120.
    SCOPED_TRACE(c.fog * 100 + c.divisor * 10);
    gScreenFacts.frameDivisor = c.divisor;
    PanoramaState p;
    FogState f;
    int before = 0, after = 0;
    if (!c.fog) {
      ShowPanorama(p, "Picture/pan.png");
      gSystemState.panoramaScrollX = c.speed;
      // Only the difference between two Updates is compared, so the first Update serves as the
      // starting point whatever it moves.
      p.Update();
      before = p.positionX;
      p.Update();
      after = p.positionX;
    } else {
      ShowFog(f, "Picture/pan.png");
      gSystemState.fogScrollX = c.speed;
      f.Update();
      before = f.positionX;
      f.Update();
      after = f.positionX;
    }
    const int w8 = 8 * 640;
    // Positions wrap inside the image width in eighths, so both sides are reduced modulo 5120:
    // speed -8 expects 5112, which a step from 0 that wraps backwards also gives.
    EXPECT_EQ(((after - before) % w8 + w8) % w8, (c.eighthsPerFrame % w8 + w8) % w8);
  }
}

TEST_F(BackdropTest, ParallaxDivisorFollowsTheMap) {
  WriteBackdrop("Picture/pan.png", 640, 480);
  struct Case { int divisor; int pixelsPerMapPixel2; };  // shift in eighths per 4 quarter pixels
  PanoramaState p;
  for (Case c : {Case{0, 0}, Case{1, -8}, Case{2, -4}, Case{-1, 8}}) {
    SCOPED_TRACE(c.divisor);
    // The text lines are the name, the x speed, the y speed and the parallax divisor.
    ShowPanorama(p, std::string("Picture/pan.png\n0\n0\n") + std::to_string(c.divisor));
    gGameMap.displayX = 0;
    p.Update();
    const int before = p.positionX;
    gGameMap.displayX = 4 * 10;  // ten pixels right
    p.Update();
    const int w8 = 8 * 640;
    // Ten map pixels at divisor 2 shift the panorama by -4 * 10 = -40 eighths, 5080 after the
    // wrap; divisor 0 leaves it still and a negative divisor moves it the other way.
    EXPECT_EQ(((p.positionX - before) % w8 + w8) % w8, ((c.pixelsPerMapPixel2 * 10) % w8 + w8) % w8);
  }
}

TEST_F(BackdropTest, ScriptTextSetsSpeedsAndAClampedDivisor) {
  WriteBackdrop("Picture/pan.png", 640, 480);
  PanoramaState p;
  // CRLF lines are split like LF lines, the name keeps only its first line, and the divisor 5000
  // is held at 999.
  ShowPanorama(p, "Picture/pan.png\r\n16\r\n0\r\n5000");
  EXPECT_EQ(gSystemState.panoramaScrollX, 16);
  EXPECT_EQ(gSystemState.panoramaScrollY, 0);
  EXPECT_EQ(gSystemState.panoramaParallax, 999);
  EXPECT_EQ(gSystemState.panoramaFileName, "Picture/pan.png");
  EXPECT_EQ(gSystemState.panoramaImage, -2);
  EXPECT_EQ(p.imageNumber, -2);
  EXPECT_FALSE(gScreen.panoramaChanged);
  // Missing lines leave the values; an empty name turns the panorama off.
  ShowPanorama(p, "Picture/pan.png\n-3");
  EXPECT_EQ(gSystemState.panoramaScrollX, -3);
  EXPECT_EQ(gSystemState.panoramaParallax, 999);
  FogState f;
  // An empty first line turns the fog off, yet the lines after it are still read and -5000 is held
  // at -999.
  ShowFog(f, "\n1\n2\n-5000");
  EXPECT_EQ(gSystemState.fogImage, -1);
  EXPECT_EQ(gSystemState.fogParallax, -999);
}

TEST_F(BackdropTest, FourPiecesPutTheShiftedPointAtTheCorner) {
  WriteBackdrop("Picture/pan.png", 640, 480);
  PanoramaState p;
  ShowPanorama(p, "Picture/pan.png");
  // 800 and 400 eighths are 100 and 50 pixels, so screen (99, 49) shows image point (639, 479) and
  // screen (100, 50) shows (0, 0).
  p.positionX = 8 * 100;
  p.positionY = 8 * 50;
  ClearScreen();
  p.Draw();
  // Screen (x, y) shows image point ((x - px) mod W, (y - py) mod H).
  struct Case { int x, y; };
  for (Case c : {Case{0, 0}, Case{99, 49}, Case{100, 50}, Case{300, 20}, Case{20, 300}, Case{639, 479}}) {
    EXPECT_EQ(Pixel(c.x, c.y), BackdropColour((c.x - 100 + 640) % 640, (c.y - 50 + 480) % 480)) << c.x << "," << c.y;
  }
  int mode = -1, param = -1;
  // Drawing the panorama leaves blend mode 0 behind.
  DxGetBlendMode(&mode, &param);
  EXPECT_EQ(mode, 0);
}

TEST_F(BackdropTest, SmallImageIsStillDrawnAndNumberMinusOneDrawsNothing) {
  // 600 pixels is narrower than the 640-pixel screen, yet its first pixels still appear in place.
  WriteBackdrop("Picture/small.png", 600, 480);
  PanoramaState p;
  ClearScreen();
  ShowPanorama(p, "Picture/small.png");
  EXPECT_EQ(p.imageWidth, 600);
  EXPECT_EQ(Pixel(10, 10), BackdropColour(10, 10));
  gSystemState.panoramaImage = -1;
  ClearScreen();
  p.Draw();
  EXPECT_EQ(p.imageNumber, -1);
  EXPECT_EQ(Pixel(10, 10), (Rgb{0, 0, 0}));
  // A missing file draws nothing either.
  ClearScreen();
  ShowPanorama(p, "Picture/none.png");
  EXPECT_EQ(p.imageEntry, -1);
  EXPECT_EQ(Pixel(10, 10), (Rgb{0, 0, 0}));
}

TEST_F(BackdropTest, FogBlendsByDrawTypeAndZoomedPiecesAreReleased) {
  WriteBackdrop("Picture/fog.png", 640, 480);
  struct Case { int type; int opacity; int mode; int param; };
  // Type 0 blends by mode 1 with the opacity; -4 gives the same mode with 300 held at 255; type 2
  // holds -5 at 0.
  for (Case c : {Case{0, 128, 1, 128}, Case{-4, 300, 1, 255}, Case{1, 10, 2, 10}, Case{2, -5, 3, 0}, Case{9, 99, 4, 99}}) {
    gSystemState.fogDrawMode = c.type;
    gSystemState.fogOpacity = c.opacity;
    FogState f;
    ShowFog(f, "Picture/fog.png");
    int mode = -1, param = -1;
    DxGetBlendMode(&mode, &param);
    EXPECT_EQ(mode, c.mode) << c.type;
    EXPECT_EQ(param, c.param) << c.type;
  }
  gGameMap.viewZoom = 200;
  gGameMap.viewX = 0;
  gGameMap.viewY = 0;
  gSystemState.fogDrawMode = 0;
  gSystemState.fogOpacity = 255;
  FogState f;
  ShowFog(f, "Picture/fog.png");
  // The handle count taken before the zoomed Draw must be the same afterwards, so any zoomed
  // pieces made for that Draw are deleted within it.
  const int handles = DxImageHandleCount();
  ClearScreen();
  f.Draw();
  EXPECT_EQ(DxImageHandleCount(), handles);
  // At zoom 200 around (0, 0) each image pixel covers two screen pixels: 41 / 2 = 20 and 61 / 2 =
  // 30.
  EXPECT_EQ(Pixel(41, 61), BackdropColour(20, 30));
}

TEST_F(BackdropTest, ExtremeSpeedsDivisorsAndDisplayStayInRange) {
  WriteBackdrop("Picture/pan.png", 640, 480);
  struct Case { int speed; int divisor; int display; int shake; };
  // Speeds, divisors, display and shake at the int limits, so any step of the arithmetic that
  // overflowed would show as a position outside its range.
  for (Case c : {Case{INT_MAX, -1, INT_MIN, INT_MAX}, Case{INT_MIN, 1, INT_MAX, INT_MIN}, Case{INT_MAX, 999, -7, 0}}) {
    PanoramaState p;
    ShowPanorama(p, "Picture/pan.png");
    FogState f;
    ShowFog(f, "Picture/pan.png");
    gSystemState.panoramaScrollX = gSystemState.panoramaScrollY = c.speed;
    gSystemState.fogScrollX = gSystemState.fogScrollY = c.speed;
    gSystemState.panoramaParallax = gSystemState.fogParallax = c.divisor;
    gGameMap.displayX = gGameMap.displayY = c.display;
    gGameMap.mapShakeX = gGameMap.mapShakeY = c.shake;
    for (int i = 0; i < 3; ++i) {
      p.Update();
      f.Update();
      ASSERT_GE(p.positionX, 0);
      ASSERT_LT(p.positionX, 8 * 640);
      ASSERT_GE(f.positionY, 0);
      ASSERT_LT(f.positionY, 8 * 480);
    }
    // A zoomed Draw with the same extreme values is only required to finish.
    gGameMap.viewZoom = 150;
    p.Draw();
    f.Draw();
    // Put back to 100 so the next case's ShowPanorama and ShowFog draw unzoomed.
    gGameMap.viewZoom = 100;
  }
}

}  // namespace
}  // namespace mapdraw
