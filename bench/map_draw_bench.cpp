// The map view of a 1280x720 screen (scale 1, 32-pixel tiles, zoom-range mode on): three full
// tile layers (layer 1 all three-frame autotiles, four quarters a cell; layer 2 partly with the
// characters and partly on top), 200 walking events with sheets, the player and five followers,
// panorama and fog; at zoom 100 and 150, and in the image-list mode. Beside it, the same kinds
// and counts of renderer calls made straight on the platform from a list prepared before timing.
// Allocations per frame are counted. Run on one core (taskset -c 0); GRUX_BENCH_VECTOR_WIDTH=0
// (SSE2) or 1 (AVX2) caps the vector width.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "app/game_scene.h"
#include "data/basic_data.h"
#include "map/game_map.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "tools/writers/media_writer.h"
#include "bench/allocation_counter.h"
#include "bench/shell_hooks.h"

namespace {

constexpr int kW = 1280, kH = 720, kTile = 32, kMap = 100;

void Write(const std::string& path, const RgbaImage& image) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::vector<uint8_t> png = EncodePng(image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}
RgbaImage Pattern(int w, int h, uint32_t seed, bool holes) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^ seed;
      uint32_t alpha = holes && ((x / 4 + y / 4) % 3 == 0) ? 0u : 0xFFu;
      image.At(x, y) = alpha << 24 | (v & 0xFFFFFF);
    }
  return image;
}

MapView* gView = nullptr;

void Setup() {
  if (gView) return;
  std::string root = (std::filesystem::temp_directory_path() / "grux_map_draw_bench").string() + "/";
  gStartup.dataRoot = root + "Data/";
  Write(gStartup.dataRoot + "MapChip/base.png", Pattern(8 * kTile, 16 * kTile, 1, true));
  for (int n = 2; n <= 4; ++n) Write(gStartup.dataRoot + "MapChip/auto" + std::to_string(n) + ".png", Pattern(3 * kTile, 5 * kTile, n, true));
  Write(gStartup.dataRoot + "MapChip/list_chip.png", Pattern(kTile, kTile, 21, true));
  Write(gStartup.dataRoot + "MapChip/list_water.png", Pattern(kTile, 3 * kTile, 22, true));
  Write(gStartup.dataRoot + "CharaChip/walker.png", Pattern(3 * 24, 4 * 32, 9, true));
  Write(gStartup.dataRoot + "Picture/pan.png", Pattern(kW, kH, 11, false));
  Write(gStartup.dataRoot + "Picture/fog.png", Pattern(kW, kH, 12, true));
  platform::GraphicsStart(kW, kH);
  if (const char* width = std::getenv("GRUX_BENCH_VECTOR_WIDTH")) platform::gfx::CapVectorWidth(std::atoi(width));
  gScreenFacts.width = kW;
  gScreenFacts.height = kH;
  gScreenFacts.drawScale = 1;
  gScreenFacts.tileSize = kTile;
  gScreenFacts.frameDivisor = 1;
  gBasicData.SetDefaults();
  GameMap& m = gGameMap;
  m.mapId = 1;
  m.mapData.header.width = kMap;
  m.mapData.header.height = kMap;
  m.mapData.ResetTiles();
  m.tileImageNames.assign(32, "");
  m.tileImageNames[0] = "MapChip/base.png";
  for (int n = 2; n <= 4; ++n) m.tileImageNames[static_cast<size_t>(n - 1)] = "MapChip/auto" + std::to_string(n) + ".png";
  m.tileFlags.assign(32 + 8 * 16, 0);
  for (int c = 40; c < 80; ++c) m.tileFlags[static_cast<size_t>(32 + c)] = c % 2 ? 0x100 : 0x10;
  for (int x = 0; x < kMap; ++x)
    for (int y = 0; y < kMap; ++y) {
      m.mapData.SetTile(0, x, y, (x + y) % 40);
      m.mapData.SetTile(1, x, y, (2 + (x + y) % 3) * 100000 + 1234 + (x % 2) * 1000);
      m.mapData.SetTile(2, x, y, (x * 7 + y) % 5 == 0 ? 40 + (x + y) % 40 : 100000);
    }
  m.events.resize(200);
  for (int i = 0; i < 200; ++i) {
    Game_Event& e = m.events[static_cast<size_t>(i)];
    e.id = i + 1;
    e.SetGraphic("CharaChip/walker.png");
    e.x = 2 * (i % 40);
    e.y = 2 * (i / 40 * 4 + 1);
    e.realX = e.TargetRealX();
    e.realY = e.TargetRealY();
    e.animateAlways = 1;
    e.pattern = static_cast<int16_t>(i % 3);
    e.direction = static_cast<int16_t>(2 + 2 * (i % 4));
    e.diagonalGraphics = 0;
  }
  gPlayer.SetGraphic("CharaChip/walker.png");
  gPlayer.diagonalGraphics = 0;
  gPlayer.x = 40;
  gPlayer.y = 22;
  gPlayer.realX = gPlayer.TargetRealX();
  gPlayer.realY = gPlayer.TargetRealY();
  gPlayer.followers.resize(5);
  for (int k = 0; k < 5; ++k) {
    Game_Character& f = gPlayer.followers[static_cast<size_t>(k)];
    f.SetGraphic("CharaChip/walker.png");
    f.diagonalGraphics = 0;
    f.x = 38 - 2 * k;
    f.y = 22;
    f.realX = f.TargetRealX();
    f.realY = f.TargetRealY();
  }
  gSystemState.drawOrderOption = 1;
  gSystemState.panoramaFileName = "Picture/pan.png";
  gScreen.panoramaChanged = true;
  gSystemState.fogFileName = "Picture/fog.png";
  gScreen.fogChanged = true;
  gSystemState.fogOpacity = 128;
  gView = new MapView();
  gView->Rebuild();
  DxSelectDrawTarget(-2);
}

