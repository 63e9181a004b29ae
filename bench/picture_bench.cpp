// The picture layers on a 1280x720 back buffer: the update and the four layer draws of 200
// pictures of 128x128 (20 turned and zoomed, 20 additive), beside the same renderer calls made
// straight on the platform from a list prepared before timing; and 10000 pictures that are off
// screen or transparent, updated and culled; the same 200 with a tenth under effects; and one
// full-screen picture under tone, flash, pulse, colour cycle, shake and zoom pulse beside the
// plain alpha blit of the same image. Allocations per frame are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "platform/back_buffer.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_range.h"
#include "tools/writers/media_writer.h"
#include "bench/allocation_counter.h"
#include "bench/shell_hooks.h"

namespace {

constexpr int kW = 1280, kH = 720;

// A game folder with the one picture file, below the system's temporary folder.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::GraphicsStart(kW, kH);
  gScreenFacts.width = kW;
  gScreenFacts.height = kH;
  gScreenFacts.drawScale = 1;
  gScreenFacts.frameDivisor = 1;
  gBasicData.values.resize(16);
  gBasicData.values[15] = 320;
  std::string root = "/tmp/grux_picture_bench_" + std::to_string(static_cast<long>(::getpid())) + "/";
  platform::CreateDirectories(root);
  RgbaImage image(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      image.At(x, y) = ((x + y) % 7 == 0 ? 0u : (x * 5 + y) % 3 == 0 ? 0x80000000u : 0xFF000000u) |
                       static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | 90);
  std::vector<uint8_t> png = EncodePng(image);
  platform::WriteFileAtomic(root + "p.png", png.data(), png.size());
  gStartup.dataRoot = root;
}

void ShowTwoHundred() {
  gPictureList.Clear(true);
  for (int i = 0; i < 200; ++i) {
    PictureShowArgs a;
    a.fileName = "p.png";
    a.x = (i * 131) % (kW - 128);
    a.y = (i * 71) % (kH - 128);
    a.opacity = 255;
    a.blendFlags = i % 10 == 1 ? 2 : 1;
    if (i % 10 == 0) {
      a.zoomX = a.zoomY = 130;
      a.angle = 170 + i * 6;
      a.anchor = 1;
      a.x += 64;
      a.y += 64;
    }
    ShowPictureRange(i, i, a, false);
  }
  // Let the shows' timers run out.
  for (int k = 0; k < 3; ++k) UpdateAllPictures();
}

// Timed frames: the update and the layers from `firstLayer` to 1, with the allocations per frame.
void TimeFrames(benchmark::State& state, int firstLayer) {
  long long frames = 0, before = gAllocations.load();
  for (auto _ : state) {
    UpdateAllPictures();
    for (int layer = firstLayer; layer <= 1; ++layer) DrawPictureLayer(layer);
    ++frames;
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - before) / std::max(1LL, frames);
}

void PictureLayers(benchmark::State& state) {
  Setup();
  ShowTwoHundred();
  TimeFrames(state, -2);
}

// The same renderer calls the picture drawing makes, listed before timing.
struct Call {
  int blend;
  bool turned;
  int x1, y1, x2, y2;
  float cx, cy, scale, angle;
};

void PictureLayersPlatform(benchmark::State& state) {
  Setup();
  ShowTwoHundred();
  std::vector<Call> calls;
  for (const PictureRecord& p : gPictureList.records) {
    Call c{};
    c.blend = p.blendMode == 2 ? 2 : 1;
    c.turned = p.angle % 3600 != 0;
    PicturePlacement place = const_cast<PictureRecord&>(p).Place();
    c.x1 = static_cast<int>(place.x1), c.y1 = static_cast<int>(place.y1);
    c.x2 = static_cast<int>(place.x2), c.y2 = static_cast<int>(place.y2);
    c.cx = static_cast<float>(place.centreX), c.cy = static_cast<float>(place.centreY);
    c.scale = static_cast<float>(place.zoomX / 100), c.angle = static_cast<float>(place.angle);
    calls.push_back(c);
  }
  int image = gPictureList.records.front().pieces.front();
  for (auto _ : state) {
    for (const Call& c : calls) {
      DxSetBlendMode(c.blend, 255);
      DxSetBrightness(255, 255, 255);
      if (c.turned) DxDrawImageRotatedFast(c.cx, c.cy, 64.f, 64.f, c.scale, c.scale, c.angle, image, 1);
      else DxDrawImageStretched(c.x1, c.y1, c.x2, c.y2, image, 1);
      DxSetBlendMode(0, 255);
      DxSetBrightness(255, 255, 255);
    }
    benchmark::ClobberMemory();
  }
}

