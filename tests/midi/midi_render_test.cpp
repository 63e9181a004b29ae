// The player on FluidSynth with the installed General MIDI soundfont: what it sounds like.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/midi_player.h"
#include "tests/sound/sound_test_support.h"
#include "tools/writers/smf_writer.h"

namespace {

constexpr int kRenderRate = 48000;
constexpr const char* kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Power of one frequency in the left channel of interleaved stereo samples.
double Power(const std::vector<float>& stereo, size_t from, size_t frames, double frequency, int rate = kRenderRate) {
  double level = soundtest::ToneLevel(stereo.data() + 2 * from, static_cast<int>(frames), 2, frequency, rate);
  return level * level;
}

double Peak(const std::vector<float>& stereo, size_t from, size_t frames) {
  double peak = 0;
  for (size_t i = 2 * from; i < 2 * (from + frames); ++i) peak = std::max(peak, std::fabs(double{stereo[i]}));
  return peak;
}

double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// One long note of an organ (steady, strong fundamental) on channel 0.
std::vector<uint8_t> OneNote(int key) {
  SmfTrack t;
  t.Program(0, 0, 19);
  t.NoteOn(0, 0, key, 110);
  t.NoteOff(4800, 0, key);
  t.End(480);
  return BuildSmf(0, 480, {t});
}

struct SynthRig {
  platform::MidiPlayer player;
  int rate;
  // The synth is made at 48 kHz; `mixRate` is the rate the mixer asks for.
  explicit SynthRig(int mixRate = kRenderRate) : player(platform::CreateFluidSynth(kSoundfont, kRenderRate)), rate(mixRate) {}
  std::vector<float> Render(int ms) {
    std::vector<float> out(static_cast<size_t>(rate / 1000 * ms) * 2, 0.0f);
    for (size_t at = 0; at < out.size() / 2; at += 512)
      player.Mix(out.data() + 2 * at, static_cast<int>(std::min<size_t>(512, out.size() / 2 - at)), rate);
    return out;
  }
};

TEST(MidiRenderTest, MissingSoundfontMakesNoSynth) {
  EXPECT_EQ(platform::CreateFluidSynth("/nonexistent/none.sf2", kRenderRate), nullptr);
  EXPECT_EQ(platform::CreateFluidSynth(nullptr, kRenderRate), nullptr);
}

// The note sounds, and at its own pitch (or the shifted one): the power at its frequency stands
// far above the power a semitone to either side.
TEST(MidiRenderTest, ANoteSoundsAtItsPitch) {
  struct Case {
    int key, shift, rate;
  } cases[] = {{69, 0, kRenderRate}, {60, 0, kRenderRate}, {69, 3, kRenderRate}, {69, 0, 44100}};
  for (const Case& c : cases) {
    SynthRig rig(c.rate);
    std::vector<uint8_t> song = OneNote(c.key);
    ASSERT_TRUE(rig.player.AddSong(1, song.data(), song.size()));
    ASSERT_TRUE(rig.player.Play(1, 0, c.shift));
    std::vector<float> out = rig.Render(600);
    size_t from = c.rate / 5, frames = c.rate / 5;  // 200..400 ms, past the attack
    EXPECT_GT(Peak(out, from, frames), 0.01) << c.key;
    double f = KeyFrequency(c.key + c.shift);
    double semitone = std::pow(2.0, 1 / 12.0);
    double at = Power(out, from, frames, f, c.rate);
    EXPECT_GT(at, 20 * Power(out, from, frames, f * semitone, c.rate)) << c.key << " " << c.shift << " " << c.rate;
    EXPECT_GT(at, 20 * Power(out, from, frames, f / semitone, c.rate)) << c.key << " " << c.shift << " " << c.rate;
  }
}

TEST(MidiRenderTest, AttenuationSilencesAndScales) {
  std::vector<uint8_t> song = OneNote(69);
  double peaks[3];
  int attenuations[3] = {-127, -12, 0};
  for (int i = 0; i < 3; ++i) {
    SynthRig rig;
    rig.player.AddSong(1, song.data(), song.size());
    rig.player.SetAttenuation(attenuations[i]);
    rig.player.Play(1, 0, 0);
    std::vector<float> out = rig.Render(400);
    peaks[i] = Peak(out, kRenderRate / 5, kRenderRate / 5);
  }
  EXPECT_EQ(peaks[0], 0.0);
  EXPECT_GT(peaks[2], 0.01);
  EXPECT_NEAR(peaks[1] / peaks[2], 0.82, 0.01);
}

TEST(MidiRenderTest, StopAndPauseLetTheNoteDieAway) {
  for (bool pause : {false, true}) {
    SynthRig rig;
    std::vector<uint8_t> song = OneNote(69);
    rig.player.AddSong(1, song.data(), song.size());
    rig.player.Play(1, 0, 0);
    rig.Render(300);
    if (pause) rig.player.Pause();
    else rig.player.Stop();
    std::vector<float> out = rig.Render(2000);
    // The release tail of an organ is short; reverb dies away within two seconds.
    EXPECT_LT(Peak(out, kRenderRate * 3 / 2, kRenderRate / 2), 0.002) << pause;
  }
}

}  // namespace
