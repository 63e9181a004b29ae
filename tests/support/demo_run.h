// The generated demo run in process: written to a temporary folder, loaded, through title
// processing, then the real frame loop on a stepped clock, with keys pushed as SDL events and the
// back buffer read between frames. No test framework here: the tests use it through DemoSession
// (demo_session.h), tools/demo_fingerprint.cpp directly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "app/game_scene.h"
#include "app/input_replay.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "app/title_processing.h"
#include "app/window_caption.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/tile_set.h"
#include "interp/common_event_slot.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "platform/back_buffer.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/sound/sound_manager.h"
#include "state/system_state.h"
#include "tests/support/window_events.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"
#include "interp/event_interpreter.h"
#include "present/text/window_hand_over.h"
#include "tests/support/scene_records.h"

namespace testsupport {

// Time moves only by the loop's own waits and pumps. `onFrame` runs once per map update, between
// frames, with the map's frame counter; returning false (or passing `maxFrames`) closes the window,
// which ends the frame loop.
class DemoStepClock : public PacingClock {
 public:
  int64_t NowMicros() override { return now; }
  void SleepPumping(int ms) override {
    now += int64_t{ms} * 1000;
    Between();
  }
  bool Pump() override {
    now += 100;
    Between();
    return DxPumpMessages() != 0;
  }
  void Between() {
    if (gGameMap.frameCounter == lastFrame) return;
    lastFrame = gGameMap.frameCounter;
    if (!closed && (lastFrame >= maxFrames || !onFrame || !onFrame(lastFrame))) {
      closed = true;
      PushQuit();
    }
  }
  int64_t now = 5000000;
  int lastFrame = -1;
  int maxFrames = 2000;
  bool closed = false;
  std::function<bool(int)> onFrame;
};

// Marks the demo's start-up greeting and its run-once automatic pages as done, so that a walk
// starts at the first frame and nothing covers the map.
inline void SkipDemoStartEvents() {
  auto startUp = gCommonEventIdsByName.find("Start-up");
  if (startUp != gCommonEventIdsByName.end()) gVariables.SetNumber(15000000 + startUp->second * 100 + 99, 1);
  for (int32_t id : demo::kAutoPageDoneVariables) gVariables.SetNumber(id, 1);
}

class DemoRun {
 public:
  // Writes the demo into `folder` (its "Data/" below it), starts the headless window and runs title
  // processing; with `skipStartEvents` the greeting and automatic pages are marked done. Empty when
  // all went well, else what failed.
  std::string Start(const std::string& folder, bool skipStartEvents = true) {
    if (!started_) savedClock_ = gPacingClock;
    ResetWorld();
    if (folder.empty()) return "no folder for the demo";
    if (!WriteDemoGame(folder + "/Data/")) return "the demo could not be written";
    // The loading screen's images are read beside the program, which here is a test or a tool.
    BasicDataFile basic = DemoBasicData();
    basic.texts[9].clear();
    basic.texts[10].clear();
    if (!WriteGameDataBytes(folder + "/Data/BasicData/Game.dat", WriteGameDat(basic)))
      return "the demo's Game.dat could not be written";
    savedExe_ = gStartup.exeFolder;
    gStartup.exeFolder = folder + "/";
    gStartup.gameFolder = "Data/";
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    if (!OpenHeadlessWindow()) return "the library did not start";
    started_ = true;
    // Keys count only while the window has the focus.
    PushFocusGained();
    if (!LoadBasicData(gStartup.dataRoot + "BasicData/Game.dat", true)) return "the demo's Game.dat did not load";
    gFirstTitle = true;
    gFirstFade = true;
    LoadDatabases(false);
    BuildDatabaseIndexes();  // as the application's start does, before title processing
    RunTitleProcessing();
    // The scene was built before the databases were loaded: its windows read their images now.
    gDbReadPastEnd = 0;
    scene.Init();
    if (skipStartEvents) SkipDemoStartEvents();
    gPacingClock = &clock;
    gFrameState.measuredFps = 0;
    gFrameState.extraFrameWaitMs = 0;
    ResetInputGlobals();
    gReplayPlaying = false;
    return "";
  }

