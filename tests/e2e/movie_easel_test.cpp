// The demo's second easel in process, to its movie: the player walks to the easel and confirms it;
// picture 48 shows the looping movie. Every frame the picture's area on the back buffer shows the
// movie's frame at the movie's own time, stands still while the effect command has it paused,
// shows the sought frame, and moves on when played again; the movie's tone is in the mixed sound
// while it plays and not while it is paused. The clock is the session's stepped one, and each
// frame waits for the frame due (a wait that only catches a hang), so what a frame shows does not
// depend on the speed of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/dx_movie.h"
#include "platform/dx_system.h"
#include "platform/movie_playback.h"
#include "present/picture/picture_list.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/demo_easel.h"
#include "tests/support/demo_session.h"
#include "tools/writers/movie_writer.h"

namespace {

using testsupport::DemoSession;

constexpr int kRate = 48000;
constexpr int kFramesPerUpdate = kRate / 60;
constexpr int kMoviePicture = demo::kShowcaseFirstPicture + 8;
constexpr int kMovieFrames = 30;  // the generated movie: one second at 30 frames a second
constexpr int64_t kMovieFrameMicros = 33333;
constexpr double kToneHz = 440.0;

DemoSession* gSession = nullptr;
int64_t SteppedNow() { return gSession->clock.now; }
void SteppedSleep(int64_t micros) { gSession->clock.now += micros; }

const PictureRecord* MoviePicture() {
  const size_t at = FindPictureIndex(kMoviePicture);
  if (at >= gPictureList.records.size() || gPictureList.records[at].number != kMoviePicture) return nullptr;
  return &gPictureList.records[at];
}

// Where the script has got to with the movie.
enum class Stage { kNone, kPlaying, kPaused, kSought, kPlayingAgain };

// One presented frame as the test saw it between frames.
struct Seen {
  Stage stage = Stage::kNone;
  int shown = -1;   // the movie frame the picture's area shows
  int timeMs = -1;  // the movie's time
  std::vector<float> sound;
};

class MovieEasel : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MixerUseNoDevice(kRate);
    gSession = &session;
    platform::SetTimeSourceForTests(SteppedNow, SteppedSleep);
    platform::SetMovieFrameWaitForTests(30'000'000);
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  }
  void TearDown() override {
    session.Stop();
    platform::SetMovieFrameWaitForTests(-1);
    platform::SetTimeSourceForTests(nullptr, nullptr);
    gSession = nullptr;
  }

  // Follows the picture's record through the script's stages; records what the frame shows.
  void Look() {
    const PictureRecord* p = MoviePicture();
    Seen s;
    s.sound.resize(static_cast<size_t>(kFramesPerUpdate) * 2);
    platform::MixerRender(s.sound.data(), kFramesPerUpdate);
    if (p != nullptr && p->isMovie == 1) {
      const bool playing = p->moviePlaying == 1;
      if (stage == Stage::kNone && playing) stage = Stage::kPlaying;
      if (stage == Stage::kPlaying && !playing) stage = Stage::kPaused;
      if (stage == Stage::kPaused && p->movieSeekMs == demo::kShowcaseMovieSeekMs) stage = Stage::kSought;
      if (stage == Stage::kSought && playing) stage = Stage::kPlayingAgain;
      s.timeMs = DxMovieTimeMs(p->graph);
      // The left half of the movie (160 x 120, centred) holds its frame's colour.
      s.shown = NearestMovieFrame(DemoSession::Pixel(demo::kShowcaseMovieX - 40, demo::kShowcaseMovieY), kMovieFrames);
    } else if (stage != Stage::kNone) {
      erased = true;
    }
    s.stage = stage;
    seen.push_back(std::move(s));
  }

  std::vector<const Seen*> In(Stage stage) const {
    std::vector<const Seen*> out;
    for (const Seen& s : seen)
      if (s.stage == stage) out.push_back(&s);
    return out;
  }

  // The tone's level over the sound of the frames given.
  static double Tone(const std::vector<const Seen*>& frames) {
    std::vector<float> all;
    for (const Seen* s : frames) all.insert(all.end(), s->sound.begin(), s->sound.end());
    return all.empty() ? 0 : soundtest::ToneLevel(all.data(), static_cast<int>(all.size() / 2), 2, kToneHz, kRate);
  }

  testsupport::TempFolder folder{"grux_movie_easel"};
  DemoSession session;
  Stage stage = Stage::kNone;
  bool erased = false;
  std::vector<Seen> seen;
};

