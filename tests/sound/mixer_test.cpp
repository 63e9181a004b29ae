// The mixer rendered directly at 44100 Hz: loops, resampling, volume curves and ramps, clones,
// ends of play, the voice limit and the one-step hand-over.
#include <gtest/gtest.h>

#include <limits>

#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "tests/sound/sound_test_support.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/sound_writer.h"

namespace {

using soundtest::MixerFixture;
constexpr int kMixerRate = 44100;

int LoadSamples(AudioFormat format, const std::vector<float>& samples, int channels, int rate,
                const std::vector<std::pair<std::string, std::string>>& comments = {}) {
  std::vector<uint8_t> file = EncodeAudio(format, samples, channels, rate, comments);
  return DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
}

// A signal that never repeats itself (a rising chirp), so equal stretches prove a loop.
std::vector<float> Chirp(int frames) {
  std::vector<float> out(static_cast<size_t>(frames));
  double phase = 0;
  for (int i = 0; i < frames; ++i) {
    phase += 2.0 * M_PI * (200.0 + 3000.0 * i / frames) / kMixerRate;
    out[static_cast<size_t>(i)] = 0.4f * static_cast<float>(std::sin(phase));
  }
  return out;
}

// All `frames * channels` samples hold the same value, so the gain applied to a voice can be read
// from any single sample of the output.
int LoadConstant(float value, int frames, int channels = 1) {
  return LoadSamples(AudioFormat::Wav, std::vector<float>(static_cast<size_t>(frames) * channels, value), channels,
                     kMixerRate);
}

class Mixer : public MixerFixture {};

// Loop start 44100 plus length 88200 puts the loop end at 132300. The 5000 frames after it must
// match, sample for sample, the left channel from frame 44100 on. Both hold modes must render
// identically.
TEST_F(Mixer, LoopTagsRepeatTheBodySampleExactlyWholeAndStreamed) {
  const std::vector<float> chirp = Chirp(150000);
  std::vector<uint8_t> file = EncodeAudio(AudioFormat::OggVorbis, chirp, 1, kMixerRate,
                                          {{"LOOPSTART", "44100"}, {"LOOPLENGTH", "88200"}});
  std::vector<float> renders[2];
  for (int hold : {0, 2}) {
    SCOPED_TRACE(hold);
    DxSetSoundHoldMode(hold);
    int h = DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
    ASSERT_NE(h, -1);
    DxSetSoundLoopStartSample(44100, h);
    DxSetSoundLoopRange(132300, h);
    DxStartSound(h, 3, 1);
    // Output is interleaved stereo, so frame f's left sample is at index 2·f.
    std::vector<float> out = Render(132300 + 5000);
    for (int k = 0; k < 5000; ++k) {
      ASSERT_EQ(out[static_cast<size_t>(132300 + k) * 2], out[static_cast<size_t>(44100 + k) * 2]) << k;
    }
    // Frame 132400 must differ from frame 100, which shows the loop returns to its start sample
    // and not to the top of the sound.
    EXPECT_NE(out[static_cast<size_t>(132300 + 100) * 2], out[static_cast<size_t>(100) * 2]);
    EXPECT_EQ(DxIsSoundPlaying(h), 1);
    renders[hold / 2] = std::move(out);
    DxDeleteImage(h, 0);
  }
  EXPECT_EQ(renders[0], renders[1]);
}

TEST_F(Mixer, LoopingWithoutALoopEndLoopsAtTheEnd) {
  // Only a loop start is set, so the 3000-frame sound wraps from its last frame back to frame
  // 1000: frame 3000+k equals frame 1000+k.
  int h = LoadSamples(AudioFormat::Wav, Chirp(3000), 1, kMixerRate);
  DxSetSoundLoopStartSample(1000, h);
  DxStartSound(h, 3, 1);
  std::vector<float> out = Render(7000);
  for (int k = 0; k < 2000; ++k) ASSERT_EQ(out[static_cast<size_t>(3000 + k) * 2], out[static_cast<size_t>(1000 + k) * 2]);
  EXPECT_EQ(DxIsSoundPlaying(h), 1);
}

TEST_F(Mixer, FrequencyDoublesTheTone) {
  // A one-second 441 Hz tone played at twice its rate must sound at 882 Hz. The candidates 661.5
  // and 1323 catch a rate that is off by 1.5 or 3.
  int h = LoadSamples(AudioFormat::Wav, MakeToneSamples({{441, kMixerRate}}, 1, kMixerRate), 1, kMixerRate);
  DxSetSoundFrequency(kMixerRate * 2, h);
  DxStartSound(h, 3, 1);
  std::vector<float> out = Render(8820);
  // The pointer offset of 4410 floats starts the measured 4410 frames 2205 frames into the render.
  EXPECT_EQ(soundtest::DominantTone(out.data() + 4410, 4410, kMixerRate, {441, 661.5, 882, 1323}), 882);
  // -1 brings the sound's own rate back.
  DxSetSoundFrequency(-1, h);
  EXPECT_EQ(DxGetSoundFrequency(h), kMixerRate);
  out = Render(8820);
  EXPECT_EQ(soundtest::DominantTone(out.data() + 2 * 1000, 4410, kMixerRate, {441, 661.5, 882, 1323}), 441);
  // Rates are clamped: 5 comes back as 100, and INT32_MAX as 16 × 44100 = 705600.
  DxSetSoundFrequency(5, h);
  EXPECT_EQ(DxGetSoundFrequency(h), 100);
  DxSetSoundFrequency(INT32_MAX, h);
  EXPECT_EQ(DxGetSoundFrequency(h), 16 * kMixerRate);
}

TEST_F(Mixer, MonoFeedsBothSidesAndStereoKeepsThem) {
  // Play mode 1 plays once. The mono source is copied to left and right alike, and the stereo
  // source keeps 0.25 left and -0.5 right. Both are checked at frame 10, which is indices 20 and
  // 21.
  int mono = LoadConstant(0.5f, 2000);
  DxStartSound(mono, 1, 1);
  std::vector<float> out = Render(100);
  EXPECT_NEAR(out[20], 0.5f, 1e-3);
  EXPECT_NEAR(out[21], 0.5f, 1e-3);
  DxStopSound(mono);
  std::vector<float> lr;
  for (int i = 0; i < 2000; ++i) {
    lr.push_back(0.25f);
    lr.push_back(-0.5f);
  }
  int stereo = LoadSamples(AudioFormat::Wav, lr, 2, kMixerRate);
  DxStartSound(stereo, 1, 1);
  out = Render(100);
  EXPECT_NEAR(out[20], 0.25f, 1e-3);
  EXPECT_NEAR(out[21], -0.5f, 1e-3);
}

// Curve 0 gives (volume/255)², clamped to 0..1; for example, 100 gives 0.1538, and the constant
// 0.5 comes out near 0.0769. Curve 1 gives (volume/100)², capped at 1, so 50 gives 0.25.
TEST_F(Mixer, VolumeCurves) {
  struct Case {
    int curve, volume;
    double gain;
  };
  const Case cases[] = {
      {0, 0, 0.0},   {0, 100, (100 / 255.0) * (100 / 255.0)}, {0, 128, (128 / 255.0) * (128 / 255.0)},
      {0, 255, 1.0}, {0, 400, 1.0},                           {0, -5, 0.0},
      {1, 0, 0.0},   {1, 50, 0.25},                           {1, 100, 1.0},
      {1, 128, 1.0}, {1, 255, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "curve " << c.curve << " volume " << c.volume);
    DxSelectVolumeCurve(c.curve);
    int h = LoadConstant(0.5f, 4000);
    DxSetSoundVolume(c.volume, h);
    DxStartSound(h, 1, 1);
    std::vector<float> out = Render(600);
    // Frame 500 is read because it lies past the 256-frame ramp.
    EXPECT_NEAR(out[2 * 500], 0.5 * c.gain, 1e-3);
    DxDeleteImage(h, 0);
  }
}

// The drop from 0.5 to 0 runs linearly over 256 frames: about 0.25 at frame 128, still above zero
// at frame 250, and exactly zero from frame 256 on.
TEST_F(Mixer, AVolumeChangeRampsOver256Frames) {
  int h = LoadConstant(0.5f, 10000);
  DxStartSound(h, 1, 1);
  Render(300);
  DxSetSoundVolume(0, h);
  std::vector<float> out = Render(400);
  EXPECT_NEAR(out[0], 0.5f, 0.01f);
  EXPECT_NEAR(out[2 * 128], 0.25f, 0.01f);
  EXPECT_GT(out[2 * 250], 0.0f);
  EXPECT_EQ(out[2 * 256], 0.0f);
  EXPECT_EQ(out[2 * 399], 0.0f);
}

// A volume set in the same step as the start applies from the first frame, with no ramp down from
// full volume, so all 1024 frames are silent.
TEST_F(Mixer, AStartAndAVolumeOfOneFrameAreHeardTogether) {
  int h = LoadConstant(0.5f, 10000);
  DxStartSound(h, 3, 1);
  DxSetSoundVolume(0, h);
  std::vector<float> out = Render(1024);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

// The clone is a second handle on the same samples. Playing both adds their outputs, 0.25 + 0.25 =
// 0.5.
TEST_F(Mixer, ACloneOverlapsItsSource) {
  int h = LoadConstant(0.25f, 20000);
  int clone = DxCloneSound(h);
  ASSERT_NE(clone, -1);
  ASSERT_NE(clone, h);
  DxStartSound(h, 1, 1);
  std::vector<float> out = Render(1000);
  EXPECT_NEAR(out[2 * 900], 0.25f, 1e-3);
  DxStartSound(clone, 1, 1);
  out = Render(1000);
  EXPECT_NEAR(out[2 * 500], 0.5f, 1e-3);
  // Deleting the source leaves the clone playing on the shared data.
  DxDeleteImage(h, 0);
  out = Render(1000);
  EXPECT_NEAR(out[2 * 500], 0.25f, 1e-3);
  EXPECT_EQ(DxIsSoundPlaying(clone), 1);
}

// A 3000-frame sound played once is still playing after 2048 rendered frames, and has ended with
// silence by frame 4096, in both hold modes.
TEST_F(Mixer, AOncePlayedSoundEnds) {
  for (int hold : {0, 2}) {
    DxSetSoundHoldMode(hold);
    int h = LoadSamples(AudioFormat::OggVorbis, Chirp(3000), 1, kMixerRate);
    DxStartSound(h, 1, 1);
    EXPECT_EQ(DxIsSoundPlaying(h), 1);
    Render(2048);
    EXPECT_EQ(DxIsSoundPlaying(h), 1);
    std::vector<float> out = Render(2048);
    EXPECT_EQ(DxIsSoundPlaying(h), 0);
    EXPECT_EQ(out[2 * 2047], 0.0f);
  }
}

// The length and position are in milliseconds: 44100 frames give 1000. Rendering 4410 frames (100
// ms) from 500 reaches 600. A start whose last argument is 0 resumes from the stored position,
// which gives 700.
TEST_F(Mixer, PositionsAndStops) {
  int h = LoadSamples(AudioFormat::Wav, Chirp(kMixerRate), 1, kMixerRate);
  EXPECT_EQ(DxGetSoundLength(h), 1000);
  DxSetSoundPosition(500, h);
  DxStartSound(h, 1, 0);
  Render(4410);
  EXPECT_EQ(DxGetSoundPosition(h), 600);
  DxStopSound(h);
  Render(1000);
  EXPECT_EQ(DxIsSoundPlaying(h), 0);
  // A start from the position goes on where it stopped.
  DxStartSound(h, 1, 0);
  Render(4410);
  EXPECT_EQ(DxGetSoundPosition(h), 700);
}

// The 257 handles share one sound. Voice 0 plays once and the rest loop, and then voice 1 is
// restarted to play once, which leaves voice 0 as the oldest once-played voice.
TEST_F(Mixer, A257thVoiceTakesOverTheOldestOncePlayedOne) {
  int h = LoadConstant(0.001f, 50000);
  std::vector<int> voices;
  for (int i = 0; i < 257; ++i) voices.push_back(i == 0 ? h : DxCloneSound(h));
  for (int i = 0; i < 256; ++i) DxStartSound(voices[static_cast<size_t>(i)], i == 0 ? 1 : 3, 1);
  DxStartSound(voices[1], 1, 1);  // restarted: now the newest once-played voice after voice 0
  Render(64);
  // Starting a 257th voice succeeds by taking voice 0's slot. The 256 voices then sum to 0.256,
  // within 2%.
  EXPECT_EQ(DxStartSound(voices[256], 1, 1), 0);
  EXPECT_EQ(DxIsSoundPlaying(voices[0]), 0);
  EXPECT_EQ(DxIsSoundPlaying(voices[1]), 1);
  EXPECT_EQ(DxIsSoundPlaying(voices[256]), 1);
  std::vector<float> out = Render(64);
  EXPECT_NEAR(out[2 * 32], 256 * 0.001f, 256 * 0.001f * 0.02f);
  // With every voice looping there is nothing to take over.
  DxStartSound(voices[1], 3, 1);
  DxStartSound(voices[256], 3, 1);
  DxStartSound(voices[0], 3, 1);
  EXPECT_EQ(DxIsSoundPlaying(voices[0]), 0);
}

TEST_F(Mixer, DeletedAndUnknownHandlesAreHarmless) {
  int h = LoadConstant(0.5f, 1000);
  DxDeleteImage(h, 0);
  // A deleted handle, 0, -1 and an unknown number are each rejected: calls return -1 and nothing
  // plays.
  for (int handle : {h, 0, -1, 12345}) {
    EXPECT_EQ(DxStartSound(handle, 1, 1), -1);
    EXPECT_EQ(DxIsSoundPlaying(handle), 0);
    EXPECT_EQ(DxSetSoundVolume(100, handle), -1);
    EXPECT_EQ(DxCloneSound(handle), -1);
  }
  EXPECT_EQ(DxDeleteHandle(h), -1);
}

// An extra mixer source that counts its calls through `user` and adds 0.5 to every interleaved
// sample of the block.
void AddHalf(float* out, int frames, int, void* user) {
  ++*static_cast<int*>(user);
  for (int i = 0; i < frames * 2; ++i) out[i] += 0.5f;
}

// The callback runs once per render call and adds onto the voices' mix: 0.25 + 0.5 = 0.75. After
// it is cleared, only 0.25 remains.
TEST_F(Mixer, TheExtraSourceAddsAfterTheVoices) {
  int calls = 0;
  int h = LoadConstant(0.25f, 5000);
  DxStartSound(h, 1, 1);
  platform::SetMixerExtraSource(AddHalf, &calls);
  std::vector<float> out = Render(100);
  platform::SetMixerExtraSource(nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(out[10], 0.75f, 1e-3);
  out = Render(100);
  EXPECT_NEAR(out[10], 0.25f, 1e-3);
  EXPECT_EQ(platform::MixerOutputRate(), kMixerRate);
}

// A voice of float data holding an infinity or a NaN (a 64-byte file: the bad sample, then
// zeros) adds nothing: the tone beside it comes out sample for sample as it does alone.
TEST_F(Mixer, ANonFiniteVoiceLeavesTheToneBesideItIntact) {
  int tone = LoadSamples(AudioFormat::Wav, MakeToneSamples({{441, kMixerRate}}, 1, kMixerRate), 1, kMixerRate);
  DxStartSound(tone, 1, 1);
  // The reference render of the tone alone. Each later pass restarts the tone so that it lines up
  // with this render.
  const std::vector<float> alone = Render(4096);
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    for (int hold : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << bad << " hold " << hold);
      DxSetSoundHoldMode(hold);
      std::vector<uint8_t> file = EncodeFloatWav({bad, 0, 0, 0, 0}, 1, 8000);
      ASSERT_EQ(file.size(), 64u);
      int h = DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
      ASSERT_NE(h, -1);
      DxStartSound(tone, 1, 1);
      DxStartSound(h, 3, 1);
      EXPECT_EQ(Render(4096), alone);
      DxDeleteImage(h, 0);
    }
  }
}

// Adds NaN at index 0 and at every 14 samples after it, and infinity at the odd multiples of 7, so
// exactly every seventh sample of both channels becomes non-finite.
void AddNonFinite(float* out, int frames, int, void*) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < frames * 2; i += 7) out[i] += i % 2 ? inf : nan;
}

// The last step of the mix is a second guard: whatever is not finite goes out as silence.
TEST_F(Mixer, NonFiniteOutputBecomesSilence) {
  int tone = LoadSamples(AudioFormat::Wav, MakeToneSamples({{441, kMixerRate}}, 1, kMixerRate), 1, kMixerRate);
  DxStartSound(tone, 1, 1);
  const std::vector<float> alone = Render(1024);
  DxStartSound(tone, 1, 1);
  platform::SetMixerExtraSource(AddNonFinite, nullptr);
  std::vector<float> out = Render(1024);
  platform::SetMixerExtraSource(nullptr, nullptr);
  // Indices that are multiples of 7 must come out as 0, and every other index must equal the tone
  // alone; for example, index 7 holds tone + infinity, which is silenced to 0.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 7 ? alone[i] : 0.0f) << i;
}

}  // namespace
