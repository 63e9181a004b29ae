// Fingerprint of the demo run in process: the demo is written to a temporary folder and played
// headless on a stepped clock through a fixed script of keys (the greeting, which closes by itself;
// the picture gallery, music box and piano confirmed from the path below the start; the sign with
// its choice and name entry; the notice board; the well). Prints a hash of the back buffer and of
// the mixed audio per block of frames, then of the whole run. Run it before and after a change that
// must not change behaviour and compare the outputs; compare only outputs of the same build
// configuration (float mixing may round differently under other flags).
//
//   cmake --build build-test --target demo_fingerprint
//   build-test/demo_fingerprint [frames per block, default 60] > after.txt; diff before.txt after.txt
//
// Exits 0 when the whole script ran, 1 when a step never finished (the stage lines tell where), 2
// when the demo did not start.
//
// Everything that could vary between runs is fixed: time (the platform clock is the stepped
// clock), the calendar, the time zone, the random seed, no audio device (the mixer is rendered
// here, one 60th of a second per map update).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "services/random.h"
#include "interp/event_interpreter.h"
#include "map/game_player.h"
#include "platform/audio_mixer.h"
#include "present/text/choice_window.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_run.h"
#include "tests/support/temp_folder.h"
// The test programs' leak suppressions (caches that system libraries keep for the whole process).
#include "tests/support/sanitizer_defaults.cpp"

namespace {

using testsupport::DemoRun;
using Step = DemoRun::Step;

constexpr int kAudioRate = 48000;
constexpr int kAudioFramesPerUpdate = kAudioRate / 60;
constexpr int kMaxFrames = 6000;

// FNV-1a over 32-bit words.
struct Hash {
  uint64_t value = 14695981039346656037ull;
  void Add(uint32_t word) {
    value ^= word;
    value *= 1099511628211ull;
  }
  void Add(uint64_t word) {
    Add(static_cast<uint32_t>(word));
    Add(static_cast<uint32_t>(word >> 32));
  }
};

uint64_t FrameHash() {
  platform::SurfaceView s = platform::BackBuffer();
  Hash h;
  h.Add(static_cast<uint32_t>(s.width));
  h.Add(static_cast<uint32_t>(s.height));
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* row = s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.stride);
    for (int x = 0; x < s.width; ++x) h.Add(row[x] & 0xFFFFFFu);
  }
  return h.value;
}

uint64_t AudioHash(const std::vector<float>& samples) {
  Hash h;
  for (float f : samples) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof bits);
    h.Add(bits);
  }
  return h.value;
}

// The stepped clock is the platform's clock too, so the frame counter's rate measurement, the play
// time and the title fades see the same time on every run.
DemoRun* gRun = nullptr;
int64_t SteppedNow() { return gRun->clock.now; }
void SteppedSleep(int64_t micros) { gRun->clock.now += micros; }
int64_t FixedCalendar() { return 1798761600; }  // 2027-01-01 00:00 UTC
uint32_t FixedTicks() { return 123456789u; }

bool Idle() { return !gWindowHandOver.windowOpen && gMainInterpreter.IsIdle(); }
bool MessageShown() { return gWindowHandOver.windowOpen && gWindowHandOver.messageFullyShown; }

// Prints where the script has got to, so that a difference can be placed.
Step Mark(const char* stage) {
  return DemoRun::Do([stage] { std::printf("stage %s at frame %d\n", stage, gGameMap.frameCounter); });
}

void Add(std::vector<Step>& script, std::vector<Step> steps) {
  script.insert(script.end(), steps.begin(), steps.end());
}

bool AtRest() { return gPlayer.realX == gPlayer.TargetRealX() && gPlayer.realY == gPlayer.TargetRealY(); }

// Holds `key` until the player stands on tile column `tile` (a row for the up and down keys),
// then lets go and waits until the step has ended and the player stands still on the tile.
void WalkTo(std::vector<Step>& script, SDL_Scancode key, int tile) {
  const bool vertical = key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN;
  Add(script, {[key, tile, vertical](int elapsed) {
                 if (elapsed == 0) DemoRun::Press(key);
                 if ((vertical ? gPlayer.y : gPlayer.x) != 2 * tile) return false;
                 DemoRun::Release(key);
                 return true;
               },
               DemoRun::Until([] { return AtRest() && !gPlayer.IsBusy(); })});
}

// Turns to face `key`'s way (a tap too short to take a step) and confirms: talks to what stands
// there.
std::vector<Step> Confirm(SDL_Scancode key) {
  return {DemoRun::Hold(key, 6), DemoRun::Wait(4), DemoRun::Tap(SDL_SCANCODE_RETURN)};
}

// Closes the message shown and waits until nothing runs, then `settle` frames more.
std::vector<Step> Dismiss(int settle) {
  return {DemoRun::Wait(5), DemoRun::Tap(SDL_SCANCODE_RETURN), DemoRun::Until(Idle), DemoRun::Wait(settle)};
}

// Confirms the showcase below the path at column `x` and waits until its script has run to the end.
void Showcase(std::vector<Step>& script, const char* name, SDL_Scancode side, int x) {
  WalkTo(script, side, x);
  Add(script, Confirm(SDL_SCANCODE_DOWN));
  Add(script, {DemoRun::Until([] { return gMainInterpreter.IsRunning(); }), Mark(name),
               DemoRun::Until([] { return !gMainInterpreter.IsRunning(); }), DemoRun::Wait(30)});
}

