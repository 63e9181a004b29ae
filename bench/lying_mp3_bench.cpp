// Loading an MP3 whose header claims 2,114,079,044 frames (whole and streamed): it must cost what
// the file holds, not what it claims. The figure used to be a limit in the sound tests; the
// tests now check what such a load gives, and its speed lives here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/dx_sound.h"
#include "tests/support/lying_mp3.h"

namespace {

void LoadLyingMp3(benchmark::State& state) {
  platform::MixerUseNoDevice(44100);
  const std::vector<uint8_t> file = soundtest::LyingMp3();
  DxSetSoundHoldMode(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int h = DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
    if (h == -1) state.SkipWithError("refused");
    DxDeleteAllSounds(0);
  }
  DxSetSoundHoldMode(0);
}
BENCHMARK(LoadLyingMp3)->Arg(0)->Arg(2)->Name("LyingMp3_Load/hold")->Unit(benchmark::kMillisecond);

}  // namespace