// The movie frame due at `ms` of the movie's time (whole milliseconds, so either of two).
bool DueAt(int shown, int ms) {
  const int64_t low = int64_t{ms} * 1000 / kMovieFrameMicros;
  const int64_t high = (int64_t{ms} * 1000 + 999) / kMovieFrameMicros;
  // The back buffer was drawn before the frame's presentation moved the movie on by one frame of
  // the game (half a frame of the movie): the frame shown is the one due then or now.
  return shown >= low - 1 && shown <= high;
}

TEST_F(MovieEasel, TheEaselsMovieMovesWithItsTimeStandsWhilePausedAndIsHeardWhilePlaying) {
  std::vector<DemoSession::Step> script = {DemoSession::Wait(10)};
  testsupport::ConfirmTheEasel(script);
  script.push_back(DemoSession::Until([&] { return erased; }));
  size_t done = session.RunSteps(script, 3000, [&](int) { Look(); });
  ASSERT_EQ(done, 9u) << "the script stopped before the movie's picture was erased";

  const auto playing = In(Stage::kPlaying), paused = In(Stage::kPaused), sought = In(Stage::kSought),
             again = In(Stage::kPlayingAgain);
  ASSERT_GE(playing.size(), 20u);
  ASSERT_GE(paused.size(), 10u);
  ASSERT_GE(sought.size(), 10u);
  ASSERT_GE(again.size(), 20u);

  // Playing: the area shows the frame due at the movie's time at every frame, and so changes as
  // the movie's frames do (a new one every second frame of the game at 60 and 30 a second).
  // At the end it starts again ("_loop" in its name): the frame of the restart was drawn before it.
  auto inStep = [](const std::vector<const Seen*>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
      if (i > 0 && frames[i]->timeMs < frames[i - 1]->timeMs) continue;
      EXPECT_TRUE(DueAt(frames[i]->shown, frames[i]->timeMs))
          << "frame " << i << ": " << frames[i]->shown << " at " << frames[i]->timeMs << " ms";
    }
  };
  inStep(playing);
  int changes = 0;
  for (size_t i = 1; i < playing.size(); ++i) changes += playing[i]->shown != playing[i - 1]->shown ? 1 : 0;
  EXPECT_GE(changes, static_cast<int>(playing.size()) / 3);

  // Paused: neither the time nor the picture moves (the first frame may still show the last step).
  for (size_t i = 1; i < paused.size(); ++i) {
    EXPECT_EQ(paused[i]->timeMs, paused[1]->timeMs);
    EXPECT_EQ(paused[i]->shown, paused[1]->shown);
  }
  // Sought while paused: the frame at half a second shows and stays.
  const int soughtFrame = static_cast<int>(int64_t{demo::kShowcaseMovieSeekMs} * 1000 / kMovieFrameMicros);
  for (size_t i = 2; i < sought.size(); ++i) {
    EXPECT_EQ(sought[i]->timeMs, demo::kShowcaseMovieSeekMs);
    EXPECT_EQ(sought[i]->shown, soughtFrame);
  }
  // Played again: on from the sought frame, in step with the time.
  EXPECT_GE(again[1]->shown, soughtFrame);
  inStep(again);

  // The movie's tone is in the mix while it plays and gone while it is paused (the field's music
  // and wind play on all the while).
  const double heard = Tone(playing), silent = Tone(paused), heardAgain = Tone(again);
  EXPECT_GT(heard, 0.1);
  EXPECT_GT(heardAgain, 0.1);
  EXPECT_LT(silent, heard / 4);
}

}  // namespace
