// The screen effects at 1280 x 720 through the game's own operations, beside the plain alpha
// blit of a full-screen image in the same run, so the figures read as ratios: the rule wipe of
// a transition, the tone and flash layers, the hue-saturation-brightness filter and the gaussian
// blur of the screen filter. Run on one core (taskset -c 0). GRUX_BENCH_VECTOR_WIDTH=0 (SSE2) or
// 1 (AVX2) caps the compositor's vector width and the filters' (0: their exact roads).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/startup_facts.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "bench/shell_hooks.h"
#include "tests/support/tga_image.h"

namespace {

constexpr int kW = 1280, kH = 720;

int ImageFrom(int w, int h, uint32_t (*pixel)(int x, int y)) {
  std::vector<uint32_t> argb;
  argb.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) argb.push_back(pixel(x, y));
  return ImageOf(w, h, argb);
}

uint32_t Noise(int x, int y) { return 0xFF000000u | ((static_cast<uint32_t>(x * 31 + y * 17) * 2654435761u) >> 8); }
// Every pixel a colour of its own: the worst case for a filter that reuses results by colour.
uint32_t Distinct(int x, int y) {
  uint32_t i = static_cast<uint32_t>(y * kW + x);
  return 0xFF000000u | ((i * 2654435761u) >> 8);  // odd multiplier: no two pixels alike
}
uint32_t Diagonal(int x, int y) {
  uint32_t g = static_cast<uint32_t>((x * 255 / (kW - 1) + y * 255 / (kH - 1)) / 2);
  return 0xFF000000u | g << 16 | g << 8 | g;
}

struct Scene {
  int picture = -1;
  int distinct = -1;
  int rule = -1;
};

Scene& S() {
  static Scene* scene = nullptr;
  if (scene) return *scene;
  scene = new Scene();
  platform::GraphicsStart(kW, kH);
  if (const char* width = std::getenv("GRUX_BENCH_VECTOR_WIDTH")) platform::gfx::CapVectorWidth(std::atoi(width));
  gScreenFacts.width = kW;
  gScreenFacts.height = kH;
  gScreenFacts.drawScale = 1;
  scene->picture = ImageFrom(kW, kH, Noise);
  scene->distinct = ImageFrom(kW, kH, Distinct);
  scene->rule = ImageFrom(kW, kH, Diagonal);
  gScreen.CreateCaptureGraphs();
  DxSelectDrawTarget(-2);
  DxDrawImageAt(0, 0, scene->picture, 0);
  DxCaptureScreenRect(0, 0, kW, kH, gScreen.captureImage);
  return *scene;
}

void Plain() {
  DxSetBlendMode(kDxBlendNone, 255);
  DxSetBrightness(255, 255, 255);
}

// The reference: a full-screen image blended at half opacity.
void PlainBlit(benchmark::State& state) {
  Scene& s = S();
  for (auto _ : state) {
    DxSetBlendMode(kDxBlendAlpha, 128);
    DxDrawImageAt(0, 0, s.picture, 0);
    benchmark::ClobberMemory();
  }
  Plain();
}

// A running wipe half way through, drawn by the transition step.
void RuleWipe(benchmark::State& state) {
  Scene& s = S();
  gScreen.transitionActive = true;
  gScreen.runningTransitionKind = 0;
  gScreen.runningRuleImage = s.rule;
  gScreen.transitionRuleImage = s.rule;
  gScreen.runningDuration = 20;
  gScreen.transitionRemaining = 10;
  for (auto _ : state) {
    gScreen.DrawTransition();
    benchmark::ClobberMemory();
  }
  Plain();
}

// The brightening tone layer and a flash, as the frame draws them.
void ToneAndFlash(benchmark::State& state) {
  S();
  SystemState& st = gSystemState;
  st.toneCurrent[0] = 60;
  st.toneCurrent[1] = 20;
  st.toneCurrent[2] = 0;
  st.flashColour[0] = st.flashColour[1] = st.flashColour[2] = 255;
  st.flashRemaining = 10;
  st.flashDuration = 20;
  for (auto _ : state) {
    st.ApplyScreenTone(true, false, nullptr);
    st.ApplyScreenTone(false, true, nullptr);
    st.DrawScreenFlash();
    benchmark::ClobberMemory();
  }
  Plain();
}

// Filter A of the screen filter on the whole frame: `kind` and its value, over the noise picture
// (about 50,000 colours, as many as a tiled map screen) or over a frame of all distinct colours.
template <int kKind, int kValue, bool kDistinct = false>
void Filter(benchmark::State& state) {
  Scene& s = S();
  SystemState& st = gSystemState;
  st.SetScreenFilter(-1);
  st.SetScreenFilter(kKind, kValue, kKind == 3 ? 0 : 20, kKind == 3 ? 0 : 10, 0);
  st.ApplyScreenFilter(0);
  for (auto _ : state) {
    // Each run filters the frame as drawn, not the result of the run before.
    state.PauseTiming();
    DxSetBlendMode(kDxBlendNone, 255);
    DxDrawImageAt(0, 0, kDistinct ? s.distinct : s.picture, 0);
    state.ResumeTiming();
    st.ApplyScreenFilter(1);
    benchmark::ClobberMemory();
  }
  DxSelectDrawTarget(-2);
  st.SetScreenFilter(-1);
}

}  // namespace

BENCHMARK(PlainBlit)->Name("FullScreenAlphaBlit")->Unit(benchmark::kMicrosecond);
BENCHMARK(RuleWipe)->Name("RuleWipe")->Unit(benchmark::kMicrosecond);
BENCHMARK(ToneAndFlash)->Name("ToneAndFlashLayers")->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter<2, 40>)->Name("HueSaturationBrightness")->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter<2, 40, true>)->Name("HueSaturationBrightness_AllColoursDistinct")->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter<3, 10>)->Name("GaussianWidth16")->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter<3, 5>)->Name("GaussianWidth8")->Unit(benchmark::kMicrosecond);
