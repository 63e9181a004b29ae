// Game headless on the demo with SDL's disk audio driver: the field's own music as the player
// hears it (a tune that changes note and loops, not a steady tone), and the music box playing the
// theme from its start in its place and giving it back at its end. Audio is read by the samples
// the driver has written, 50 ms windows at 48 kHz, never by the time the run took.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "data/event_command_code.h"
#include "tests/sound/game_audio_run.h"
#include "tests/support/demo_map_edit.h"
#include "tools/writers/demo_game_writer.h"

namespace {

using soundtest::kSecond;
using soundtest::kWindow;
using soundtest::SoundEndToEnd;
using soundtest::Windows;

constexpr double kNote = 0.01;    // a note of the tune while it sounds (peak about 0.09)
constexpr double kTheme = 0.1;    // the theme's tones (amplitude 0.3 at volume 80)
constexpr double kQuiet = 0.005;  // nothing of a tone left
constexpr int kThemeIntro = 600, kThemeBody = 750;

std::vector<double> FieldNotes() {
  std::set<double> notes;
  for (double f : demo::kFieldTune)
    if (f > 0) notes.insert(f);
  return {notes.begin(), notes.end()};
}

// The loudest of the field's notes and the theme's two tones in window `w`; 0 when none reaches a
// note's level.
double Dominant(const std::vector<float>& heard, int w) {
  std::vector<double> candidates = FieldNotes();
  candidates.push_back(kThemeIntro);
  candidates.push_back(kThemeBody);
  return soundtest::DominantTone(heard.data() + static_cast<size_t>(w) * kWindow * 2, kWindow, soundtest::kOutRate,
                                 candidates, kNote);
}

double LoudestFieldNote(const Windows& level, int w) {
  double loudest = 0;
  for (double f : FieldNotes()) loudest = std::max(loudest, level(w, f));
  return loudest;
}

// Entering the field plays its tune: within 4 s of its first note the loudest tone changes
// between several of its notes (never the theme's), it stays quiet beside the theme, and one
// round (6.4 s) later the same notes come in the same places: it loops.
TEST_F(SoundEndToEnd, TheFieldPlaysAQuietTuneThatChangesNoteAndLoops) {
  const int round = static_cast<int>(std::size(demo::kFieldTune)) * demo::kFieldNoteFrames * kSecond /
                    demo::kMapMusicRate;
  int first = -1;
  auto heardEnough = [&] {
    std::vector<float> heard = Heard();
    Windows level(heard);
    first = level.Find(0, [&](int w) { return LoudestFieldNote(level, w) > kNote; });
    return first + round + 4 * kSecond < level.count;
  };
  EXPECT_EQ(Run(heardEnough, 60000), 0);
  const std::vector<float> heard = Heard();
  Windows level(heard);
  ASSERT_LT(first + round + 4 * kSecond, level.count) << "the field's tune was not heard long enough, first note in window "
                                                      << first << " of " << level.count;
  std::set<double> dominants;
  int matches = 0, compared = 0;
  for (int w = first; w < first + 4 * kSecond; ++w) {
    const double now = Dominant(heard, w);
    EXPECT_NE(now, kThemeIntro) << "window " << w;
    EXPECT_NE(now, kThemeBody) << "window " << w;
    EXPECT_LT(level(w, now > 0 ? now : 440), kTheme) << "quiet beside the theme, window " << w;
    if (now > 0) dominants.insert(now);
    const double later = Dominant(heard, w + round);
    if (now > 0 && later > 0) {
      ++compared;
      matches += now == later;
    }
  }
  EXPECT_GE(dominants.size(), 4u) << "not one steady tone";
  EXPECT_GE(compared, 2 * kSecond) << "the tune stopped after a round";
  EXPECT_GE(matches, compared * 9 / 10) << "the second round plays the first one's notes";
}

// The showcase's event runs once by itself, 4 s (240 frames) after the field is entered, as if the
// player confirmed it then.
bool StartShowcaseFourSecondsIn(const std::filesystem::path& data, int eventId) {
  if (!e2etest::RunDemoMapEventsOnce(data, {eventId})) return false;
  return e2etest::EditDemoMap(data, [eventId](MapData& field) {
    for (MapEventRecord& e : field.events)
      if (e.id == eventId) {
        EventCommand wait;
        wait.args = {CommandCode::kWait, 240};
        e.pages.front().commands.insert(e.pages.front().commands.begin(), wait);
        e.pages.front().commandCount = static_cast<int32_t>(e.pages.front().commands.size());
        return true;
      }
    return false;
  });
}

// The music box, started 4 s after the field is entered as if the player confirmed it then: the
// field's tune before it, the theme's 600 Hz intro from its start in the tune's place, and after
// the theme's fade the tune again.
TEST_F(SoundEndToEnd, TheMusicBoxPlaysTheThemeInTheFieldTunesPlaceAndGivesItBack) {
  ASSERT_TRUE(StartShowcaseFourSecondsIn(root / "Data", e2etest::kSoundShowcaseEvent));
  int intro = -1, fadeEnd = -1, back = -1;
  auto follow = [&](const Windows& level) {
    intro = level.Find(0, [&](int w) { return level(w, kThemeIntro) > kTheme; });
    fadeEnd = level.Find(intro + kSecond, [&](int w) {
      return level(w, kThemeIntro) < kQuiet && level(w, kThemeBody) < kQuiet;
    });
    back = level.Find(fadeEnd, [&](int w) { return LoudestFieldNote(level, w) > kNote; });
    return back < level.count;
  };
  EXPECT_EQ(Run([&] {
              std::vector<float> heard = Heard();
              return follow(Windows(heard));
            }, 60000), 0);
  const std::vector<float> heard = Heard();
  Windows level(heard);
  ASSERT_TRUE(follow(level)) << "intro " << intro << ", fade end " << fadeEnd << ", tune back " << back << " of "
                             << level.count << " windows";
  const int before = level.Find(0, [&](int w) { return LoudestFieldNote(level, w) > kNote; });
  EXPECT_LT(before + kSecond, intro) << "the field's tune played before the music box";
  // The intro's second (its first window may hold the tune's last moment): the theme alone.
  for (int w = intro + 1; w < intro + 18; ++w) {
    EXPECT_GT(level(w, kThemeIntro), kTheme) << "window " << w - intro << " of the intro";
    // The theme's tone spreads a little into the notes' bands; a note itself starts near 0.08.
    EXPECT_LT(LoudestFieldNote(level, w), kNote) << "the tune stopped for the theme, window " << w - intro;
  }
  EXPECT_LT(back - fadeEnd, 3 * kSecond) << "the tune came back soon after the theme's fade";
}

// The piano, started 4 s after the field is entered: the field's tune gives way to its MIDI song
// (a second and more without the tune's notes), and once the song has faded the tune comes back.
TEST_F(SoundEndToEnd, ThePianoGivesTheFieldItsTuneBackAtItsEnd) {
  ASSERT_TRUE(StartShowcaseFourSecondsIn(root / "Data", e2etest::kMidiShowcaseEvent));
  int before = -1, silent = -1, back = -1;
  auto follow = [&](const Windows& level) {
    auto tune = [&](int w) { return LoudestFieldNote(level, w) > kNote; };
    before = level.Find(0, tune);
    // The tune's own rest is 0.4 s: a whole second without a note is the piano's song.
    silent = level.Find(before + 1, [&](int w) {
      if (w + kSecond > level.count) return false;
      for (int i = w; i < w + kSecond; ++i)
        if (LoudestFieldNote(level, i) > kQuiet) return false;
      return true;
    });
    back = level.Find(silent + kSecond, tune);
    return back < level.count;
  };
  EXPECT_EQ(Run([&] {
              std::vector<float> heard = Heard();
              return follow(Windows(heard));
            }, 90000), 0);
  const std::vector<float> heard = Heard();
  Windows level(heard);
  ASSERT_TRUE(follow(level)) << "tune from window " << before << ", silent from " << silent << ", back at " << back
                             << " of " << level.count << " windows";
  EXPECT_LT(before + kSecond, silent) << "the field's tune played before the piano";
}

// The door, opened 4 s after the field is entered as if the player confirmed it then: the field's
// wind (its BGS, 110 Hz) is heard outside, and in the house it has stopped.
TEST_F(SoundEndToEnd, TheHouseStopsTheFieldsWind) {
  constexpr double kWind = 110;
  int door = -1;
  ASSERT_TRUE(e2etest::EditDemoMap(root / "Data", [&](MapData& field) {
    for (MapEventRecord& e : field.events)
      if (e.x == demo::kHouseDoorX && e.y == demo::kHouseDoorY) {
        door = e.id;
        EventCommand wait;
        wait.args = {CommandCode::kWait, 240};
        e.pages.front().commands.insert(e.pages.front().commands.begin(), wait);
        e.pages.front().commandCount = static_cast<int32_t>(e.pages.front().commands.size());
      }
    return door >= 0;
  }));
  ASSERT_TRUE(e2etest::RunDemoMapEventsOnce(root / "Data", {door}));
  // The field's first note marks its entry; the door opens 4 s later and its wipe takes half a
  // second: from 6 s on the player is in the house.
  int first = -1;
  auto follow = [&](const Windows& level) {
    first = level.Find(0, [&](int w) { return LoudestFieldNote(level, w) > kNote; });
    return first + 9 * kSecond < level.count;
  };
  EXPECT_EQ(Run([&] {
              std::vector<float> heard = Heard();
              return follow(Windows(heard));
            }, 60000), 0);
  const std::vector<float> heard = Heard();
  Windows level(heard);
  ASSERT_TRUE(follow(level)) << "the run was not heard long enough (first note in window " << first << " of "
                             << level.count << ")";
  double outside = 0, inside = 0;
  for (int w = first + kSecond; w < first + 3 * kSecond; ++w) outside = std::max(outside, level(w, kWind));
  for (int w = first + 6 * kSecond; w < first + 9 * kSecond; ++w) inside = std::max(inside, level(w, kWind));
  EXPECT_GT(outside, 2 * kQuiet) << "no wind on the field";
  EXPECT_LT(inside, kQuiet) << "the wind blows in the house (" << outside << " outside)";
}

}  // namespace
