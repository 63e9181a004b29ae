// Game headless on the demo with damaged sound files in place of its own: effects holding an
// infinity or a NaN, and a theme whose header lies about its length and whose rate changes. The
// player still hears the theme and the game keeps its pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "tests/sound/game_audio_run.h"
#include "tests/support/demo_map_edit.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"

namespace {

using soundtest::kSecond;
using soundtest::SoundEndToEnd;
using soundtest::Windows;

constexpr double kDamagedTheme = 0.1;  // the theme's tones (amplitude 0.3 at volume 80)

// Every effect and background sound becomes a 64-byte float WAV: a non-finite sample, then
// zeros. The showcase, run as the field is entered, plays three effects over the theme's body:
// nothing written is NaN, and the theme is heard in every window from its start until its fade
// begins.
TEST_F(SoundEndToEnd, EffectsWithNonFiniteSamplesLeaveTheThemeHeard) {
  ASSERT_TRUE(e2etest::RunDemoMapEventsOnce(root / "Data", {e2etest::kSoundShowcaseEvent}));
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    const std::vector<uint8_t> wav = EncodeFloatWav({bad, 0, 0, 0, 0}, 1, 8000);
    ASSERT_EQ(wav.size(), 64u);
    int replaced = 0;
    for (const char* folder : {"SE", "BGS"})
      for (const auto& entry : std::filesystem::directory_iterator(root / "Data" / folder)) {
        WriteData(std::string(folder) + "/" + entry.path().filename().string(), wav);
        ++replaced;
      }
    ASSERT_GE(replaced, 5);
    // Three seconds from the theme's start: its intro, its body and the effects over it.
    auto played = [&] {
      std::vector<float> heard = Heard();
      Windows level(heard);
      int intro = level.Find(0, [&](int w) { return level(w, 600) > kDamagedTheme; });
      return intro + 3 * kSecond < level.count;
    };
    EXPECT_EQ(Run(played, 120000), 0);
    const std::vector<float> heard = Heard();
    size_t nonFinite = 0;
    for (float v : heard) nonFinite += std::isfinite(v) ? 0 : 1;
    EXPECT_EQ(nonFinite, 0u) << "of " << heard.size() << " samples";
    Windows level(heard);
    const int intro = level.Find(0, [&](int w) { return level(w, 600) > kDamagedTheme; });
    ASSERT_LT(intro + 3 * kSecond, level.count) << "the theme never played";
    // The effects start 80 frames after the theme, its fade 45 frames later.
    for (int w = intro + 1; w < intro + 36; ++w)
      ASSERT_GT(level(w, 600) + level(w, 750), 0.12) << "window " << w - intro << " after the theme's start";
  }
}

// The theme replaced by an MP3 whose header claims 2,114,079,044 frames and whose rate changes
// after its first frames: the game goes on to its 200th frame, and the MP3's first frames are
// heard. The showcase plays the theme as the field is entered.
TEST_F(SoundEndToEnd, ALyingMp3ThemeKeepsTheGamesPace) {
  ASSERT_TRUE(e2etest::RunDemoMapEventsOnce(root / "Data", {e2etest::kSoundShowcaseEvent}));
  // The newest frame the dummy video driver has saved into the game's folder; the saved frames
  // are deleted as they are seen.
  auto takeSavedFrames = [&] {
    long newest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("SDL_window", 0) != 0 || entry.path().extension() != ".bmp") continue;
      newest = std::max(newest, std::strtol(name.c_str() + name.rfind('-') + 1, nullptr, 10));
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
    return newest;
  };
  // The seconds from the start until the 200th frame is presented; -1 when it never comes.
  auto secondsTo200thFrame = [&] {
    takeSavedFrames();  // what an earlier run left
    const auto begin = std::chrono::steady_clock::now();
    double seconds = -1;
    Run([&] {
      if (takeSavedFrames() < 200) return false;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      return true;
    }, 180000, {"SDL_VIDEO_DUMMY_SAVE_FRAMES=1"});
    return seconds;
  };
  // How the pace compares with the real theme's depends on the machine's load, so the time is
  // printed, not compared: a decoder walking the claimed frames would hang the game (and the
  // lying file's load itself is checked in decoder_test.cpp).
  WriteData(demo::kThemeMusicOgg, soundtest::LyingMp3());
  const double lying = secondsTo200thFrame();
  ASSERT_GT(lying, 0) << "the 200th frame never came with the lying theme";
  std::printf("the 200th frame after %.2f s with the lying theme\n", lying);
  const std::vector<float> heard = Heard();
  Windows level(heard);
  // Its first frames loop: the tone about half of the time.
  EXPECT_LT(level.Find(0, [&](int w) { return level(w, 600) > 0.03; }), level.count) << "the MP3 was not heard";
}

}  // namespace
