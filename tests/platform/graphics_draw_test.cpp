// Pixel tests of the compositor: blend modes, brightness, sampling, rotation, quads, rules,
// primitives and the mask layer.
#include <climits>
#include <cmath>

#include "tests/platform/graphics_test_support.h"

namespace {

struct BlendCase {
  int mode;
  int param;
  int r, g, b;  // expected over the background (100, 150, 200) with source (200, 100, 50)
};

class BlendTest : public ScreenTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, OpaqueSourceOverKnownBackground) {
  const BlendCase& c = GetParam();
  int image = SolidImage(4, 4, 0xFFC86432);
  ASSERT_GT(image, 0);
  Background(100, 150, 200);
  DxSetBlendMode(c.mode, c.param);
  ASSERT_EQ(DxDrawImageAt(10, 10, image, 1), 0);
  EXPECT_RGB_NEAR(Pixel(11, 11), c.r, c.g, c.b, 1);
  EXPECT_RGB_NEAR(Pixel(9, 9), 100, 150, 200, 0);  // outside the image
  // A rectangle in the source colour blends the same way.
  DxSetBlendMode(0, 255);
  Background(100, 150, 200);
  DxSetBlendMode(c.mode, c.param);
  DxDrawRectangle(20, 20, 24, 24, DxColorValue(200, 100, 50), 1);
  EXPECT_RGB_NEAR(Pixel(21, 21), c.r, c.g, c.b, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTest,
    ::testing::Values(BlendCase{0, 255, 200, 100, 50}, BlendCase{0, 128, 150, 125, 125}, BlendCase{0, 0, 100, 150, 200},
                      BlendCase{1, 255, 200, 100, 50}, BlendCase{1, 128, 150, 125, 125}, BlendCase{1, 0, 100, 150, 200},
                      BlendCase{2, 255, 255, 250, 250}, BlendCase{2, 128, 200, 200, 225}, BlendCase{2, 0, 100, 150, 200},
                      BlendCase{3, 255, 0, 50, 150}, BlendCase{3, 128, 0, 100, 175}, BlendCase{3, 0, 100, 150, 200},
                      // Plain multiply ignores its parameter.
                      BlendCase{4, 255, 78, 59, 39}, BlendCase{4, 128, 78, 59, 39}, BlendCase{4, 0, 78, 59, 39},
                      BlendCase{10, 255, 55, 155, 205}, BlendCase{10, 128, 78, 153, 203}, BlendCase{10, 0, 100, 150, 200},
                      BlendCase{11, 255, 78, 59, 39}, BlendCase{11, 128, 89, 104, 119}, BlendCase{11, 0, 100, 150, 200}));

TEST_F(ScreenTest, SourceAlphaAndTheTransparentFlag) {
  // Half-transparent white (premultiplied 128, 128, 128, 128) over black.
  int image = SolidImage(2, 2, 0x80FFFFFF);
  Background(0, 0, 0);
  DxSetBlendMode(1, 255);
  DxDrawImageAt(0, 0, image, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 128, 128, 128, 1);
  // Transparency off: the premultiplied colour is drawn as opaque.
  Background(0, 0, 200);
  DxSetBlendMode(1, 255);
  DxDrawImageAt(0, 0, image, 0);
  EXPECT_RGB_NEAR(Pixel(0, 0), 128, 128, 128, 1);
  // Fully transparent pixels leave "none" draws untouched (tiles with holes).
  int hole = SolidImage(2, 2, 0x00000000);
  Background(10, 20, 30);
  DxSetBlendMode(0, 255);
  DxDrawImageAt(0, 0, hole, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 10, 20, 30, 0);
}

TEST_F(ScreenTest, BrightnessScalesEachChannel) {
  int white = SolidImage(4, 4, 0xFFFFFFFF);
  Background(0, 0, 0);
  DxSetBrightness(255, 128, 0);
  DxDrawImageAt(0, 0, white, 1);
  EXPECT_RGB_NEAR(Pixel(1, 1), 255, 128, 0, 1);
  // Primitives too.
  DxDrawRectangle(10, 10, 12, 12, DxColorValue(200, 200, 200), 1);
  EXPECT_RGB_NEAR(Pixel(10, 10), 200, 100, 0, 1);
  // Above 255 it brightens: an additive pass at 510 adds twice the colour.
  int grey = SolidImage(4, 4, 0xFF323232);
  Background(100, 100, 100);
  DxSetBrightness(510, 255, 0);
  DxSetBlendMode(2, 255);
  DxDrawImageAt(0, 0, grey, 1);
  EXPECT_RGB_NEAR(Pixel(1, 1), 200, 150, 100, 1);
  // Negative values act as 0.
  DxSetBrightness(-50, -50, -50);
  DxSetBlendMode(1, 255);
  DxDrawImageAt(0, 0, white, 1);
  EXPECT_RGB_NEAR(Pixel(1, 1), 0, 0, 0, 0);
}

TEST_F(ScreenTest, NearestAndBilinearStretch) {
  int image = ImageOf(2, 1, {0xFF000000, 0xFFFFFFFF});
  Background(0, 0, 0);
  DxSetSamplingMode(0);
  DxDrawImageStretched(0, 0, 4, 1, image, 0);
  EXPECT_EQ(Pixel(1, 0).r, 0);
  EXPECT_EQ(Pixel(2, 0).r, 255);
  DxSetSamplingMode(1);
  DxDrawImageStretched(0, 2, 4, 3, image, 0);
  EXPECT_NEAR(Pixel(1, 2).r, 64, 2);
  EXPECT_NEAR(Pixel(2, 2).r, 191, 2);
  // A reversed rectangle mirrors.
  DxSetSamplingMode(0);
  DxDrawImageStretched(4, 4, 0, 5, image, 0);
  EXPECT_EQ(Pixel(0, 4).r, 255);
  EXPECT_EQ(Pixel(3, 4).r, 0);
}

TEST_F(ScreenTest, RotationByNinetyDegrees) {
  const uint32_t A = 0xFFFF0000, B = 0xFF00FF00, C = 0xFF0000FF, D = 0xFFFFFFFF;
  int image = ImageOf(2, 2, {A, B, C, D});
  Background(0, 0, 0);
  DxDrawImageRotatedF(10, 10, 1.0, M_PI / 2, image, 1);
  // Clockwise: the left column becomes the top row.
  EXPECT_RGB_NEAR(Pixel(9, 9), 0, 0, 255, 0);     // C
  EXPECT_RGB_NEAR(Pixel(10, 9), 255, 0, 0, 0);    // A
  EXPECT_RGB_NEAR(Pixel(9, 10), 255, 255, 255, 0);  // D
  EXPECT_RGB_NEAR(Pixel(10, 10), 0, 255, 0, 0);   // B
  // The XY form places the image point (0, 0) at (x, y) with separate scales.
  Background(0, 0, 0);
  DxDrawImageRotatedXY(20, 20, 0, 0, 2.0, 1.0, 0.0, image, 1);
  EXPECT_RGB_NEAR(Pixel(21, 20), 255, 0, 0, 0);
  EXPECT_RGB_NEAR(Pixel(22, 20), 0, 255, 0, 0);
  EXPECT_RGB_NEAR(Pixel(20, 21), 0, 0, 255, 0);
}

TEST_F(ScreenTest, QuadMapsTheFourCorners) {
  const uint32_t A = 0xFFFF0000, B = 0xFF00FF00, C = 0xFF0000FF, D = 0xFFFFFFFF;
  int image = ImageOf(2, 2, {A, B, C, D});
  Background(0, 0, 0);
  // An upright square quad equals a stretch by 4.
  DxDrawImageQuad(10, 10, 18, 10, 18, 18, 10, 18, image, 1);
  EXPECT_RGB_NEAR(Pixel(11, 11), 255, 0, 0, 0);
  EXPECT_RGB_NEAR(Pixel(16, 11), 0, 255, 0, 0);
  EXPECT_RGB_NEAR(Pixel(11, 16), 0, 0, 255, 0);
  EXPECT_RGB_NEAR(Pixel(16, 16), 255, 255, 255, 0);
  EXPECT_RGB_NEAR(Pixel(18, 18), 0, 0, 0, 0);  // right and bottom edges excluded
  // Every pixel of the square is drawn once: no seam along the diagonal.
  int drawn = 0;
  for (int y = 10; y < 18; ++y) {
    for (int x = 10; x < 18; ++x) drawn += Pixel(x, y).r + Pixel(x, y).g + Pixel(x, y).b > 0;
  }
  EXPECT_EQ(drawn, 64);
  // Corners given mirrored (top right first) flip the image.
  Background(0, 0, 0);
  DxDrawImageQuad(18, 30, 10, 30, 10, 38, 18, 38, image, 1);
  EXPECT_RGB_NEAR(Pixel(16, 31), 255, 0, 0, 0);
}

TEST_F(ScreenTest, SubImageSeesLaterChangeOfItsParent) {
  int parent = SolidImage(8, 8, 0xFF000000);
  int sub = DxSubImage(2, 2, 4, 4, parent);
  ASSERT_GT(sub, 0);
  int w = 0, h = 0;
  DxGetImageSize(sub, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  DxSelectDrawTarget(parent);
  EXPECT_EQ(DxCurrentDrawTarget(), parent);
  DxDrawRectangle(3, 3, 4, 4, DxColorValue(255, 0, 0), 1);
  DxSelectDrawTarget(-2);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, sub, 0);
  EXPECT_RGB_NEAR(Pixel(1, 1), 255, 0, 0, 0);
  EXPECT_RGB_NEAR(Pixel(0, 0), 0, 0, 0, 0);
  // Out-of-range rectangles are refused; a sub-image outlives its parent's handle safely.
  EXPECT_EQ(DxSubImage(6, 6, 4, 4, parent), -1);
  EXPECT_EQ(DxSubImage(-1, 0, 2, 2, parent), -1);
  DxDeleteImage(parent);
  EXPECT_EQ(DxDrawImageAt(0, 0, sub, 0), 0);
}

TEST_F(ScreenTest, MaskLayerKeepsDrawingWhereItHoldsZero) {
  ASSERT_EQ(DxCreateMaskLayer(), 0);
  std::vector<uint32_t> half(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) half[y * 64 + x] = x < 32 ? 0xFFFFFFFF : 0xFF000000;
  }
  std::vector<uint8_t> tga = MakeTga(64, 64, half);
  int mask = DxMaskFromMemory(tga.data(), static_cast<int64_t>(tga.size()));
  ASSERT_GT(mask, 0);
  int mw = 0, mh = 0;
  DxGetMaskSize(&mw, &mh, mask);
  EXPECT_EQ(mw, 64);
  ASSERT_EQ(DxStampMask(0, 0, mask, 0), 0);
  Background(0, 0, 0);
  DxEnableMaskLayer(1);
  DxDrawRectangle(0, 0, 64, 64, DxColorValue(0, 255, 0), 1);
  int image = SolidImage(64, 4, 0xFFFF0000);
  DxDrawImageAt(0, 10, image, 1);
  DxEnableMaskLayer(0);
  EXPECT_RGB_NEAR(Pixel(10, 2), 0, 0, 0, 0);    // white mask: blocked
  EXPECT_RGB_NEAR(Pixel(40, 2), 0, 255, 0, 0);  // black mask: drawn
  EXPECT_RGB_NEAR(Pixel(10, 11), 0, 0, 0, 0);
  EXPECT_RGB_NEAR(Pixel(40, 11), 255, 0, 0, 0);
  // Mode 1 writes only the set pixels; fill 0 opens everything again.
  DxFillMaskLayer(0);
  int black = SolidImage(8, 8, 0xFF000000);
  std::vector<uint8_t> blackTga = MakeTga(8, 8, std::vector<uint32_t>(64, 0xFF000000));
  int blackMask = DxMaskFromMemory(blackTga.data(), static_cast<int64_t>(blackTga.size()));
  DxFillMaskLayer(1);
  DxStampMask(0, 0, blackMask, 1);  // changes nothing: still all blocked
  DxEnableMaskLayer(1);
  DxDrawImageAt(0, 0, black, 1);
  DxDrawRectangle(0, 0, 8, 8, DxColorValue(0, 0, 255), 1);
  EXPECT_RGB_NEAR(Pixel(2, 2), 0, 0, 0, 0);
  DxStampMask(0, 0, blackMask, 0);  // mode 0 copies the clear pixels too
  DxDrawRectangle(0, 0, 8, 8, DxColorValue(0, 0, 255), 1);
  EXPECT_RGB_NEAR(Pixel(2, 2), 0, 0, 255, 0);
  EXPECT_RGB_NEAR(Pixel(10, 2), 0, 0, 0, 0);
  // Stamps wholly outside the layer, as far as the int range goes, change nothing.
  for (auto [sx, sy] : {std::pair{INT_MIN, 0}, {0, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX}}) {
    EXPECT_EQ(DxStampMask(sx, sy, mask, 0), 0);
  }
  DxDrawRectangle(0, 0, 8, 8, DxColorValue(0, 255, 0), 1);
  EXPECT_RGB_NEAR(Pixel(2, 2), 0, 255, 0, 0);
  // Deleting a mask image through the generic image delete routes by its kind.
  EXPECT_EQ(DxDeleteImage(mask), 0);
  EXPECT_EQ(DxGetMaskSize(&mw, &mh, mask), -1);
}

