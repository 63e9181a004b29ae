// Shared pieces of the sound tests: a tone detector and a mixer that renders on the test's thread.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/dx_sound.h"
#include "tests/support/lying_mp3.h"
#include "tools/writers/sound_writer.h"

namespace soundtest {

// The most frames an MPEG-1 file of `bytes` bytes can hold at `rate` (all at 32 kbit/s).
inline int64_t Mp3FramesPossible(size_t bytes, int rate) { return static_cast<int64_t>(bytes) * 8 * rate / 32000; }

// Amplitude of the `frequency` component of every `stride`-th sample of x[0..n) (Goertzel).
inline double ToneLevel(const float* x, int n, int stride, double frequency, int rate) {
  const double w = 2.0 * M_PI * frequency / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    double s0 = x[static_cast<size_t>(i) * stride] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / n;
}

// The strongest of the candidate frequencies in the left channel of interleaved stereo, or 0
// when none reaches `floor`.
inline double DominantTone(const float* stereo, int frames, int rate, const std::vector<double>& candidates,
                           double floor = 0.05) {
  double best = 0, bestLevel = floor;
  for (double f : candidates) {
    double level = ToneLevel(stereo, frames, 2, f, rate);
    if (level > bestLevel) {
      bestLevel = level;
      best = f;
    }
  }
  return best;
}

// Renders on the test's thread at `rate` Hz with no device; every test starts with no sounds.
class MixerFixture : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;
  void SetUp() override {
    platform::MixerUseNoDevice(kRate);
    DxDeleteAllSounds(0);
    DxSelectVolumeCurve(0);
    DxSetSoundHoldMode(0);
  }
  void TearDown() override {
    DxDeleteAllSounds(0);
    DxSetSoundHoldMode(0);
    std::vector<float> flush(64);
    platform::MixerRender(flush.data(), 32);
  }
  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int done = 0; done < frames;) {
      int n = std::min(1024, frames - done);
      platform::MixerRender(out.data() + static_cast<size_t>(done) * 2, n);
      done += n;
    }
    return out;
  }
};

}  // namespace soundtest
