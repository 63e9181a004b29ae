// End to end on the generated demo: the sign's event runs its message command, and the back buffer
// shows the icon, the coloured word, the Japanese line and the page cursor; the Enter key closes
// the window and leaves the message area as it was.
#include <SDL.h>

#include <functional>
#include <vector>

#include "app/game_scene.h"
#include "app/input_replay.h"
#include "app/input_state.h"
#include "app/title_processing.h"
#include "app/window_caption.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interp/variable_store.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "platform/back_buffer.h"
#include "platform/dx_system.h"
#include "present/text/message_window.h"
#include "tests/map/map_test_support.h"
#include "tests/support/headless_window.h"
#include "tests/support/demo_session.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

namespace {

// Time moves by the loop's own waits; `onFrame` runs between frames, and the window closes once
// it says so.
class StepClock : public PacingClock {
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
    if (!closed && (lastFrame > 900 || !onFrame(lastFrame))) {
      closed = true;
      PushQuit();
    }
  }
  int64_t now = 5000000;
  int lastFrame = -1;
  bool closed = false;
  std::function<bool(int)> onFrame;
};

uint32_t BackPixel(int x, int y) {
  platform::SurfaceView s = platform::BackBuffer();
  return s.pixels[y * s.stride + x] & 0xFFFFFFu;
}

class DemoSignTest : public maptest::MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(WriteDemoGame(folder.path() + "/Data/"));
    BasicDataFile basic = DemoBasicData();
    basic.texts[9].clear();  // no loading screen images beside the test program
    basic.texts[10].clear();
    ASSERT_TRUE(WriteGameDataBytes(folder.path() + "/Data/BasicData/Game.dat", WriteGameDat(basic)));
    savedExe = gExeFolder;
    gExeFolder = folder.path() + "/";
    gGameFolder = "Data/";
    gDataRoot = gExeFolder + gGameFolder;
    DxSetScreenMode(640, 480, 32, 60);
    DxChangeWindowMode(1);
    ASSERT_EQ(DxStartLibrary(), 0);
    PushFocusGained();
    ASSERT_TRUE(LoadBasicData(gDataRoot + "BasicData/Game.dat", true));
    gFirstTitle = true;
    gFirstFade = true;
    LoadDatabases(false);
    RunTitleProcessing();
    // The demo greets the player and runs its showcases at the start; these checks want the map
    // without a message or a picture.
    testsupport::SkipDemoStartEvents();
    scene.Init();
    gPacingClock = &clock;
    gMeasuredFps = 0;
    gExtraFrameWaitMs = 0;
    ResetInputGlobals();
    gReplayPlaying = false;
  }
  void TearDown() override {
    scene.Destroy();
    DxShutdownLibrary();
    gPacingClock = &defaultClock;
    gExeFolder = savedExe;
    gDataRoot = gExeFolder + gGameFolder;
    gVariables = VariableStore();
    MapTest::TearDown();
  }

  testsupport::TempFolder folder;
  std::string savedExe;
  StepClock clock;
  PacingClock defaultClock;
  GameScene scene;
};

TEST_F(DemoSignTest, TheSignSpeaks) {
  const int x0 = 640 / 40, y0 = static_cast<int>(480 * 9.5 / 15);
  const uint32_t colour2 = 0x50FF50;  // text colour 2 of the demo
  auto areaPixels = [&] {
    std::vector<uint32_t> out;
    for (int y = y0; y < 480; ++y)
      for (int x = x0; x < 640; ++x) out.push_back(BackPixel(x, y));
    return out;
  };
  // Glyphs are coloured through the renderer's brightness multiply, which is exact at 0 and 255
  // and within one level elsewhere.
  auto count = [&](int yTop, int yBottom, uint32_t colour) {
    int n = 0;
    for (int y = yTop; y < yBottom; ++y)
      for (int x = x0; x < 640; ++x) {
        uint32_t p = BackPixel(x, y);
        bool near = true;
        for (int shift : {0, 8, 16}) {
          int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
          near = near && d >= -1 && d <= 1;
        }
        n += near;
      }
    return n;
  };
  int state = 0, wait = 0;
  std::vector<uint32_t> before;
  bool sawColourBefore = true, iconExact = false, cursorExact = false;
  int colourPixels = 0, whitePixels = 0;
  RgbaImage cursor = DemoPageCursor();
  clock.onFrame = [&](int frame) {
    switch (state) {
      case 0:  // let the field settle, then read the sign (the player does not walk yet)
        if (frame < 10) return true;
        before = areaPixels();
        sawColourBefore = count(y0, 480, colour2) != 0;
        for (Game_Event& e : gGameMap.events) {
          if (e.id == 0) e.StartIfHasCommands();
        }
        state = 5;
        return true;
      case 5: {
        if (!gScreen.messageFullyShown) return true;
        iconExact = true;
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 24; ++x) iconExact = iconExact && BackPixel(x0 + x, y0 + y) == (demo::kIcon1Colour & 0xFFFFFF);
        colourPixels = count(y0, y0 + 24, colour2);
        whitePixels = count(y0 + 30, y0 + 60, 0xFFFFFF);
        const MessageWindow& w = *gCurrentMessageWindow;
        int cell = w.cursorBlink / 5, h = cursor.height / 4;
        int cx = gSystemState.pageCursorX - cursor.width / 2, cy = static_cast<int>(480 * 14.2 / 15);
        cursorExact = true;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < cursor.width; ++x) {
            uint32_t src = cursor.At(x, cell * h + y);
            if ((src >> 24) == 0xFF) cursorExact = cursorExact && BackPixel(cx + x, cy + y) == (src & 0xFFFFFF);
          }
        PushKey(SDL_SCANCODE_RETURN, true);
        state = 6;
        return true;
      }
      case 6:
        PushKey(SDL_SCANCODE_RETURN, false);
        state = 7;
        wait = frame + 3;
        return true;
      default:
        return frame < wait || gScreen.windowOpen;
    }
  };
  scene.RunFrameLoop();
  ASSERT_EQ(state, 7) << "window " << gScreen.windowOpen;
  EXPECT_FALSE(sawColourBefore);
  EXPECT_TRUE(iconExact);
  EXPECT_GT(colourPixels, 20);
  EXPECT_GT(whitePixels, 20);
  EXPECT_TRUE(cursorExact);
  EXPECT_FALSE(gScreen.windowOpen);
  // The map under the window animates (water, walkers), so the closed window is checked by its
  // text and icon being gone rather than by the whole area.
  EXPECT_EQ(count(y0, 480, colour2), 0);
  EXPECT_EQ(count(y0, y0 + 24, demo::kIcon1Colour & 0xFFFFFF), 0);
}

}  // namespace
