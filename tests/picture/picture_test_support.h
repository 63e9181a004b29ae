// Shared set-up of the picture tests: a back buffer, a data folder of generated images, and
// pixel reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_range.h"
#include "state/system_state.h"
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
    savedDataRoot_ = gStartup.dataRoot;
    gStartup.dataRoot = folder_.path() + "/Data/";
    std::filesystem::create_directories(gStartup.dataRoot);
    ASSERT_TRUE(platform::GraphicsStart(kWidth, kHeight));
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxSetSamplingMode(0);
  }
  void TearDown() override {
    DxDeleteAllImages();
    platform::GraphicsShutdown();
    gStartup.dataRoot = savedDataRoot_;
  }

  // Writes `bytes` as `name` below the data folder (or anywhere below the test folder with `root`).
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes, bool root = false) {
    std::filesystem::path path = (root ? folder_.path() + "/" : gStartup.dataRoot) + name;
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

  // An image made in memory, filled with one straight-alpha colour.
  static int SolidImage(int w, int h, uint32_t argb) {
    std::vector<uint8_t> png = EncodePng(RgbaImage(w, h, argb));
    return DxImageFromMemory(png.data(), static_cast<int64_t>(png.size()));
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

// The picture globals set for one test: a 640 x 480 screen at scale 1 and 60 fps, data version
// 320, empty list and cache.
class PictureTest : public PictureFolderTest {
 protected:
  void SetUp() override {
    PictureFolderTest::SetUp();
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.drawScale = 1;
    gScreenFacts.width = kWidth;
    gScreenFacts.height = kHeight;
    gScreenFacts.tileSize = 32;
    gStartup.testPlay = false;
    SetDataVersion(320);
    gSystemState.toneCurrent[0] = gSystemState.toneCurrent[1] = gSystemState.toneCurrent[2] = 0;
    gSystemState.pictureOption = 0;
    ResetPictures();
  }
  void TearDown() override {
    ResetPictures();
    PictureFolderTest::TearDown();
  }
  static void ResetPictures() {
    gPictureList.Clear(true);
    gPictureList = PictureList();
    gPictureImageCache.ReleaseAll();
    gPictureImageCache.releaseCandidates.clear();
    gPictureImageCache.givenUpBy.clear();
    // A screenshot a test took would stand in for the next test's screen.
    gSystemState.Destroy();
    for (int* image : {&gSystemState.mapShotImage, &gSystemState.fullShotImage}) {
      if (*image != -1) DxDeleteImage(*image);
      *image = -1;
    }
    gSystemState.mapShotRequest = gSystemState.fullShotRequest = 0;
    gSystemState.mapShotTaken = gSystemState.fullShotTaken = 0;
  }
  static void SetDataVersion(int version) {
    if (gBasicData.values.size() < 16) gBasicData.values.resize(16);
    gBasicData.values[15] = static_cast<int16_t>(version);
  }
  // Shows `name` as picture `number` at once: opacity 255, no fade, top-left anchor.
  static PictureShowArgs ShowArgs(const std::string& name, int x = 0, int y = 0) {
    PictureShowArgs a;
    a.fileName = name;
    a.x = x;
    a.y = y;
    a.opacity = 255;
    return a;
  }
  static PictureRecord* Find(int number) {
    size_t at = FindPictureIndex(number);
    if (at >= gPictureList.records.size() || gPictureList.records[at].number != number) return nullptr;
    return &gPictureList.records[at];
  }
  static std::vector<int> Numbers() {
    std::vector<int> out;
    for (const PictureRecord& p : gPictureList.records) out.push_back(p.number);
    return out;
  }
};