// Three frames to settle, then one frame per iteration, counting the allocations.
void TimeFrames(benchmark::State& state) {
  for (int k = 0; k < 3; ++k) gView->Draw();
  long long frames = 0, before = gAllocations.load();
  for (auto _ : state) {
    ++gGameMap.frameCounter;
    gView->Draw();
    ++frames;
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - before) / std::max(1LL, frames);
}

void MapViewDraw(benchmark::State& state) {
  Setup();
  gGameMap.viewZoom = static_cast<int>(state.range(0));
  gGameMap.viewX = kW / 2;
  gGameMap.viewY = kH / 2;
  TimeFrames(state);
}
BENCHMARK(MapViewDraw)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// The same frame in the image-list mode: every chip the map uses and the three autotiles have a
// list entry (the autotiles three frames each), so each layer draws one image per cell.
void MapViewDrawImageList(benchmark::State& state) {
  Setup();
  TileImageList& list = gSystemState.tileImageList;
  list = TileImageList();
  auto set = [&](size_t k, const char* name, int frames) { list.Store(k, name, 0, 0, frames, 20); };
  for (size_t n = 2; n <= 4; ++n) set(n, "MapChip/list_water.png", 3);
  for (size_t c = 0; c < 80; ++c) set(c + 33, "MapChip/list_chip.png", 1);
  gSystemState.tileOption = 1;
  gView->tileMap.LoadTilesetImages();
  gGameMap.viewZoom = 100;
  gGameMap.viewX = kW / 2;
  gGameMap.viewY = kH / 2;
  TimeFrames(state);
  gSystemState.tileOption = 0;
  gView->tileMap.LoadTilesetImages();
}
BENCHMARK(MapViewDrawImageList)->Unit(benchmark::kMillisecond);

// The renderer calls of one unzoomed frame: per visible cell one base chip, four autotile quarters
// and a top chip on a fifth of the cells, the 206 figures, and the four pieces of panorama and fog.
struct Call {
  int kind;  // 0 piece at, 1 part of an image, 2 blend change
  int image, x, y, sx, sy, w, h, blend, param;
};

void PlatformBaseline(benchmark::State& state) {
  Setup();
  gGameMap.viewZoom = 100;
  std::vector<Call> calls;
  auto entry = [](const std::string& name) { return gGraphicsCache.HandlesOf(name); };
  const std::vector<int>* base = entry("MapChip/base.png");
  const std::vector<int>* autotile = entry("MapChip/auto2.png");
  const std::vector<int>* sheet = entry("CharaChip/walker.png");
  const std::vector<int>* pan = entry("Picture/pan.png");
  const std::vector<int>* fog = entry("Picture/fog.png");
  if (!base || !autotile || !sheet || !pan || !fog) {
    state.SkipWithError("images missing");
    return;
  }
  calls.push_back({2, 0, 0, 0, 0, 0, 0, 0, 0, 255});
  for (int k = 0; k < 4; ++k) calls.push_back({1, (*pan)[0], 0, 0, 0, 0, kW / 2, kH / 2, 0, 0});
  calls.push_back({2, 0, 0, 0, 0, 0, 0, 0, 0, 255});
  for (int y = -1; y < kH / kTile + 2; ++y)
    for (int x = -1; x < kW / kTile + 2; ++x) {
      calls.push_back({0, (*base)[1 + static_cast<size_t>((x + y + 40) % 40)], x * kTile, y * kTile, 0, 0, 0, 0, 0, 0});
      for (int q = 0; q < 4; ++q)
        calls.push_back({0, (*autotile)[static_cast<size_t>(1 + q * 7 % 60)], x * kTile + q % 2 * 16, y * kTile + q / 2 * 16, 0, 0, 0, 0, 0, 0});
      if ((x * 7 + y) % 5 == 0) calls.push_back({0, (*base)[41], x * kTile, y * kTile, 0, 0, 0, 0, 0, 0});
    }
  for (int i = 0; i < 206; ++i) {
    calls.push_back({2, 0, 0, 0, 0, 0, 0, 0, 0, 255});
    calls.push_back({0, (*sheet)[static_cast<size_t>(1 + i % 12)], (i % 40) * kTile + 4, (i / 40) * 4 * kTile, 0, 0, 0, 0, 0, 0});
  }
  calls.push_back({2, 0, 0, 0, 0, 0, 0, 0, 1, 128});
  for (int k = 0; k < 4; ++k) calls.push_back({1, (*fog)[0], k % 2 * kW / 2, k / 2 * kH / 2, 0, 0, kW / 2, kH / 2, 0, 0});
  for (auto _ : state) {
    for (const Call& c : calls) {
      if (c.kind == 0) DxDrawImageAt(c.x, c.y, c.image, 1);
      else if (c.kind == 1) DxDrawImagePart(c.x, c.y, c.sx, c.sy, c.w, c.h, c.image, c.blend);
      else DxSetBlendMode(c.blend, c.param);
    }
    benchmark::ClobberMemory();
  }
  state.counters["calls"] = static_cast<double>(calls.size());
}
BENCHMARK(PlatformBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
