// Nearest-sampled stretched and turned draws take a quick road: the samples inside the source are
// read without checks (sixteen at a time where the processor allows), and an enlarged row of the
// source is fetched once for all the destination rows that show it. The sampler's repeating road
// reads every sample one at a time and is the reference: over a source framed in transparent
// pixels, a draw that reaches at most a pixel past the source reads the same (transparent) pixels
// whether it wraps or not.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/graphics_internal.h"
#include "tests/platform/graphics_test_support.h"

namespace {

using platform::gfx::Affine;
using platform::gfx::DrawRequest;
using platform::gfx::FindImage;
using platform::gfx::PointF;
using platform::gfx::Surface;

constexpr int kSide = 24;  // the bench's picture pattern, with a two-pixel transparent frame

std::vector<uint32_t> FramedPattern() {
  std::vector<uint32_t> px(kSide * kSide, 0);
  for (int y = 2; y < kSide - 2; ++y)
    for (int x = 2; x < kSide - 2; ++x)
      px[y * kSide + x] = ((x + y) % 7 == 0 ? 0u : (x * 5 + y) % 3 == 0 ? 0x80000000u : 0xFF000000u) |
                          static_cast<uint32_t>((x * 9) << 16 | (y * 9) << 8 | 90);
  return px;
}

struct StretchCase {
  const char* what;
  // Destination corners of the source rectangle: top left, top right, bottom left.
  double x0, y0, x1, y1, x2, y2;
  int mode, param;
  int br, bg, bb;
  int transparent;
  bool mask;
};

// Destination corners to the dest -> source map and the polygon of the source rectangle; the
// source is drawn from 1 to kSide - 1, so the polygon reaches one pixel into the frame.
void Build(const StretchCase& c, const Surface& src, bool repeat, DrawRequest* r) {
  const double lo = 1, hi = kSide - 1, side = hi - lo;
  double ax = (c.x1 - c.x0) / side, ay = (c.y1 - c.y0) / side;  // dest per source x
  double bx = (c.x2 - c.x0) / side, by = (c.y2 - c.y0) / side;  // dest per source y
  double det = ax * by - bx * ay;
  Affine m;
  m.a = by / det;
  m.b = -bx / det;
  m.d = -ay / det;
  m.e = ax / det;
  m.c = lo - (m.a * c.x0 + m.b * c.y0);
  m.f = lo - (m.d * c.x0 + m.e * c.y0);
  r->src = src;
  r->transparent = c.transparent != 0;
  r->repeat = repeat;
  r->map = m;
  r->poly[0] = {c.x0, c.y0};
  r->poly[1] = {c.x1, c.y1};
  r->poly[2] = {c.x1 + c.x2 - c.x0, c.y1 + c.y2 - c.y0};
  r->poly[3] = {c.x2, c.y2};
  r->polyCount = 4;
}

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.what; }

class StretchTest : public ScreenTest, public ::testing::WithParamInterface<StretchCase> {
 protected:
  void TearDown() override {
    platform::gfx::CapVectorWidth(2);
    ScreenTest::TearDown();
  }
};

std::vector<uint32_t> Screen() {
  platform::SurfaceView s = platform::BackBuffer();
  std::vector<uint32_t> out;
  for (int y = 0; y < s.height; ++y) out.insert(out.end(), s.pixels + y * s.stride, s.pixels + y * s.stride + s.width);
  return out;
}

