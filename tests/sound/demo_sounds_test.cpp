// The demo's sounds as the player hears them, rendered from the real mixer in process: the wind
// loops without a dip at its seam, and the sign's choice clicks when its cursor moves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio_mixer.h"
#include "present/sound/sound_manager.h"
#include "interp/event_interpreter.h"
#include "present/text/choice_window.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

constexpr int kRate = 48000;
constexpr int kFramesPerUpdate = kRate / 60;

// The RMS of 50 ms windows of interleaved stereo samples, one starting every 5 ms (so that one
// window centres on any short dip).
std::vector<double> WindowRms(const std::vector<float>& stereo) {
  const size_t window = kRate / 20, step = kRate / 200;
  std::vector<double> out;
  for (size_t start = 0; (start + window) * 2 <= stereo.size(); start += step) {
    double sum = 0;
    for (size_t i = start * 2; i < (start + window) * 2; ++i) sum += double(stereo[i]) * stereo[i];
    out.push_back(std::sqrt(sum / double(window * 2)));
  }
  return out;
}

class DemoSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MixerUseNoDevice(kRate);
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  }
  // Renders one update's worth of the mix; appends it to `heard` while `listening`.
  void Listen() {
    platform::MixerRender(update.data(), kFramesPerUpdate);
    if (listening) heard.insert(heard.end(), update.begin(), update.end());
  }

  testsupport::TempFolder folder{"grux_demo_sounds"};
  DemoSession session;
  std::vector<float> update = std::vector<float>(static_cast<size_t>(kFramesPerUpdate) * 2);
  std::vector<float> heard;
  bool listening = false;
};

TEST_F(DemoSounds, TheWindLoopsWithoutADip) {
  // The field's music stopped: only the wind (BGS) is left, through more than two of its loops.
  size_t done = session.RunSteps(
      {
          DemoSession::Wait(5),
          DemoSession::Do([] { gSoundManager.Play(SoundKind::kBgm, kSoundIdStop, 0, 0, -1); }),
          DemoSession::Wait(30),
          DemoSession::Do([&] { listening = true; }),
          DemoSession::Wait(300),
      },
      1000, [&](int) { Listen(); });
  ASSERT_EQ(done, 5u);
  std::vector<double> rms = WindowRms(heard);
  ASSERT_GE(rms.size(), 900u);
  std::vector<double> sorted = rms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  ASSERT_GT(median, 0.001) << "the wind is heard";
  const auto quietest = std::min_element(rms.begin(), rms.end());
  EXPECT_GE(*quietest, 0.8 * median) << "at " << 5 * (quietest - rms.begin()) << " ms";
}

TEST_F(DemoSounds, TheChoiceCursorClicksWhenItMoves) {
  // The start-up sets the windows' sounds; here it is marked done, so they are set as it does.
  for (size_t i = 0; i < gCommonEvents.size(); ++i)
    if (gCommonEvents[i].name == "Start-up") gMainInterpreter.Start(&gCommonEvents[i].commands, -1, gCommonEvents[i].id);
  double before = -1, after = -1;
  auto energy = [&] {
    double sum = 0;
    for (float f : heard) sum += double(f) * f;
    heard.clear();
    return sum;
  };
  size_t done = session.RunSteps(
      {
          // The greeting closes by itself; then the music and the wind are stopped.
          DemoSession::Until([] { return !gMainInterpreter.IsRunning(); }),
          DemoSession::Do([] {
            gSoundManager.Play(SoundKind::kBgm, kSoundIdStop, 0, 0, -1);
            gSoundManager.Play(SoundKind::kBgs, kSoundIdStop, 0, 0, -1);
          }),
          // One step east, face the sign to the north and read it.
          DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_RIGHT); }),
          DemoSession::Until([] { return gPlayer.x == 2 * (demo::kStartX + 1); }),
          DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_RIGHT); }),
          DemoSession::Wait(12),
          DemoSession::Hold(SDL_SCANCODE_UP, 6),
          DemoSession::Wait(6),
          DemoSession::Tap(SDL_SCANCODE_RETURN),
          // The choice opens under the fully shown message by itself.
          DemoSession::Until([] {
            return gWindowHandOver.messageFullyShown && gCurrentChoiceWindow && gCurrentChoiceWindow->open &&
                   gCurrentChoiceWindow->openDelay <= 0;
          }),
          DemoSession::Wait(20),
          DemoSession::Do([&] {
            listening = true;
            heard.clear();
          }),
          DemoSession::Wait(6),
          DemoSession::Do([&] { before = energy(); }),
          DemoSession::Tap(SDL_SCANCODE_DOWN),
          DemoSession::Wait(4),
          DemoSession::Do([&] { after = energy(); }),
      },
      1200, [&](int) { Listen(); });
  ASSERT_EQ(done, 17u);
  EXPECT_EQ(gCurrentChoiceWindow->cursor, 1) << "the cursor moved a row";
  EXPECT_LT(before, 1e-6) << "silence before the key";
  EXPECT_GT(after, 1.0) << "the cursor sound after it";
}

}  // namespace
