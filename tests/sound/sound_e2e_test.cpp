// Game headless on the demo with SDL's disk audio driver: what the player hears, read back from
// the file the driver writes, and the report of a missing music file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "dict/message_dictionary.h"
#include "tests/sound/game_audio_run.h"
#include "tests/support/demo_map_edit.h"
#include "tools/writers/demo_game_writer.h"

namespace {

using soundtest::kSecond;
using soundtest::SoundEndToEnd;
using soundtest::Windows;

// The music box, then the piano, each run once as the field is entered: without input nothing
// would confirm them.
const std::vector<int> kShowcases = {e2etest::kSoundShowcaseEvent, e2etest::kMidiShowcaseEvent};

// The theme and the MIDI song as the demo's showcases play them, in the windows where they are heard.
struct Timeline {
  int intro = -1, seam = -1, effect = -1, fadeStart = -1, fadeEnd = -1, midi = -1, waveAgain = -1, midiAgain = -1,
      silence = -1;
};

constexpr double kThemeLevel = 0.1;    // the theme's tones (amplitude 0.3 at volume 80)
constexpr double kQuietLevel = 0.005;  // nothing of a tone left
constexpr double kSong = 0.01;    // a note's fundamental from the soundfont's piano
constexpr double kNotes[] = {130.81, 523.25, 587.33, 659.26, 698.46, 783.99, 880.0, 1046.5};

Timeline Follow(const Windows& level) {
  Timeline t;
  const int n = level.count;
  auto found = [n](int w) { return w < n ? w : -1; };
  t.intro = found(level.Find(0, [&](int w) { return level(w, 600) > kThemeLevel; }));
  if (t.intro < 0) return t;
  t.seam = found(level.Find(t.intro, [&](int w) { return level(w, 750) > level(w, 600); }));
  if (t.seam < 0) return t;
  t.effect = found(level.Find(t.seam, [&](int w) { return level(w, 880) > 0.08; }));
  if (t.effect < 0) return t;
  t.fadeEnd = found(level.Find(t.effect, [&](int w) { return level(w, 600) < kQuietLevel && level(w, 750) < kQuietLevel; }));
  if (t.fadeEnd < 0) return t;
  for (int w = t.fadeEnd; w > t.effect && t.fadeStart < 0; --w)
    if (level(w, 750) > 0.18) t.fadeStart = w;
  t.midi = found(level.Find(t.fadeEnd, [&](int w) { return level(w, 523.25) > kSong; }));
  if (t.midi < 0) return t;
  t.waveAgain = found(level.Find(t.midi, [&](int w) { return level(w, 600) > kThemeLevel; }));
  if (t.waveAgain < 0) return t;
  t.midiAgain = found(level.Find(t.waveAgain, [&](int w) { return level(w, 600) < kThemeLevel && level(w, 523.25) > kSong; }));
  if (t.midiAgain < 0) return t;
  // Half a second without any of the song's notes.
  t.silence = found(level.Find(t.midiAgain, [&](int w) {
    if (w + kSecond / 2 > level.count) return false;
    for (int k = w; k < w + kSecond / 2; ++k)
      for (double f : kNotes)
        if (level(k, f) > 0.003) return false;
    return true;
  }));
  return t;
}

// The sound showcase, then the MIDI showcase, heard in one run: the theme's 600 Hz intro once,
// its 750 Hz body without a gap at the seam, the 880 Hz cursor effect, the theme faded out and
// silent; then the MIDI song's first notes, the wave theme, the song again and silence after
// its fade.
TEST_F(SoundEndToEnd, TheShowcasesPlayTheThemeTheEffectsAndTheSongInOrder) {
  ASSERT_TRUE(e2etest::RunDemoMapEventsOnce(root / "Data", kShowcases));
  Timeline t;
  int exitCode = Run([&] {
    std::vector<float> heard = Heard();
    t = Follow(Windows(heard));
    return t.silence >= 0;
  }, 120000);
  EXPECT_EQ(exitCode, 0);
  std::vector<float> heard = Heard();
  Windows level(heard);
  t = Follow(level);
  SCOPED_TRACE(::testing::Message() << "intro " << t.intro << ", seam " << t.seam << ", effect " << t.effect
                                    << ", fade " << t.fadeStart << ".." << t.fadeEnd << ", song " << t.midi
                                    << ", theme again " << t.waveAgain << ", song again " << t.midiAgain
                                    << ", silence " << t.silence << " of " << level.count << " windows");
  ASSERT_GE(t.intro, 0) << "the intro never played";
  ASSERT_GE(t.seam, 0) << "the body never played";
  EXPECT_GE(t.seam - t.intro, 18) << "about a second of the intro";
  EXPECT_LE(t.seam - t.intro, 22);
  ASSERT_GE(t.effect, 0) << "the cursor effect was not heard over the body";
  for (int w = t.intro + 1; w <= t.effect; ++w) {  // the first window may hold the theme's start
    ASSERT_GT(level(w, 600) + level(w, 750), 0.12) << "window " << w;  // a seam window holds both
    ASSERT_LT(level(w, 300), 0.02) << "the tail behind the loop end is never heard, window " << w;
  }
  ASSERT_GE(t.fadeEnd, 0) << "the theme never faded out";
  ASSERT_GE(t.fadeStart, 0);
  EXPECT_GE(t.fadeEnd - t.fadeStart, 12) << "a fade over 60 frames, not a cut";
  EXPECT_LE(t.fadeEnd - t.fadeStart, 2 * kSecond);
  ASSERT_GE(t.midi, 0) << "the MIDI song never played";
  EXPECT_GE(t.midi - t.fadeEnd, 3) << "a silence between the showcases";
  for (int w = t.fadeEnd; w < t.midi; ++w) {
    EXPECT_LT(level(w, 600), kQuietLevel) << "no theme after its fade, window " << w;
    EXPECT_LT(level(w, 750), kQuietLevel) << "no theme after its fade, window " << w;
  }
  // The song's first notes: C5 (0 to 460 ms), then E5 (500 to 960 ms), each louder than the other
  // while it sounds (means over windows, as a piano note decays).
  auto mean = [&](int from, int to, double tone) {
    double sum = 0;
    for (int w = from; w <= to; ++w) sum += level(w, tone);
    return sum / (to - from + 1);
  };
  EXPECT_GT(mean(t.midi + 1, t.midi + 6, 523.25), 0.6 * kSong) << "C5";
  EXPECT_GT(mean(t.midi + 1, t.midi + 6, 523.25), 1.5 * mean(t.midi + 1, t.midi + 6, 659.26)) << "C5";
  EXPECT_GT(mean(t.midi + 11, t.midi + 15, 659.26), 0.6 * kSong) << "E5";
  EXPECT_GT(mean(t.midi + 11, t.midi + 15, 659.26), 1.5 * mean(t.midi + 11, t.midi + 15, 523.25)) << "E5";
  ASSERT_GE(t.waveAgain, 0) << "the showcase's switch to the wave theme was not heard";
  ASSERT_GE(t.midiAgain, 0) << "the MIDI row was not heard";
  ASSERT_GE(t.silence, 0) << "the song did not fade out";
  EXPECT_LE(t.silence - t.midiAgain, 3 * kSecond);
}

// Without a soundfont the start-up says so and the demo plays on without MIDI: the sound
// showcase as before, then the MIDI showcase's switch to the wave theme, with no note between.
TEST_F(SoundEndToEnd, WithoutASoundfontTheShowcasesPlayOnWithoutMidi) {
  ASSERT_TRUE(e2etest::RunDemoMapEventsOnce(root / "Data", kShowcases));
  const std::string missing = "GRUX_SOUNDFONT=" + (root / "missing.sf2").string();
  ::putenv(const_cast<char*>(missing.c_str()));
  Timeline t;
  auto follow = [&](const Windows& level) {
    t = Timeline();
    t.intro = level.Find(0, [&](int w) { return level(w, 600) > kThemeLevel; });
    t.effect = level.Find(t.intro, [&](int w) { return level(w, 880) > 0.08; });
    t.fadeEnd = level.Find(t.effect, [&](int w) { return level(w, 600) < kQuietLevel && level(w, 750) < kQuietLevel; });
    t.waveAgain = level.Find(t.fadeEnd, [&](int w) { return level(w, 600) > kThemeLevel; });
    return t.waveAgain < level.count;
  };
  int exitCode = Run([&] {
    std::vector<float> heard = Heard();
    return follow(Windows(heard));
  }, 120000);
  ::unsetenv("GRUX_SOUNDFONT");
  EXPECT_EQ(exitCode, 0);
  std::ifstream err(root / "stderr.txt", std::ios::binary);
  std::string stderrText((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(stderrText.find("Starting without MIDI playback."), std::string::npos) << stderrText;
  std::vector<float> heard = Heard();
  Windows level(heard);
  ASSERT_TRUE(follow(level)) << "intro " << t.intro << ", effect " << t.effect << ", fade end " << t.fadeEnd
                             << " of " << level.count << " windows";
  // The window before the theme's return may hold its start.
  for (int w = t.fadeEnd; w + 1 < t.waveAgain; ++w)
    for (double f : kNotes) EXPECT_LT(level(w, f), kSong) << f << " Hz in window " << w;
}

TEST_F(SoundEndToEnd, AMissingMusicFileIsReportedInTheErrorLog) {
  // The field plays its own music as it is entered.
  std::filesystem::remove(root / "Data" / demo::kFieldMusic);
  // Stops once the report is written whole (its separator line), or after 40 s.
  auto reported = [&] {
    std::ifstream in(root / "Game_ErrorLog.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("--------------------") != std::string::npos;
  };
  EXPECT_EQ(Run(reported, 120000), 0);
  std::ifstream in(root / "Game_ErrorLog.txt", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), {});
  // The three lines of the report in whichever language the game chose, then the separator.
  bool found = false;
  for (int language : {0, 1}) {
    gLanguage = language;
    std::string title = LookupMessage("音声ファイル読み込みエラー");
    std::string missing = LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません");
    std::string head = missing.substr(0, missing.find('%'));
    size_t at = log.find(title + "\n");
    if (at == std::string::npos) at = log.find(title + "\r\n");
    if (at == std::string::npos) continue;
    found = log.find(head, at) != std::string::npos && log.find(std::string("Data/") + demo::kFieldMusic, at) != std::string::npos &&
            log.find("--------------------", at) != std::string::npos;
    if (found) break;
  }
  EXPECT_TRUE(found) << log;
}

}  // namespace