TEST_F(ScreenTest, RuleImageRevealsByGreyLevel) {
  // Rule: left half grey 0, right half grey 255.
  int rule = ImageOf(4, 1, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF});
  int image = SolidImage(4, 1, 0xFFFF0000);
  for (int border : {0, 128, 255}) {
    Background(0, 0, 0);
    DxDrawImageThroughRule(0, 0, image, rule, border, 0, 0);
    EXPECT_EQ(Pixel(0, 0).r, border == 0 ? 255 : 0) << border;
    EXPECT_EQ(Pixel(3, 0).r, border == 255 ? 0 : 255) << border;
  }
  // A soft range gives partial coverage between the grey levels.
  int mid = SolidImage(1, 1, 0xFF808080);
  Background(0, 0, 0);
  DxDrawImageThroughRule(0, 0, image, mid, 128, 64, 0);
  int r = Pixel(0, 0).r;
  EXPECT_GT(r, 0);
  EXPECT_LT(r, 255);
}

TEST_F(ScreenTest, PrimitivesCoverTheirPixels) {
  Background(0, 0, 0);
  DxDrawRectangle(2, 2, 6, 6, DxColorValue(255, 255, 255), 0);
  EXPECT_EQ(Pixel(2, 2).r, 255);
  EXPECT_EQ(Pixel(5, 5).r, 255);
  EXPECT_EQ(Pixel(3, 3).r, 0);  // outline only
  EXPECT_EQ(Pixel(6, 6).r, 0);
  DxDrawSegment(10, 10, 20, 10, DxColorValue(255, 0, 0), 1);
  EXPECT_EQ(Pixel(10, 10).r, 255);
  EXPECT_EQ(Pixel(19, 10).r, 255);
  EXPECT_EQ(Pixel(20, 10).r, 0);
  EXPECT_EQ(Pixel(15, 11).r, 0);
  DxDrawSegment(10, 20, 20, 20, DxColorValue(255, 0, 0), 3);
  EXPECT_EQ(Pixel(15, 19).r, 255);
  EXPECT_EQ(Pixel(15, 21).r, 255);
  DxDrawEllipse(40, 40, 10, 5, DxColorValue(0, 255, 0), 1);
  EXPECT_EQ(Pixel(40, 40).g, 255);
  EXPECT_EQ(Pixel(49, 40).g, 255);
  EXPECT_EQ(Pixel(40, 46).g, 0);
  DxDrawEllipse(40, 20, 8, 8, DxColorValue(0, 0, 255), 0, 1);
  EXPECT_EQ(Pixel(40, 20).b, 0);  // hollow
  EXPECT_EQ(Pixel(48, 20).b, 255);
  DxDrawTri(0, 50, 10, 50, 5, 60, DxColorValue(255, 255, 0), 1);
  EXPECT_EQ(Pixel(5, 52).r, 255);
  EXPECT_EQ(Pixel(0, 58).r, 0);
  // Absurd coordinates draw what falls inside and never crash.
  DxDrawRectangle(-2000000000, -2000000000, 2000000000, 2000000000, DxColorValue(1, 2, 3), 1);
  EXPECT_RGB_NEAR(Pixel(30, 30), 1, 2, 3, 0);
  DxDrawSegment(-2000000000, 5, 2000000000, 5, 0, 1000000);
  DxDrawEllipse(0, 0, 2000000000, 2000000000, 0, 0, 3);
  DxDrawImageRotatedXY(0, 0, 0, 0, 1e-300, 1e300, 1e300, SolidImage(1, 1, 0xFFFFFFFF), 1);
}

