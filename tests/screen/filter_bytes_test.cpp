// The platform's screen filters keep their bytes: fingerprints of the blur and the
// hue-saturation-brightness filter over images with and without alpha, recorded from the
// straightforward implementation, which runs with the vector width capped to none. The vector
// roads approximate: no channel more than 2 levels from those bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"
#include "tests/platform/graphics_test_support.h"

namespace {

uint64_t Fingerprint(int image) {
  platform::gfx::Image* img = platform::gfx::FindImage(image);
  platform::gfx::Surface s = img->AsSurface();
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = s.Row(y)[x] | (s.hasAlpha ? 0 : 0xFF000000u);
      for (int k = 0; k < 4; ++k) h = (h ^ (c >> (8 * k) & 0xFF)) * 1099511628211ull;
    }
  return h;
}

// 97 x 61 with every alpha from transparent to opaque, or the same colours on a render target.
int Source(bool alpha) {
  std::vector<uint32_t> px;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) {
      uint32_t c = (static_cast<uint32_t>(x * 97 + y * 31) * 2654435761u) >> 8;
      uint32_t a = alpha ? static_cast<uint32_t>((x * 7 + y * 3) % 256) : 255u;
      if (x < 20 && y < 20) c = 0x204060;  // a flat area
      px.push_back(a << 24 | (c & 0xFFFFFF));
    }
  int image = ImageOf(97, 61, px);
  if (alpha) return image;
  int target = DxCreateRenderImage(97, 61, 0);
  DxSelectDrawTarget(target);
  DxSetBlendMode(kDxBlendNone, 255);
  DxDrawImageAt(0, 0, image, 0);
  DxSelectDrawTarget(-2);
  return target;
}

struct FilterCase {
  int filter, p1, p2, p3, p4;
  uint64_t withAlpha, opaque;
};

class FilterBytes : public ScreenTest {};

TEST_F(FilterBytes, BlurAndHueSaturationBrightnessKeepTheirPixels) {
  const FilterCase cases[] = {
      {kDxFilterGauss, 8, 1, 0, 0, 0xe4e37e21d65dce58ull, 0x2dcd7cfd11529000ull},
      {kDxFilterGauss, 8, 100, 0, 0, 0x9ffc7a59d0740404ull, 0xc212f501342a02aaull},
      {kDxFilterGauss, 8, 800, 0, 0, 0xae758706cfd684daull, 0xaf6982bc9ea29883ull},
      {kDxFilterGauss, 16, 1600, 0, 0, 0xbbb2c43dff542571ull, 0xabc75c1784923476ull},
      {kDxFilterGauss, 16, 2000, 0, 0, 0x5298613014202effull, 0x8b5ed49bc6310f51ull},
      {kDxFilterGauss, 32, 100000, 0, 0, 0x190943de51e3c9cbull, 0x4a996c52bc2ddbd0ull},
      {kDxFilterGauss, 300, 7, 0, 0, 0xe4e37e21d65dce58ull, 0x2dcd7cfd11529000ull},
      {kDxFilterGauss, 16, 50, 0, 0, 0x143b7250b5e8ebd5ull, 0xc22ad73713e206cfull},
      {kDxFilterHsb, 0, -160, 20, -10, 0x2d482615df2ac4b1ull, 0x2bbfa8d71df8484dull},
      {kDxFilterHsb, 1, 330, 0, 0, 0xe781721d3d9ecf9eull, 0x034f697e70c2c9fdull},
      {kDxFilterHsb, 0, 127, -255, 255, 0xe02fe233a6cbdd1bull, 0xe4152b9d2a890e5full},
      {kDxFilterHsb, 1, 2147483647, 300, -255, 0x51973257b7215ca3ull, 0x73963e1c2d8b3b3aull},
      {kDxFilterHsb, 0, -2147483647, 1 << 30, 40, 0x8d35b86b079b220cull, 0xbbe89147d8bfee26ull},
      {kDxFilterHsb, 0, 0, 0, 0, 0xe4e37e21d65dce58ull, 0x2dcd7cfd11529000ull},
      {kDxFilterHsb, 0, 359, 100, -100, 0xab371884130aebc1ull, 0x5de0145f0e5cf2d2ull},
      {kDxFilterHsb, 1, -720, -100, 100, 0xd23744fa4a03403full, 0x5222293f9ff1733full},
  };
  for (const FilterCase& c : cases) {
    for (bool alpha : {true, false}) {
      int image = Source(alpha);
      platform::gfx::CapVectorWidth(0);
      ASSERT_EQ(DxApplyImageFilter(image, c.filter, c.p1, c.p2, c.p3, c.p4), 0);
      platform::gfx::CapVectorWidth(2);
      EXPECT_EQ(Fingerprint(image), alpha ? c.withAlpha : c.opaque)
          << "filter " << c.filter << " (" << c.p1 << ", " << c.p2 << ", " << c.p3 << ", " << c.p4 << ")"
          << (alpha ? " with alpha" : " opaque");
      DxDeleteImage(image);
    }
  }
}

