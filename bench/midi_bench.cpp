// One second of General MIDI at 48 kHz, 16 channels and 32 sounding notes: through the sequencer
// and the mixer, against FluidSynth rendering the same notes alone. The mixer path must cost at
// most 1.1 times the synth alone ("ratio"), and the render must allocate nothing ("allocations").
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "platform/audio_mixer.h"
#include "platform/midi_player.h"
#include "tools/writers/smf_writer.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};

}  // namespace

// Counting replacements of the global allocation functions (malloc-backed on both sides; g++ cannot
// see that the pair matches).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 1024;
constexpr const char* kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Each channel: a sustained program (drums on channel 10) and two notes held for a minute.
struct Chord {
  int channel, program, keys[2];
};
std::vector<Chord> Chords() {
  std::vector<Chord> chords;
  for (int c = 0; c < 16; ++c) {
    int program = c == 9 ? 0 : (c * 7 + 16) % 96;  // organs, guitars, strings, pads...
    int low = c == 9 ? 42 : 48 + (c * 5) % 24;
    chords.push_back({c, program, {low, low + 7}});
  }
  return chords;
}

std::vector<uint8_t> HeldSong() {
  SmfTrack t;
  for (const Chord& c : Chords()) t.Program(0, c.channel, c.program);
  for (const Chord& c : Chords())
    for (int key : c.keys) t.NoteOn(0, c.channel, key, 90);
  t.End(480 * 120);  // 60 s at 120 beats per minute
  return BuildSmf(0, 480, {t});
}

void StartNotes(platform::MidiSynthTarget& synth) {
  for (const Chord& c : Chords()) synth.Send(static_cast<uint8_t>(0xC0 | c.channel), static_cast<uint8_t>(c.program), 0);
  for (const Chord& c : Chords())
    for (int key : c.keys) synth.Send(static_cast<uint8_t>(0x90 | c.channel), static_cast<uint8_t>(key), 90);
}

platform::MidiPlayer* Player() {
  static platform::MidiPlayer* player = [] {
    platform::MixerUseNoDevice(kRate);
    setenv("GRUX_SOUNDFONT", kSoundfont, 1);
    platform::MidiPlayer* p = platform::OpenMidiPlayer();
    if (p == nullptr) return p;
    std::vector<uint8_t> song = HeldSong();
    p->AddSong(1, song.data(), song.size());
    p->Play(1, 0, 0);
    return p;
  }();
  return player;
}

double RenderAlone(platform::MidiSynthTarget& synth, std::vector<float>& out) {
  auto t0 = std::chrono::steady_clock::now();
  for (int done = 0; done < kRate; done += kBuffer) synth.Render(out.data(), kBuffer);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double RenderMixed(std::vector<float>& out) {
  auto t0 = std::chrono::steady_clock::now();
  for (int done = 0; done < kRate; done += kBuffer) platform::MixerRender(out.data(), kBuffer);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SynthAloneOneSecond(benchmark::State& state) {
  auto synth = platform::CreateFluidSynth(kSoundfont, kRate);
  if (synth == nullptr) return state.SkipWithError("no soundfont");
  StartNotes(*synth);
  std::vector<float> out(2 * kBuffer);
  RenderAlone(*synth, out);  // past the attacks
  for (auto _ : state) RenderAlone(*synth, out);
}
BENCHMARK(BM_SynthAloneOneSecond)->Unit(benchmark::kMillisecond);

void BM_SequencerAndMixerOneSecond(benchmark::State& state) {
  if (Player() == nullptr) return state.SkipWithError("no soundfont");
  std::vector<float> out(2 * kBuffer);
  RenderMixed(out);
  gAllocations = 0;
  gCounting = true;
  for (auto _ : state) RenderMixed(out);
  gCounting = false;
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
}
BENCHMARK(BM_SequencerAndMixerOneSecond)->Unit(benchmark::kMillisecond);

// Both paths in turn within one run, so that load on the machine falls on both alike.
void BM_MixerOverSynthRatio(benchmark::State& state) {
  auto synth = platform::CreateFluidSynth(kSoundfont, kRate);
  if (synth == nullptr || Player() == nullptr) return state.SkipWithError("no soundfont");
  StartNotes(*synth);
  std::vector<float> out(2 * kBuffer);
  RenderAlone(*synth, out);
  RenderMixed(out);
  double alone = 0, mixed = 0;
  for (auto _ : state) {
    alone += RenderAlone(*synth, out);
    mixed += RenderMixed(out);
  }
  state.counters["ratio"] = mixed / alone;
  state.counters["alone_pct_realtime"] = 100.0 * alone / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MixerOverSynthRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
