// The compositor's vector loops (SSE2, AVX2, AVX-512 where the processor has them) against a
// plain model of the blend formulas: every width, every tail length and the opaque and empty
// block shortcuts must give the model's bytes, alpha included.
#include <algorithm>
#include <cmath>

#include "platform/graphics_internal.h"
#include "tests/platform/graphics_test_support.h"

namespace {

using platform::gfx::FindImage;
using platform::gfx::Surface;

uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Brightness b scales a channel as (c << 8) x round(b x 257 / 256) >> 16, at most 255.
uint32_t Bright(uint32_t c, int b) { return std::min<uint32_t>(255, (c << 8) * ((b * 257 + 128) / 256) >> 16); }

struct WidthCase {
  int mode, param;
  int br, bg, bb;
  int transparent;
};

// One destination pixel from the formulas the compositor documents.
uint32_t Model(const WidthCase& c, uint32_t src, uint32_t dst) {
  if (!c.transparent) src |= 0xFF000000u;
  uint32_t sa = src >> 24, s[3] = {(src >> 16) & 0xFF, (src >> 8) & 0xFF, src & 0xFF};
  const int bright[3] = {c.br, c.bg, c.bb};
  for (int i = 0; i < 3; ++i) s[i] = Bright(s[i], bright[i]);
  uint32_t da = dst >> 24, d[3] = {(dst >> 16) & 0xFF, (dst >> 8) & 0xFF, dst & 0xFF};
  uint32_t k = static_cast<uint32_t>(c.param);
  if (src == 0) return dst;
  for (int i = 0; i < 3; ++i) {
    switch (c.mode) {
      case 2: d[i] = std::min<uint32_t>(255, d[i] + Div255(s[i] * k)); break;
      case 3: d[i] = d[i] - std::min(d[i], Div255(s[i] * k)); break;
      case 11: d[i] = Div255(d[i] * (255 - Div255((sa - std::min(s[i], sa)) * k))); break;
      default: d[i] = std::min<uint32_t>(255, Div255(s[i] * k) + Div255(d[i] * (255 - Div255(sa * k)))); break;
    }
  }
  if (c.mode == 2) da = std::min<uint32_t>(255, da + Div255(sa * k));
  if (c.mode != 2 && c.mode != 3 && c.mode != 11) da = Div255(sa * k) + Div255(da * (255 - Div255(sa * k)));
  return (da << 24) | (d[0] << 16) | (d[1] << 8) | d[2];
}

class WidthTest : public ScreenTest, public ::testing::WithParamInterface<WidthCase> {
 protected:
  void TearDown() override {
    platform::gfx::CapVectorWidth(2);
    ScreenTest::TearDown();
  }
};

constexpr int kW = 37, kH = 6;  // 37 = 9 x 4 + 1 = 4 x 8 + 5 = 2 x 16 + 5 pixels per row

// Rows that reach every block kind: all opaque, all empty, mixed, opaque then mixed, and
// opaque but for the last pixel.
std::vector<uint32_t> SourcePixels() {
  std::vector<uint32_t> px(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t rgb = (static_cast<uint32_t>(x * 53 + y * 29) * 2654435761u) & 0xFFFFFF;
      uint32_t a = (x * 7 + y * 3) % 5 == 0 ? 0 : (x + y) % 3 == 0 ? 255 : static_cast<uint32_t>(40 + x * 5);
      if (y == 0 || (y == 3 && x < 16) || (y == 4 && x < kW - 1)) a = 255;
      if (y == 1) a = 0, rgb = 0;
      px[y * kW + x] = (a << 24) | rgb;
    }
  }
  return px;
}