std::vector<Step> Script() {
  using namespace demo;
  using D = DemoRun;
  std::vector<Step> s;
  // The greeting shows at once and closes by itself, while the player may already walk.
  Add(s, {D::Until([] { return gWindowHandOver.windowOpen; }), Mark("greeting"), D::Until(Idle), D::Wait(5)});
  // The showcases on the row below the path south of the start: pictures, sound, MIDI.
  WalkTo(s, SDL_SCANCODE_DOWN, kStartY + 1);
  Showcase(s, "picture gallery", SDL_SCANCODE_LEFT, kGalleryX);
  Showcase(s, "music box", SDL_SCANCODE_RIGHT, kMusicBoxX);
  Showcase(s, "piano", SDL_SCANCODE_RIGHT, kPianoX);
  // The sign, one tile east of the start and a row up: its words, the choice and the answer.
  WalkTo(s, SDL_SCANCODE_UP, kStartY);
  Add(s, Confirm(SDL_SCANCODE_UP));
  Add(s, {D::Until([] {
            return gWindowHandOver.messageFullyShown && gCurrentChoiceWindow && gCurrentChoiceWindow->open &&
                   gCurrentChoiceWindow->openDelay <= 0;
          }),
          Mark("sign choice"), D::Wait(5), D::Tap(SDL_SCANCODE_DOWN), D::Wait(5), D::Tap(SDL_SCANCODE_RETURN),
          D::Until([] { return MessageShown() && gWindowHandOver.lastMessageText.find("villager") != std::string::npos; }),
          D::Wait(5), D::Tap(SDL_SCANCODE_RETURN)});
  // The name entry: typed text, a composition shown and withdrawn, confirmed; then the greeting.
  Add(s, {D::Until([] { return gTextInputOpen == 1 && gMainInterpreter.textInputHandle != 0; }),
          Mark("name entry"), D::Wait(5), D::Do([] { PushText("Alice"); }), D::Wait(5),
          D::Do([] { PushComposition("かな"); }), D::Wait(5), D::Do([] { PushComposition(""); }),
          D::Tap(SDL_SCANCODE_RETURN), D::Until([] { return gTextInputOpen == 0; }), D::Until(MessageShown)});
  Add(s, Dismiss(5));
  // The notice board, further east on the same row: the moved message, then the mist.
  WalkTo(s, SDL_SCANCODE_RIGHT, kNoticeBoardX);
  Add(s, Confirm(SDL_SCANCODE_UP));
  Add(s, {D::Until(MessageShown), Mark("notice board")});
  Add(s, Dismiss(10));
  // The well, back west in the start column and south past the path: the map display freezes,
  // then comes back.
  WalkTo(s, SDL_SCANCODE_LEFT, kWellX);
  WalkTo(s, SDL_SCANCODE_DOWN, kWellY - 1);
  Add(s, Confirm(SDL_SCANCODE_DOWN));
  Add(s, {D::Until([] { return gSystemState.mapDisplayLive == 0; }), Mark("well frozen"),
          D::Until([] { return gSystemState.mapDisplayLive != 0; }), Mark("well released"), D::Wait(30)});
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const int block = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  InstallShellHooks();
  testsupport::TempFolder folder{"grux_fingerprint"};
  DemoRun run;
  gRun = &run;
  platform::SetTimeSourceForTests(SteppedNow, SteppedSleep);
  platform::SetWallClockForTests(FixedCalendar);
  platform::SetTimeZoneForTests("UTC");
  SetRandomTickSource(FixedTicks);
  platform::MixerUseNoDevice(kAudioRate);

  std::string error = run.Start(folder.path(), false);
  if (!error.empty()) {
    std::fprintf(stderr, "demo_fingerprint: %s\n", error.c_str());
    return 2;
  }
  GenerateRandom(2, 20261212u);

  std::vector<float> audio(static_cast<size_t>(kAudioFramesPerUpdate) * 2);
  Hash allFrames, allAudio, blockFrames, blockAudio;
  int frames = 0, blockStart = -1;
  float blockPeak = 0;
  auto endBlock = [&](int last) {
    if (blockStart < 0) return;
    std::printf("frames %5d-%5d video %016llx audio %016llx peak %.3f\n", blockStart, last,
                static_cast<unsigned long long>(blockFrames.value), static_cast<unsigned long long>(blockAudio.value),
                static_cast<double>(blockPeak));
    blockFrames = Hash();
    blockAudio = Hash();
    blockStart = -1;
    blockPeak = 0;
  };
  int lastFrame = -1;
  std::vector<Step> script = Script();
  size_t done = run.RunSteps(script, kMaxFrames, [&](int frame) {
    if (blockStart < 0) blockStart = frame;
    uint64_t picture = FrameHash();
    platform::MixerRender(audio.data(), kAudioFramesPerUpdate);
    uint64_t sound = AudioHash(audio);
    for (float f : audio) blockPeak = std::max(blockPeak, std::abs(f));
    blockFrames.Add(picture);
    blockAudio.Add(sound);
    allFrames.Add(picture);
    allAudio.Add(sound);
    ++frames;
    lastFrame = frame;
    if (frames % block == 0) endBlock(frame);
  });
  endBlock(lastFrame);
  std::printf("all frames (%d) video %016llx\n", frames, static_cast<unsigned long long>(allFrames.value));
  std::printf("all audio (%d stereo frames at %d Hz) %016llx\n", frames * kAudioFramesPerUpdate, kAudioRate,
              static_cast<unsigned long long>(allAudio.value));
  std::printf("script steps done %zu of %zu; player at %d,%d; name \"%s\"\n", done, script.size(), gPlayer.x,
              gPlayer.y, gVariables.GetString(demo::kNameVariable).c_str());
  std::string log = ReadFile(gStartup.exeFolder + "Game_ErrorLog.txt");
  std::printf("error log: %s\n", log.empty() ? "empty" : log.c_str());
  std::fflush(stdout);
  run.Stop();
  platform::SetTimeSourceForTests(nullptr, nullptr);
  return done == script.size() ? 0 : 1;
}
