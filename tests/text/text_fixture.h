// A back buffer, a data folder of generated files and the basic data, fonts and colours a text
// needs; each test starts from the same state.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"
#include "present/text/text_resources.h"
#include "tests/support/temp_folder.h"
#include "tests/text/text_test_support.h"
#include "tools/writers/media_writer.h"
#include "tests/support/scene_records.h"

// Compared field by field; the stream operator below lets failed checks print the triple.
struct Rgb3 {
  int r, g, b;
  bool operator==(const Rgb3&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb3& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Each test gets a fresh temporary data folder, a 320 x 240 back buffer at draw scale 1 and reset
// global state. The data root and screen facts are saved in SetUp and restored in TearDown, so
// later tests see the values found before.
class TextFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    // An empty path would make the data root "/Data/", so the test stops here.
    ASSERT_FALSE(folder_.path().empty());
    // Saved before anything is changed, so TearDown puts back exactly what was found.
    saved_ = {gStartup.dataRoot, gScreenFacts.drawScale, gScreenFacts.width, gScreenFacts.height, gScreenFacts.tileSize, gScreenFacts.frameDivisor};
    gStartup.dataRoot = folder_.path() + "/Data/";
    std::filesystem::create_directories(gStartup.dataRoot + "BasicData");
    gScreenFacts.drawScale = 1;
    gScreenFacts.width = kWidth;
    gScreenFacts.height = kHeight;
    gScreenFacts.tileSize = 16;
    gScreenFacts.frameDivisor = 1;
    ASSERT_TRUE(platform::GraphicsStart(kWidth, kHeight));
    // Blend mode, brightness and sampling are reset so every test draws with the same state.
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxSetSamplingMode(0);
    gBasicData.SetDefaults();
    gBasicData.settings[0] = 32;
    // No extra character spacing and a line spacing of 6 at 32, so a 24-size line puts the next
    // line's top at 30, as the layout tests expect.
    gBasicData.settings[10] = 0;
    gBasicData.settings[11] = 6;
    gBasicData.settings[14] = 1;  // plain glyphs: exact colours
    gSystemState = SystemState();
    // The interpreter, scene records, hand-over and database are reset with the system state so
    // nothing from an earlier test carries over.
    ResetMainInterpreter();
    gSystemState.textFontSize = 24;
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gSystemDatabase = Database();
    // Three entries; the tests rely on 1 being red and on any higher index reading as black.
    SetColours({{255, 255, 255}, {255, 0, 0}, {0, 255, 0}});
    gTextResources.iconHandles.clear();
    gTextResources.SelectDefaultFont();
  }
  void TearDown() override {
    gTextResources.ClearFontCache();
    gTextResources.iconHandles.clear();
    ReleaseAllGraphics();  // the cache's handles die with the images: the next test loads afresh
    // Images are deleted after the cache has released them and before graphics shut down.
    DxDeleteAllImages();
    platform::GraphicsShutdown();
    gSystemDatabase = Database();
    gBasicData.SetDefaults();
    gStartup.dataRoot = saved_.dataRoot;
    gScreenFacts.drawScale = saved_.drawScale;
    gScreenFacts.width = saved_.width;
    gScreenFacts.height = saved_.height;
    gScreenFacts.tileSize = saved_.tile;
    gScreenFacts.frameDivisor = saved_.divisor;
  }

  // The name is relative to the data root; parent folders are created and an existing file is
  // truncated.
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = gStartup.dataRoot + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void WriteSolidPng(const std::string& name, int w, int h, uint32_t argb) {
    WriteFile(name, EncodePng(RgbaImage(w, h, argb)));
  }
  // Splits one back-buffer pixel into red, green and blue. x and y are not checked, so callers
  // must keep them inside 320 x 240.
  static Rgb3 Pixel(int x, int y) {
    platform::SurfaceView s = platform::BackBuffer();
    uint32_t c = s.pixels[y * s.stride + x];
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
  }
  static void Clear() {
    DxSetBlendMode(0, 255);
    // Fills the whole buffer with black, so InkBox afterwards finds only what was drawn since.
    DxDrawRectangle(0, 0, kWidth, kHeight, DxColorValue(0, 0, 0), 1);
  }
  // Pixels of exactly this colour inside the rectangle.
  static int CountColour(int x1, int y1, int x2, int y2, Rgb3 colour) {
    int n = 0;
    // The rectangle is clipped to the buffer, so parts outside it count nothing.
    for (int y = std::max(0, y1); y < std::min(kHeight, y2); ++y)
      for (int x = std::max(0, x1); x < std::min(kWidth, x2); ++x) n += Pixel(x, y) == colour;
    return n;
  }
  // The bounding box of the pixels that are not black, as x1, y1, x2, y2 (x2, y2 excluded);
  // all -1 when there are none.
  static std::array<int, 4> InkBox(int x1 = 0, int y1 = 0, int x2 = kWidth, int y2 = kHeight) {
    std::array<int, 4> box{-1, -1, -1, -1};
    // Rows run top to bottom, so the first inked row sets the top and the last sets the bottom,
    // while the left edge keeps the smallest x seen; the bounds are not clipped.
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) {
        if (Pixel(x, y) == Rgb3{0, 0, 0}) continue;
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0) box[1] = y;
        box[2] = std::max(box[2], x + 1);
        box[3] = y + 1;
      }
    return box;
  }

 private:
  // The values TearDown restores.
  struct Saved {
    std::string dataRoot;
    int drawScale, width, height, tile, divisor;
  } saved_;
  // Created with the fixture; its path is the base of the data root.
  testsupport::TempFolder folder_{"grux_text"};
};