// The vector road of the hue-saturation-brightness filter against the scalar one (the vector
// width capped to none), within 2 levels, on many colours: random ones, every grey, the colours of a coarse lattice
// (where halves meet the rounding most often), with and without alpha, over settings that cover
// both hue modes, both hue wraps, no and full saturation, brightness both ways and the hue range
// the vector road leaves to the scalar one.
TEST_F(FilterBytes, HueSaturationBrightnessVectorRoadGivesTheScalarBytes) {
  constexpr int kW = 256, kH = 96;
  std::vector<uint32_t> colours;
  uint32_t seed = 12345;
  for (int i = 0; i < kW * kH; ++i) {
    seed = seed * 1664525u + 1013904223u;
    uint32_t c = seed >> 8;
    if (i < 256) c = static_cast<uint32_t>(i) * 0x010101u;                      // greys
    else if (i < 256 + 4096) {                                                  // lattice of 16 steps
      int j = i - 256;
      c = static_cast<uint32_t>((j & 15) * 17 << 16 | (j >> 4 & 15) * 17 << 8 | (j >> 8) * 17);
    }
    colours.push_back(0xFF000000u | c);
  }
  auto run = [&](bool alpha, int cap, const int* p) {
    std::vector<uint32_t> px = colours;
    if (alpha)
      for (size_t i = 0; i < px.size(); i += 7) px[i] = (px[i] & 0xFFFFFFu) | static_cast<uint32_t>(i % 255) << 24;
    int image = ImageOf(kW, kH, px);
    int target = image;
    if (!alpha) {
      target = DxCreateRenderImage(kW, kH, 0);
      DxSelectDrawTarget(target);
      DxSetBlendMode(kDxBlendNone, 255);
      DxDrawImageAt(0, 0, image, 0);
      DxSelectDrawTarget(-2);
    }
    platform::gfx::CapVectorWidth(cap);
    EXPECT_EQ(DxApplyImageFilter(target, kDxFilterHsb, p[0], p[1], p[2], p[3]), 0);
    platform::gfx::CapVectorWidth(2);
    platform::gfx::Surface s = platform::gfx::FindImage(target)->AsSurface();
    std::vector<uint32_t> out;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) out.push_back(s.Row(y)[x] | (s.hasAlpha ? 0 : 0xFF000000u));
    DxDeleteImage(image);
    if (target != image) DxDeleteImage(target);
    return out;
  };
  const int settings[][4] = {
      {0, 40, 20, 10},   {0, -160, 20, -10}, {0, 0, 0, 0},     {0, 60, 0, 0},      {0, 180, -255, 0},
      {0, 90, -128, 37}, {0, 359, 255, -255}, {0, -719, 100, 5}, {0, 719, 300, -77}, {0, 720, 20, 10},
      {1, 330, 0, 0},    {1, 0, -255, 128},   {1, 2147483647, 300, -255},            {0, 120, 1 << 20, 1},
  };
  for (const auto& p : settings)
    for (bool alpha : {false, true}) {
      std::vector<uint32_t> scalar = run(alpha, 0, p), vector = run(alpha, 2, p);
      size_t differ = 0, first = 0;
      for (size_t i = 0; i < scalar.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
          if (std::abs(static_cast<int>(scalar[i] >> shift & 0xFF) - static_cast<int>(vector[i] >> shift & 0xFF)) > 2 &&
              differ++ == 0)
            first = i;
      EXPECT_EQ(differ, 0u) << "(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")"
                            << (alpha ? " with alpha" : " opaque") << ": colour " << std::hex << colours[first]
                            << " gives " << vector[first] << ", not " << scalar[first];
    }
}

}  // namespace