TEST_P(StretchTest, TheQuickRoadGivesTheBytesOfTheSampleBySampleRoad) {
  const StretchCase& c = GetParam();
  int image = ImageOf(kSide, kSide, FramedPattern());
  ASSERT_GT(image, 0);
  std::vector<uint32_t> dots(64 * 64);
  for (size_t i = 0; i < dots.size(); ++i) dots[i] = i % 5 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
  std::vector<uint8_t> dotsTga = MakeTga(64, 64, dots);
  int mask = DxMaskFromMemory(dotsTga.data(), static_cast<int64_t>(dotsTga.size()));
  ASSERT_GT(mask, 0);
  auto drawOnce = [&](bool repeat) {
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxEnableMaskLayer(0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; x += 8)
        DxDrawRectangle(x, y, x + 8, y + 1, DxColorValue((x * 4) & 255, (y * 4) & 255, (x + y) & 255), 1);
    if (c.mask) {
      DxCreateMaskLayer();
      DxStampMask(0, 0, mask, 0);
      DxEnableMaskLayer(1);
    }
    DxSetBlendMode(c.mode, c.param);
    DxSetBrightness(c.br, c.bg, c.bb);
    DrawRequest r;
    Build(c, FindImage(image)->AsSurface(), repeat, &r);
    platform::gfx::Draw(r);
    return Screen();
  };
  std::vector<uint32_t> quick;
  for (int level = 0; level <= 2; ++level) {
    platform::gfx::CapVectorWidth(level);
    std::vector<uint32_t> reference = drawOnce(true);
    quick = drawOnce(false);
    int wrong = 0;
    for (size_t i = 0; i < quick.size() && wrong < 5; ++i) {
      if (quick[i] != reference[i]) {
        ++wrong;
        ADD_FAILURE() << c.what << ", vector level " << level << ": pixel (" << i % 64 << ", " << i / 64 << ") "
                      << std::hex << quick[i] << " against " << reference[i];
      }
    }
  }
  // Something was drawn: the case is not vacuous.
  DxSetBlendMode(0, 255);
  DxSetBrightness(255, 255, 255);
  DxEnableMaskLayer(0);
  std::vector<uint32_t> plain = quick;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; x += 8)
      DxDrawRectangle(x, y, x + 8, y + 1, DxColorValue((x * 4) & 255, (y * 4) & 255, (x + y) & 255), 1);
  EXPECT_NE(Screen(), plain) << c.what;
}

// The bench's effect passes (a tone pass by alpha, the colour added on top, both with
// brightness), other blends, fractional shake offsets, mirrors, shrinking, turning, clipping.
INSTANTIATE_TEST_SUITE_P(
    Draws, StretchTest,
    ::testing::Values(
        StretchCase{"enlarged, alpha with brightness", 3.3, 2.7, 60.1, 2.7, 3.3, 61.4, 1, 255, 200, 180, 255, 1, false},
        StretchCase{"enlarged, add with brightness", 3.3, 2.7, 60.1, 2.7, 3.3, 61.4, 2, 230, 40, 0, 90, 1, false},
        StretchCase{"enlarged far, copy with brightness", -0.4, 0.6, 63.5, 0.6, -0.4, 150.0, 0, 255, 300, 255, 255, 0,
                    false},
        StretchCase{"enlarged past every edge", -30.2, -20.7, 90.5, -20.7, -30.2, 95.1, 1, 128, 255, 255, 100, 1,
                    false},
        StretchCase{"mirrored both ways", 61.0, 58.5, 2.5, 58.5, 61.0, 3.25, 1, 255, 255, 90, 255, 1, false},
        StretchCase{"shrunk", 10.5, 11.5, 25.0, 11.5, 10.5, 21.0, 2, 255, 255, 255, 0, 1, false},
        StretchCase{"multiply", 5.0, 7.5, 59.0, 7.5, 5.0, 40.0, 4, 255, 255, 255, 255, 1, false},
        StretchCase{"enlarged through the mask", 3.3, 2.7, 60.1, 2.7, 3.3, 61.4, 1, 200, 255, 255, 255, 1, true},
        StretchCase{"turned", 30.0, 1.0, 62.0, 30.0, 1.0, 33.0, 1, 255, 255, 200, 255, 1, false},
        StretchCase{"turned, add", 30.0, 1.0, 62.0, 30.0, 1.0, 33.0, 2, 255, 255, 255, 200, 1, false}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