TEST_P(WidthTest, EveryVectorWidthGivesTheModelBytes) {
  const WidthCase& c = GetParam();
  int source = ImageOf(kW, kH, SourcePixels());
  std::vector<uint32_t> bgPx((kW + 3) * (kH + 2));
  for (size_t i = 0; i < bgPx.size(); ++i) {
    uint32_t a = i % 4 == 0 ? 255 : static_cast<uint32_t>(60 + i % 190);
    bgPx[i] = (a << 24) | ((static_cast<uint32_t>(i) * 40503u) & 0xFFFFFF);
  }
  int background = ImageOf(kW + 3, kH + 2, bgPx);
  int target = DxCreateRenderImage(kW + 3, kH + 2, 1);
  ASSERT_GT(source, 0);
  ASSERT_GT(target, 0);
  for (int level = 0; level <= 2; ++level) {
    platform::gfx::CapVectorWidth(level);
    DxSelectDrawTarget(target);
    DxClearDrawTarget();
    DxSetBlendMode(1, 255);
    DxSetBrightness(255, 255, 255);
    DxDrawImageAt(0, 0, background, 1);  // over transparent black: the background's own bytes
    Surface before = FindImage(target)->AsSurface();
    std::vector<uint32_t> dst(before.pixels, before.pixels + before.stride * before.height);
    DxSetBlendMode(c.mode, c.param);
    DxSetBrightness(c.br, c.bg, c.bb);
    ASSERT_EQ(DxDrawImageAt(1, 1, source, c.transparent), 0);
    Surface src = FindImage(source)->AsSurface();
    Surface out = FindImage(target)->AsSurface();
    int wrong = 0;
    for (int y = 0; y < out.height && wrong < 5; ++y) {
      for (int x = 0; x < out.width && wrong < 5; ++x) {
        uint32_t was = dst[y * before.stride + x];
        bool inside = x >= 1 && y >= 1 && x <= kW && y <= kH;
        uint32_t want = inside ? Model(c, src.Row(y - 1)[x - 1], was) : was;
        if (out.Row(y)[x] != want) {
          ++wrong;
          ADD_FAILURE() << "level " << level << " pixel (" << x << ", " << y << "): got " << std::hex << out.Row(y)[x]
                        << " want " << want;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, WidthTest,
    ::testing::Values(WidthCase{1, 255, 255, 255, 255, 1},   // alpha at full parameter
                      WidthCase{0, 255, 255, 255, 255, 0},   // an opaque copy
                      WidthCase{1, 128, 255, 255, 255, 1},   // alpha faded
                      WidthCase{0, 77, 255, 255, 255, 0},    // an opaque copy faded
                      WidthCase{2, 255, 255, 255, 255, 1},   // add
                      WidthCase{2, 100, 255, 255, 255, 1},   // add faded
                      WidthCase{3, 128, 255, 255, 255, 1},   // subtract
                      WidthCase{11, 200, 255, 255, 255, 1},  // multiply alpha
                      WidthCase{0, 255, 200, 180, 160, 0},   // a tone pass: copy with brightness
                      WidthCase{1, 255, 510, 128, 0, 1},     // alpha with brightness
                      WidthCase{1, 90, 400, 255, 30, 1},     // alpha faded with brightness
                      WidthCase{2, 255, 300, 255, 90, 1},    // add with brightness
                      WidthCase{2, 140, 510, 60, 255, 1},    // add faded with brightness
                      WidthCase{3, 255, 255, 255, 255, 1},   // subtract at full parameter
                      WidthCase{3, 170, 350, 0, 120, 1},     // subtract with brightness
                      WidthCase{11, 255, 255, 255, 255, 1},  // multiply alpha at full parameter
                      WidthCase{11, 120, 500, 200, 10, 1},   // multiply alpha with brightness
                      WidthCase{11, 255, 255, 255, 255, 0}));  // multiply alpha, opaque source

// The eight-at-a-time bilinear sampler and the one-at-a-time one agree on a turned, zoomed draw.
TEST_F(ScreenTest, BilinearSamplingIsTheSameAtEveryWidth) {
  std::vector<uint32_t> px(32 * 24);
  for (size_t i = 0; i < px.size(); ++i) {
    px[i] = ((i % 11 == 0 ? 0u : 128u + static_cast<uint32_t>(i % 128)) << 24) |
            ((static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF);
  }
  int image = ImageOf(32, 24, px);
  std::vector<uint32_t> first;
  for (int level = 0; level <= 2; ++level) {
    platform::gfx::CapVectorWidth(level);
    Background(20, 40, 60);
    DxSetSamplingMode(1);
    DxDrawImageRotatedFast(31.5f, 30.25f, 16.f, 12.f, 1.7f, 1.3f, 0.41f, image, 1);
    DxDrawImageRotatedFast(20.f, 20.f, 3.f, 5.f, 0.6f, 2.2f, -2.3f, image, 0);
    platform::SurfaceView s = platform::BackBuffer();
    std::vector<uint32_t> now;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) now.push_back(s.pixels[y * s.stride + x] & 0xFFFFFF);
    }
    if (level == 0) {
      first = now;
      EXPECT_NE(now[30 * 64 + 31], 0x14283Cu) << "the draw covers the middle";
    } else {
      EXPECT_EQ(now, first) << "level " << level;
    }
  }
  platform::gfx::CapVectorWidth(2);
}

// Bilinear samples inside the source against the documented rule: 16.16 positions, 8-bit
// weights, vertical then horizontal, (t (256 - f) + b f) >> 8 per channel, alpha included. The
// stretch (x 4/3 across, x 8/5 down) keeps every position exact in binary, and its 30 inside
// samples a row reach the 16-, 8- and 4-wide blocks and the one-at-a-time tail.
TEST_F(ScreenTest, BilinearSamplesMatchTheModelAtEveryWidth) {
  constexpr int kSw = 24, kSh = 20;
  std::vector<uint32_t> px(kSw * kSh);
  for (size_t i = 0; i < px.size(); ++i) {
    uint32_t a = 20 + static_cast<uint32_t>(i * 89 % 236);
    px[i] = (a << 24) | ((static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF);
  }
  int image = ImageOf(kSw, kSh, px);
  int target = DxCreateRenderImage(40, 40, 1);
  ASSERT_GT(image, 0);
  ASSERT_GT(target, 0);
  Surface src = FindImage(image)->AsSurface();
  auto lerp = [](uint32_t t, uint32_t b, uint32_t f) { return (t * (256 - f) + b * f) >> 8; };
  for (int level = 0; level <= 2; ++level) {
    platform::gfx::CapVectorWidth(level);
    DxSelectDrawTarget(target);
    DxClearDrawTarget();
    DxSetBlendMode(1, 255);
    DxSetSamplingMode(1);
    // Over transparent black an alpha draw leaves each sample's own bytes.
    ASSERT_EQ(DxDrawImageStretched(0, 0, 32, 32, image, 1), 0);
    Surface out = FindImage(target)->AsSurface();
    int inside = 0, wrong = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        auto u = static_cast<int32_t>((0.75 * (x + 0.5) - 0.5) * 65536);
        auto v = static_cast<int32_t>((0.625 * (y + 0.5) - 0.5) * 65536);
        int sx = u >> 16, sy = v >> 16;
        if (u < 0 || v < 0 || sx >= kSw - 1 || sy >= kSh - 1) continue;  // an edge sample
        ++inside;
        uint32_t fx = (u >> 8) & 0xFF, fy = (v >> 8) & 0xFF, want = 0;
        const uint32_t* top = src.Row(sy) + sx;
        const uint32_t* bottom = src.Row(sy + 1) + sx;
        for (int shift = 0; shift < 32; shift += 8) {
          auto c = [shift](uint32_t p) { return (p >> shift) & 0xFF; };
          uint32_t left = lerp(c(top[0]), c(bottom[0]), fy), right = lerp(c(top[1]), c(bottom[1]), fy);
          want |= lerp(left, right, fx) << shift;
        }
        if (out.Row(y)[x] != want && ++wrong <= 5) {
          ADD_FAILURE() << "level " << level << " pixel (" << x << ", " << y << "): got " << std::hex
                        << out.Row(y)[x] << " want " << want;
        }
      }
    }
    EXPECT_EQ(inside, 30 * 30) << "the stretch has the inside samples the blocks need";
  }
  platform::gfx::CapVectorWidth(2);
}

// Drawing through a rule image at every width against the documented coverage: the rule's
// grey g (its green) gives 0 at g = q and 255 at g = q + range, q = border (256 + range) / 255 -
// range; range 0 is a hard edge at g >= border x 256 / 255. The rule is narrower and shorter than
// the image (pixels beyond it stay hidden), its rows reach every grey, the 64-wide blocks and a
// tail, and its red and blue bytes are noise that must not count.
uint32_t RuleModel(int g, int border, int range) {
  if (range == 0) return g >= border * 256 / 255 ? 255 : 0;
  int q = border * (256 + range) / 255 - range;
  return static_cast<uint32_t>(std::clamp((g - q) * 255 / range, 0, 255));
}

TEST_F(ScreenTest, RuleCoverageMatchesTheModelAtEveryWidth) {
  constexpr int kIw = 160, kIh = 4, kRw = 150, kRh = 3;
  std::vector<uint32_t> srcPx(kIw * kIh), rulePx(kRw * kRh), bgPx((kIw + 2) * (kIh + 2));
  for (size_t i = 0; i < srcPx.size(); ++i) {
    uint32_t a = i % 9 == 0 ? 0 : i % 4 == 0 ? 255 : 30 + static_cast<uint32_t>(i * 37 % 220);
    srcPx[i] = (a << 24) | ((static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF);
  }
  for (size_t i = 0; i < rulePx.size(); ++i) {
    uint32_t noise = static_cast<uint32_t>(i) * 40503u;
    rulePx[i] = 0xFF000000u | (noise & 0xFF00FFu) | ((static_cast<uint32_t>(i) & 0xFF) << 8);
  }
  for (size_t i = 0; i < bgPx.size(); ++i) bgPx[i] = 0xFF000000u | ((static_cast<uint32_t>(i) * 69069u) & 0xFFFFFF);
  int image = ImageOf(kIw, kIh, srcPx), rule = ImageOf(kRw, kRh, rulePx), background = ImageOf(kIw + 2, kIh + 2, bgPx);
  int target = DxCreateRenderImage(kIw + 2, kIh + 2, 1);
  ASSERT_GT(image, 0);
  ASSERT_GT(rule, 0);
  ASSERT_GT(target, 0);
  Surface src = FindImage(image)->AsSurface();
  struct Case {
    int border, range, param;
  };
  const Case cases[] = {{0, 0, 255},   {128, 0, 255},  {255, 0, 255},   {0, 64, 255},   {128, 64, 255},
                        {255, 64, 255}, {100, 1, 255}, {37, 255, 255}, {255, 255, 255}, {200, 17, 180}};
  for (const Case& c : cases) {
    for (int level = 0; level <= 2; ++level) {
      platform::gfx::CapVectorWidth(level);
      DxSelectDrawTarget(target);
      DxSetBlendMode(0, 255);
      DxDrawImageAt(0, 0, background, 0);
      Surface before = FindImage(target)->AsSurface();
      std::vector<uint32_t> dst(before.pixels, before.pixels + before.stride * before.height);
      DxSetBlendMode(1, c.param);
      ASSERT_EQ(DxDrawImageThroughRule(1, 1, image, rule, c.border, c.range, 1), 0);
      Surface out = FindImage(target)->AsSurface();
      int wrong = 0;
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
          uint32_t was = dst[y * before.stride + x], want = was;
          int ix = x - 1, iy = y - 1;
          if (ix >= 0 && iy >= 0 && ix < kIw && iy < kIh) {
            uint32_t cov = ix < kRw && iy < kRh ? RuleModel(static_cast<int>(iy * kRw + ix) & 0xFF, c.border, c.range) : 0;
            int k = static_cast<int>(Div255(static_cast<uint32_t>(c.param) * cov));
            want = Model(WidthCase{1, k, 255, 255, 255, 1}, src.Row(iy)[ix], was);
          }
          if (out.Row(y)[x] != want && ++wrong <= 5) {
            ADD_FAILURE() << "border " << c.border << " range " << c.range << " level " << level << " pixel (" << x
                          << ", " << y << "): got " << std::hex << out.Row(y)[x] << " want " << want;
          }
        }
      }
    }
  }
  platform::gfx::CapVectorWidth(2);
}

}  // namespace
