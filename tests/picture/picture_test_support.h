// Shared set-up of the picture tests: a back buffer, a data folder of generated images, and
// pixel reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/media_writer.h"

struct PixelRgb {
  int r, g, b;
  bool operator==(const PixelRgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PixelRgb& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

class PictureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    savedDataRoot_ = gDataRoot;
    gDataRoot = folder_.path() + "/Data/";
    std::filesystem::create_directories(gDataRoot);
    ASSERT_TRUE(platform::GraphicsStart(kWidth, kHeight));
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxSetSamplingMode(0);
  }
  void TearDown() override {
    DxDeleteAllImages();
    platform::GraphicsShutdown();
    gDataRoot = savedDataRoot_;
  }

  // Writes `bytes` as `name` below the data folder (or anywhere below the test folder with `root`).
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes, bool root = false) {
    std::filesystem::path path = (root ? folder_.path() + "/" : gDataRoot) + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A PNG whose pixel (x, y) is opaque with red x, green y and blue `blue`, so every cell differs.
  void WriteGradientPng(const std::string& name, int w, int h, int blue = 0) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image.At(x, y) = 0xFF000000u | static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | (blue & 0xFF));
    WriteFile(name, EncodePng(image));
  }
  void WriteSolidPng(const std::string& name, int w, int h, uint32_t argb) {
    WriteFile(name, EncodePng(RgbaImage(w, h, argb)));
  }

  static PixelRgb Pixel(int x, int y) {
    platform::SurfaceView s = platform::BackBuffer();
    uint32_t c = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(x)];
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
  }
  static void ClearScreen() {
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxClearDrawTarget();
  }
  // Size of an image handle, {-1, -1} for a dead one.
  static std::pair<int, int> SizeOf(int image) {
    int w = -1, h = -1;
    if (DxGetImageSize(image, &w, &h) != 0) return {-1, -1};
    return {w, h};
  }

  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  testsupport::TempFolder folder_{"grux_picture"};
  std::string savedDataRoot_;
};