TEST_F(ScreenTest, TiledFillRepeatsTheImage) {
  int image = ImageOf(2, 1, {0xFFFF0000, 0xFF0000FF});
  Background(0, 0, 0);
  DxDrawImageTiled(0, 0, 8, 2, 0, 0, 1.0, 0.0, image, 1);
  EXPECT_EQ(Pixel(4, 0).r, 255);
  EXPECT_EQ(Pixel(5, 0).b, 255);
  EXPECT_EQ(Pixel(8, 0).r, 0);
  // Shifted by one image pixel.
  DxDrawImageTiled(0, 4, 8, 5, 1, 0, 1.0, 0.0, image, 1);
  EXPECT_EQ(Pixel(4, 4).b, 255);
}

TEST_F(ScreenTest, RenderTargetsAndCapture) {
  int target = DxCreateRenderImage(8, 8, 1);
  ASSERT_GT(target, 0);
  DxSelectDrawTarget(target);
  DxDrawRectangle(0, 0, 4, 4, DxColorValue(0, 0, 255), 1);
  DxSelectDrawTarget(-2);
  Background(255, 0, 0);
  DxDrawImageAt(0, 0, target, 1);
  EXPECT_RGB_NEAR(Pixel(1, 1), 0, 0, 255, 0);
  EXPECT_RGB_NEAR(Pixel(6, 6), 255, 0, 0, 0);  // the rest of the target is transparent
  // Deleting the selected target falls back to the back buffer.
  DxSelectDrawTarget(target);
  DxDeleteImage(target);
  EXPECT_EQ(DxCurrentDrawTarget(), -2);
  // Capture copies the screen.
  int capture = DxCreateRenderImage(4, 4);
  ASSERT_EQ(DxCaptureScreenRect(0, 0, 4, 4, capture), 0);
  Background(0, 0, 0);
  DxDrawImageAt(10, 10, capture, 0);
  EXPECT_RGB_NEAR(Pixel(11, 11), 0, 0, 255, 0);
}

}  // namespace
