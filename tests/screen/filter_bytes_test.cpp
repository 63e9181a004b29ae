// The platform's screen filters keep their bytes: fingerprints of the blur and the
// hue-saturation-brightness filter over images with and without alpha, recorded from the
// straightforward implementation, so that a faster one must give the very same pixels.
#include <gtest/gtest.h>

#include <cstdint>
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
      ASSERT_EQ(DxApplyImageFilter(image, c.filter, c.p1, c.p2, c.p3, c.p4), 0);
      EXPECT_EQ(Fingerprint(image), alpha ? c.withAlpha : c.opaque)
          << "filter " << c.filter << " (" << c.p1 << ", " << c.p2 << ", " << c.p3 << ", " << c.p4 << ")"
          << (alpha ? " with alpha" : " opaque");
      DxDeleteImage(image);
    }
  }
}

}  // namespace
