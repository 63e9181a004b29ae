// Shared set-up of the map drawing tests: a back buffer, a data folder of generated tile images
// whose every piece has its own colour, and a map of any size.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "map/game_map.h"
#include "map/tile_map_renderer.h"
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
#include "tests/support/demo_colours.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/media_writer.h"
#include "tests/support/scene_records.h"

namespace mapdraw {

using testsupport::Rgb;

// Base chip c is (c, 100, 200); autotile piece k (zero-based, row-major over half tiles) of the
// autotile image with tag t is (4k, t, 150).
inline Rgb ChipColour(int chip) { return {chip, 100, 200}; }
inline Rgb PieceColour(int piece, int tag) { return {4 * piece, tag, 150}; }

class MapDrawTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kTile = 32;

  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    savedDataRoot_ = gStartup.dataRoot;
    gStartup.dataRoot = folder_.path() + "/Data/";
    std::filesystem::create_directories(gStartup.dataRoot);
    ASSERT_TRUE(platform::GraphicsStart(kWidth, kHeight));
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    gScreenFacts.tileSize = kTile;
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.width = kWidth;
    gScreenFacts.height = kHeight;
    gScreenFacts.drawScale = 1;
    gBasicData.SetDefaults();
    gSystemState = SystemState();
    ResetMainInterpreter();
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gGameMap = GameMap();
    gVisibleTileRange = VisibleTileRange();
    gCurrentTileMapRenderer = nullptr;
  }
  void TearDown() override {
    ReleaseAllGraphics();
    DxDeleteAllImages();
    platform::GraphicsShutdown();
    gStartup.dataRoot = savedDataRoot_;
    gGameMap = GameMap();
    gSystemState = SystemState();
    ResetMainInterpreter();
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gVisibleTileRange = VisibleTileRange();
    gCurrentTileMapRenderer = nullptr;
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = gStartup.dataRoot + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static uint32_t Argb(Rgb c, int alpha = 255) {
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(c.r & 0xFF) << 16 |
           static_cast<uint32_t>(c.g & 0xFF) << 8 | static_cast<uint32_t>(c.b & 0xFF);
  }
  // A base tile set `tilesWide` x `tilesHigh` chips, chip c filled with ChipColour(c).
  void WriteBase(const std::string& name, int tilesWide = 8, int tilesHigh = 4) {
    RgbaImage image(tilesWide * kTile, tilesHigh * kTile);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) image.At(x, y) = Argb(ChipColour((y / kTile) * tilesWide + x / kTile));
    WriteFile(name, EncodePng(image));
  }
  // An autotile image `frames` tiles wide and 5 high, every half-tile piece its own colour.
  void WriteAutotile(const std::string& name, int frames, int tag, int tilesHigh = 5) {
    const int half = kTile / 2;
    RgbaImage image(frames * kTile, tilesHigh * kTile);
    const int across = image.width / half;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) image.At(x, y) = Argb(PieceColour((y / half) * across + x / half, tag));
    WriteFile(name, EncodePng(image));
  }

  // A w x h map, every layer empty (autotile 1), the tile set's images as named.
  static void MakeMap(int w, int h, const std::string& base, const std::vector<std::string>& autotiles = {},
                      bool loopX = false, bool loopY = false) {
    GameMap& m = gGameMap;
    m = GameMap();
    m.mapId = 1;
    m.mapData.header.width = w;
    m.mapData.header.height = h;
    m.mapData.ResetTiles();
    for (int layer = 0; layer < 3; ++layer)
      for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) m.mapData.SetTile(layer, x, y, kEmptyTileId);
    m.tileImageNames.assign(32, "");
    m.tileImageNames[0] = base;
    for (size_t i = 0; i < autotiles.size() && i < 31; ++i) m.tileImageNames[i + 1] = autotiles[i];
    m.tileFlags.assign(32 + 64, 0);
    m.loopX = loopX;
    m.loopY = loopY;
  }

  static Rgb Pixel(int x, int y) {
    platform::SurfaceView s = platform::BackBuffer();
    uint32_t c = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(x)];
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
  }
  // One frame of the three passes as the map view makes them, pass 1 for map rows -2 .. 11.
  static void DrawFrame(TileMapRenderer& r) {
    gVisibleTileRange.firstColumn = -99999;
    r.DrawLayers(0, -1);
    for (int row = -2; row < 12; ++row) r.DrawLayers(1, row);
    r.DrawLayers(2, -1);
  }
  static bool ScreenIsBlack() {
    for (int y = 0; y < kHeight; y += 4)
      for (int x = 0; x < kWidth; x += 4)
        if (!(Pixel(x, y) == Rgb{0, 0, 0})) return false;
    return true;
  }
  static void ClearScreen() {
    DxSetBlendMode(0, 255);
    DxSetBrightness(255, 255, 255);
    DxClearDrawTarget();
  }

  testsupport::TempFolder folder_{"grux_mapdraw"};
  std::string savedDataRoot_;
};

}  // namespace mapdraw