void HiddenTenThousand(benchmark::State& state) {
  Setup();
  gPictureList.Clear(true);
  PictureShowArgs a;
  a.fileName = "p.png";
  a.opacity = 255;
  for (int i = 0; i < 10000; i += 2) {
    a.x = -500 - i;  // off screen
    ShowPictureRange(i, i, a, false);
  }
  a.opacity = 0;
  a.x = 100;
  for (int i = 1; i < 10000; i += 2) ShowPictureRange(i, i, a, false);
  for (int k = 0; k < 3; ++k) UpdateAllPictures();
  long long frames = 0, before = gAllocations.load();
  for (auto _ : state) {
    UpdateAllPictures();
    for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - before) / std::max(1LL, frames);
  gPictureList.Clear(true);
}

// Every colour and motion effect at once, lasting through the run: tone, flash, pulse, colour
// cycle, shake (endless) and zoom pulse.
void StartEffects(int number) {
  const PictureEffectArgs effects[] = {{1, 40, -30, 20, 1}, {0, 60, 60, 60, 1 << 30}, {17, -40, 20, 40, 1 << 30},
                                       {5, 30, 0, -30, 90}, {3, 6, 4, 100000, 3},      {7, 10, 10, 5, 20}};
  for (const PictureEffectArgs& e : effects) ApplyPictureRangeEffect(number, number, e);
}

void PictureLayersWithEffects(benchmark::State& state) {
  Setup();
  ShowTwoHundred();
  for (int i = 5; i < 200; i += 10) StartEffects(i);
  for (int k = 0; k < 3; ++k) UpdateAllPictures();
  TimeFrames(state, -2);
}

// A 1280 x 720 picture of the image scaled up, so both timings blit the same pixels.
void ShowFullScreen(bool effects) {
  gPictureList.Clear(true);
  PictureShowArgs a;
  a.fileName = "p.png";
  a.opacity = 255;
  a.blendFlags = 1;
  a.zoomX = kW * 100 / 128;
  a.zoomY = kH * 100 / 128;
  ShowPictureRange(0, 0, a, false);
  if (effects) StartEffects(0);
  for (int k = 0; k < 3; ++k) UpdateAllPictures();
}

void FullScreenPicture(benchmark::State& state) {
  Setup();
  const bool effects = state.range(0) != 0;
  ShowFullScreen(effects);
  TimeFrames(state, 0);
  gPictureList.Clear(true);
}

// The plain alpha blit of the same image over the same box.
void FullScreenAlphaBlit(benchmark::State& state) {
  Setup();
  ShowFullScreen(false);
  int image = gPictureList.records.front().pieces.front();
  for (auto _ : state) {
    DxSetBlendMode(1, 255);
    DxDrawImageStretched(0, 0, kW, kH, image, 1);
    DxSetBlendMode(0, 255);
    benchmark::ClobberMemory();
  }
  gPictureList.Clear(true);
}

}  // namespace

BENCHMARK(FullScreenAlphaBlit)->Name("FullScreen_PlainAlphaBlit")->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenPicture)->Arg(0)->Name("FullScreen_Picture")->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenPicture)->Arg(1)->Name("FullScreen_PictureUnderEffects")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureLayersWithEffects)->Name("Pictures200_TenthUnderEffects")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureLayers)->Name("Pictures200_Layers")->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureLayersPlatform)->Name("Pictures200_SameCallsOnThePlatform")->Unit(benchmark::kMicrosecond);
BENCHMARK(HiddenTenThousand)->Name("Pictures10000_OffScreenOrTransparent")->Unit(benchmark::kMicrosecond);
