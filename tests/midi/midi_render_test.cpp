// The player on FluidSynth with the installed General MIDI soundfont: what it sounds like.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/midi_player.h"
#include "tools/writers/smf_writer.h"

namespace {

constexpr int kRate = 48000;
constexpr const char* kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Power of one frequency in the left channel of interleaved stereo samples (Goertzel).
double Power(const std::vector<float>& stereo, size_t from, size_t frames, double frequency) {
  double k = 2.0 * std::cos(2.0 * M_PI * frequency / kRate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + frames; ++i) {
    double s = stereo[2 * i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(frames * frames);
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
  SynthRig() : player(platform::CreateFluidSynth(kSoundfont, kRate)) {}
  std::vector<float> Render(int ms) {
    std::vector<float> out(static_cast<size_t>(kRate / 1000 * ms) * 2, 0.0f);
    for (size_t at = 0; at < out.size() / 2; at += 512)
      player.Mix(out.data() + 2 * at, static_cast<int>(std::min<size_t>(512, out.size() / 2 - at)), kRate);
    return out;
  }
};

TEST(MidiRenderTest, MissingSoundfontMakesNoSynth) {
  EXPECT_EQ(platform::CreateFluidSynth("/nonexistent/none.sf2", kRate), nullptr);
  EXPECT_EQ(platform::CreateFluidSynth(nullptr, kRate), nullptr);
}

// The note sounds, and at its own pitch (or the shifted one): the power at its frequency stands
// far above the power a semitone to either side.
TEST(MidiRenderTest, ANoteSoundsAtItsPitch) {
  struct Case {
    int key, shift;
  } cases[] = {{69, 0}, {60, 0}, {69, 3}};
  for (const Case& c : cases) {
    SynthRig rig;
    std::vector<uint8_t> song = OneNote(c.key);
    ASSERT_TRUE(rig.player.AddSong(1, song.data(), song.size()));
    ASSERT_TRUE(rig.player.Play(1, 0, c.shift));
    std::vector<float> out = rig.Render(600);
    size_t from = kRate / 5, frames = kRate / 5;  // 200..400 ms, past the attack
    EXPECT_GT(Peak(out, from, frames), 0.01) << c.key;
    double f = KeyFrequency(c.key + c.shift);
    double at = Power(out, from, frames, f);
    EXPECT_GT(at, 20 * Power(out, from, frames, f * std::pow(2.0, 1 / 12.0))) << c.key << " " << c.shift;
    EXPECT_GT(at, 20 * Power(out, from, frames, f / std::pow(2.0, 1 / 12.0))) << c.key << " " << c.shift;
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
    peaks[i] = Peak(out, kRate / 5, kRate / 5);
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
    EXPECT_LT(Peak(out, kRate * 3 / 2, kRate / 2), 0.002) << pause;
  }
}

}  // namespace
