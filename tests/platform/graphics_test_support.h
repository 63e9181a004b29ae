// Helpers of the renderer's pixel tests: a back buffer per test, images built in memory as TGA
// files (tests/support/tga_image.h), and pixel reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "tests/support/tga_image.h"

struct Rgba {
  int r, g, b, a;
};

inline int SolidImage(int w, int h, uint32_t argb) {
  return ImageOf(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb));
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::GraphicsStart(64, 64));
    DefaultDrawState();
  }
  void TearDown() override {
    DxDeleteAllImages();
    DxDeleteMaskLayer();
    DxDeleteAllMasks();
    // The draw state outlives the shutdown: later tests of the program expect the defaults.
    DefaultDrawState();
    platform::GraphicsShutdown();
  }
  static void DefaultDrawState() {
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxSetSamplingMode(0);
    DxEnableMaskLayer(0);
  }
  static Rgba Pixel(int x, int y) {
    platform::SurfaceView s = platform::BackBuffer();
    uint32_t c = s.pixels[y * s.stride + x];
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF), 255};
  }
  static void Background(int r, int g, int b) {
    int mode, param;
    DxGetBlendMode(&mode, &param);
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxDrawRectangle(0, 0, 64, 64, DxColorValue(r, g, b), 1);
    DxSetBlendMode(mode, param);
  }
};

#define EXPECT_RGB_NEAR(px, R, G, B, tol)              \
  do {                                                 \
    Rgba p_ = (px);                                    \
    EXPECT_NEAR(p_.r, (R), (tol)) << "red";            \
    EXPECT_NEAR(p_.g, (G), (tol)) << "green";          \
    EXPECT_NEAR(p_.b, (B), (tol)) << "blue";           \
  } while (0)