  ~DemoRun() { Stop(); }

  void Stop() {
    if (!started_) return;
    started_ = false;
    scene.Destroy();
    DxShutdownLibrary();
    // The clock in use before, which outlives this session (a member would not).
    gPacingClock = savedClock_;
    ResetInputGlobals();
    gStartup.exeFolder = savedExe_;
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    gVariables = VariableStore();
    ResetWorld();
  }

  // Runs the frame loop until `onFrame` returns false or the map has run `maxFrames` updates. A
  // closed window stays closed, so a session runs the loop once: put the whole script into one run
  // (`RunSteps` helps).
  void Run(std::function<bool(int)> onFrame, int maxFrames = 3000) {
    clock.onFrame = std::move(onFrame);
    clock.maxFrames = maxFrames;
    scene.RunFrameLoop();
  }

  // One step of a script: called once per frame with the frames since the step began (0 at its
  // first frame); true when it is done, and the next step begins at the next frame.
  using Step = std::function<bool(int elapsed)>;
  // Runs the steps in order; the loop ends after the last one (or at `maxFrames`). Returns how many
  // steps finished, so that a test can tell where a script got stuck. `eachFrame`, when given, runs
  // first at every frame, with the map's frame counter. A step's frames are counted, not taken
  // from the map's counter: a load puts the saved counter back, which may lie behind.
  size_t RunSteps(std::vector<Step> steps, int maxFrames = 3000, std::function<void(int)> eachFrame = {}) {
    size_t index = 0;
    int elapsed = 0;
    Run([&](int frame) {
      if (eachFrame) eachFrame(frame);
      while (index < steps.size()) {
        if (!steps[index](elapsed++)) return true;
        ++index;
        elapsed = 0;
        return index < steps.size();
      }
      return false;
    }, maxFrames);
    return index;
  }
  static Step Wait(int frames) {
    return [frames](int elapsed) { return elapsed >= frames; };
  }
  // Holds a key down for `frames` frames, then lets it go.
  static Step Hold(SDL_Scancode code, int frames) {
    return [code, frames](int elapsed) {
      if (elapsed == 0) Press(code);
      if (elapsed < frames) return false;
      Release(code);
      return true;
    };
  }
  // Presses and releases a key (the game sees it pressed for two frames).
  static Step Tap(SDL_Scancode code) { return Hold(code, 2); }
  static Step Until(std::function<bool()> condition) {
    return [condition](int) { return condition(); };
  }
  static Step Do(std::function<void()> action) {
    return [action](int) {
      action();
      return true;
    };
  }

  static void Press(SDL_Scancode code) { PushKey(code, true); }
  static void Release(SDL_Scancode code) { PushKey(code, false); }

  // A back-buffer pixel as 0xRRGGBB.
  static uint32_t Pixel(int x, int y) {
    platform::SurfaceView s = platform::BackBuffer();
    return s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(x)] & 0xFFFFFFu;
  }

  DemoStepClock clock;
  GameScene scene;

 private:
  // The globals the map and screen live in, as a fresh process has them.
  static void ResetWorld() {
    gBasicData.SetDefaults();
    gSystemState = SystemState();
    ResetMainInterpreter();
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gTransferRequest = TransferRequest();
    gCommonEventSlots.clear();
    gGameMap = GameMap();
    gPlayer = Game_Player();
    // A later test would otherwise run the demo's common events and look for its tile images.
    gCommonEvents = CommonEventList();
    gTileSets = TileSetList();
  }

  PacingClock* savedClock_ = nullptr;
  std::string savedExe_;
  bool started_ = false;
};

}  // namespace testsupport
