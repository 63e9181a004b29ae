// The filter kernels pictures and the screen share take faster roads than the exact sums: on the
// benchmark's images no channel may differ by more than 2 levels from the exact output, which the
// kernels give with the vector width capped to SSE2.
#include <algorithm>
#include <cstdlib>

#include "platform/graphics_internal.h"
#include "tests/picture/picture_test_support.h"

namespace {

constexpr int kW = 1280, kH = 720;

uint32_t Noise(int x, int y) { return 0xFF000000u | ((static_cast<uint32_t>(x * 31 + y * 17) * 2654435761u) >> 8); }
uint32_t Distinct(int x, int y) {
  uint32_t i = static_cast<uint32_t>(y * kW + x);
  return 0xFF000000u | ((i * 2654435761u) >> 8);
}
// Noise with every third pixel half transparent, for the paths that keep alpha.
uint32_t Translucent(int x, int y) { return (x + y) % 3 == 0 ? (Noise(x, y) & 0xFFFFFFu) | 0x80000000u : Noise(x, y); }

class FilterKernelTest : public PictureFolderTest {
 protected:
  void TearDown() override {
    platform::gfx::CapVectorWidth(2);
    PictureFolderTest::TearDown();
  }
  static int Make(uint32_t (*pixel)(int, int)) {
    RgbaImage image(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) image.At(x, y) = pixel(x, y);
    std::vector<uint8_t> png = EncodePng(image);
    return DxImageFromMemory(png.data(), static_cast<int64_t>(png.size()));
  }
  // The largest channel difference between the exact and the fast output of one filter.
  static int LargestDifference(uint32_t (*pixel)(int, int), int filter, int p1, int p2, int p3 = 0, int p4 = 0) {
    int exact = Make(pixel), fast = Make(pixel);
    platform::gfx::CapVectorWidth(0);
    DxApplyImageFilter(exact, filter, p1, p2, p3, p4);
    platform::gfx::CapVectorWidth(2);
    DxApplyImageFilter(fast, filter, p1, p2, p3, p4);
    platform::gfx::Surface a = platform::gfx::FindImage(exact)->AsSurface();
    platform::gfx::Surface b = platform::gfx::FindImage(fast)->AsSurface();
    int largest = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint32_t p = a.Row(y)[x], q = b.Row(y)[x];
        for (int shift = 0; shift < 32; shift += 8)
          largest = std::max(largest, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
      }
    DxDeleteImage(exact);
    DxDeleteImage(fast);
    return largest;
  }
};

TEST_F(FilterKernelTest, FastRoadsStayWithinTwoLevels) {
  struct Case {
    const char* what;
    uint32_t (*pixel)(int, int);
    int filter, p1, p2, p3, p4;
  };
  const Case cases[] = {
      {"hue shift on noise", Noise, kDxFilterHsb, 0, 40, 20, 10},
      {"hue shift on distinct colours", Distinct, kDxFilterHsb, 0, -150, -60, -40},
      {"hue set", Noise, kDxFilterHsb, 1, 200, 100, 0},
      {"hue shift with alpha", Translucent, kDxFilterHsb, 0, 90, 0, 30},
      {"blur width 16", Noise, kDxFilterGauss, 16, 1100, 0, 0},
      {"blur width 8", Noise, kDxFilterGauss, 8, 560, 0, 0},
      {"blur width 32 on distinct colours", Distinct, kDxFilterGauss, 32, 3360, 0, 0},
      {"blur with alpha", Translucent, kDxFilterGauss, 16, 720, 0, 0},
  };
  for (const Case& c : cases) EXPECT_LE(LargestDifference(c.pixel, c.filter, c.p1, c.p2, c.p3, c.p4), 2) << c.what;
}

}  // namespace
