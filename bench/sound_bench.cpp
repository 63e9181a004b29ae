// One second of 48 kHz stereo from 31 decoded effects (22050 and 44100 Hz, mono and stereo, at
// varied playback rates) and a streamed Ogg Vorbis BGM, through the mixer (MixOneSecond), beside
// a plain scalar loop that resamples the same decoded voices (ScalarBaseline). The mixer's
// "allocs" counter counts the heap allocations made while mixing; it must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio_decoder.h"
#include "platform/audio_mixer.h"
#include "platform/dx_sound.h"
#include "tools/writers/sound_writer.h"

// Every heap allocation of the process passes here (C and C++ alike).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
// Counts calls from any thread, so a difference taken around the mixing loop also takes in
// allocations made meanwhile on other threads.
std::atomic<long> gAllocations{0};
}
// Forwards to glibc's own allocator entry, so the replacement does not call itself; realloc and
// calloc below work the same way.
extern "C" void* malloc(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace {

// The mixer's output rate; one second of output is this many frames, and each voice's playback
// step is divided by it.
constexpr int kOutRate = 48000;

struct Effect {
  int rate, channels;
  double tone;
  int playRate;
};

// Even indices get 44100 Hz and odd ones 22050 Hz; 1 + i % 3 / 2 is stereo only when i % 3 == 2;
// the playback rate is 80 to 139 percent of the source rate. For i = 1: 22050 Hz mono, tone 237,
// playback rate 22050 * 93 / 100 = 20506.
std::vector<Effect> Effects() {
  std::vector<Effect> list;
  for (int i = 0; i < 31; ++i) {
    int rate = i % 2 ? 22050 : 44100;
    list.push_back({rate, 1 + i % 3 / 2, 200.0 + 37 * i, rate * (80 + (i * 13) % 60) / 100});
  }
  return list;
}

struct Scene {
  std::vector<int> handles;
  // The decoded voices for the baseline: samples, channels, playback step.
  struct Decoded {
    std::vector<float> pcm;
    int channels;
    double step;
  };
  std::vector<Decoded> decoded;

  Scene() {
    platform::MixerUseNoDevice(kOutRate);
    DxDeleteAllSounds(0);
    for (const Effect& e : Effects()) {
      std::vector<float> samples = MakeToneSamples({{e.tone, e.rate * 2}}, e.channels, e.rate);
      std::vector<uint8_t> file = EncodeAudio(AudioFormat::Wav, samples, e.channels, e.rate);
      DxSetSoundHoldMode(0);
      int h = DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
      DxSetSoundFrequency(e.playRate, h);
      DxSetSoundVolume(120, h);
      DxStartSound(h, 3, 1);
      handles.push_back(h);
      // The step is source frames per output frame, e.g. 20506 / 48000 ≈ 0.427.
      decoded.push_back({samples, e.channels, static_cast<double>(e.playRate) / kOutRate});
    }
    std::vector<float> music = MakeToneSamples({{330, 44100 * 5}, {440, 44100 * 5}}, 2, 44100, 0.3f);
    std::vector<uint8_t> ogg = EncodeAudio(AudioFormat::OggVorbis, music, 2, 44100);
    // The BGM alone is loaded under hold mode 2; the mode goes back to 0 afterwards so later loads
    // are not affected.
    DxSetSoundHoldMode(2);
    int bgm = DxLoadSound(ogg.data(), static_cast<int64_t>(ogg.size()));
    DxStartSound(bgm, 3, 1);
    handles.push_back(bgm);
    decoded.push_back({music, 2, 44100.0 / kOutRate});
    DxSetSoundHoldMode(0);
    std::vector<float> warm(1024 * 2);
    platform::MixerRender(warm.data(), 1024);  // the hand-over and the first decode
  }
};

// Built on first use and never destroyed, so both benchmarks share the same playing sounds and
// decoded data.
Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

void MixOneSecond(benchmark::State& state) {
  TheScene();
  std::vector<float> out(1024 * 2);
  long allocations = 0;
  for (auto _ : state) {
    long before = gAllocations.load();
    // Whole 1024-frame blocks: 47 of them, 48,128 frames, slightly over one second.
    for (int done = 0; done < kOutRate; done += 1024) platform::MixerRender(out.data(), 1024);
    // Summed over every iteration, so the reported counter is a total, not a per-iteration figure.
    allocations += gAllocations.load() - before;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["voices"] = static_cast<double>(TheScene().handles.size());
}
BENCHMARK(MixOneSecond)->Unit(benchmark::kMillisecond);

void ScalarBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  // Read positions persist across iterations, so each run continues each voice where the last one
  // stopped.
  std::vector<double> positions(scene.decoded.size(), 0.0);
  std::vector<float> out(1024 * 2);
  for (auto _ : state) {
    for (int done = 0; done < kOutRate; done += 1024) {
      std::fill(out.begin(), out.end(), 0.0f);
      for (size_t v = 0; v < scene.decoded.size(); ++v) {
        const Scene::Decoded& d = scene.decoded[v];
        const size_t frames = d.pcm.size() / d.channels;
        double& pos = positions[v];
        for (int i = 0; i < 1024; ++i) {
          size_t idx = static_cast<size_t>(pos);
          double f = pos - idx;
          // At the last frame, interpolation wraps to frame 0, as a looping voice would.
          size_t next = idx + 1 < frames ? idx + 1 : 0;
          for (int c = 0; c < 2; ++c) {
            // A mono voice feeds both output channels from its only channel.
            int ch = d.channels == 2 ? c : 0;
            float a = d.pcm[idx * d.channels + ch], b = d.pcm[next * d.channels + ch];
            out[2 * i + c] += static_cast<float>(a + (b - a) * f) * 0.22f;
          }
          pos += d.step;
          // A single subtraction keeps the fractional position; the largest step, about 1.28, is
          // far smaller than any voice's frame count.
          if (pos >= frames) pos -= frames;
        }
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(ScalarBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
