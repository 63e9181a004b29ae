// The media commands: simulated input, input permissions, transfer, tone, transitions, shake,
// scroll and effects, with the values near the 32-bit bounds that scripts may hand them.
#include <climits>
#include <ctime>
#include <random>

#include "app/input_update.h"
#include "services/shell_requests.h"
#include "data/map_data.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_mask.h"
#include "services/input_state.h"
#include "tests/interp/interp_fixture.h"

namespace interptest {
namespace {

// Runs the interpreter's media commands one at a time and checks the globals each one writes:
// forced inputs, input permissions, transfer requests, tone, transitions, shake, scroll, and
// character, screen, mask and picture effects. The fixture resets the map, player and system state
// around every test. Run puts one command before an end command and dispatches on the code in its
// first argument; a false result means the command must wait and be retried. kIntMaxVar holds
// INT_MAX, so INT_MAX is reached through a variable while INT_MIN is passed as a literal. A last
// test feeds random arguments frame after frame.
constexpr int32_t kVar = 2000000;  // normal variable 0
// Literals of a million and more name variables: the largest value is read from one.
constexpr int32_t kIntMaxVar = kVar + 9;

class MediaCommandTest : public InterpTest {
 protected:
  // Every test starts from 32-pixel tiles on a fresh 20 by 15 map numbered 3. The transfer cases
  // rely on that map number when a target keeps the current map. The variable behind kIntMaxVar is
  // seeded here, so any argument naming it reads INT_MAX.
  void SetUp() override {
    InterpTest::SetUp();
    gScreenFacts.tileSize = 32;
    gSystemState = SystemState();
    gPlayer = Game_Player();
    MakeMap(20, 15, false, false);
    gVariables.SetNumber(kIntMaxVar, INT_MAX);
  }
  // Puts the map, player and system state back to defaults so a test's changes do not reach the
  // next one.
  void TearDown() override {
    gGameMap = GameMap();
    gPlayer = Game_Player();
    gSystemState = SystemState();
    InterpTest::TearDown();
  }

  // Replaces the whole map, so any events added earlier are dropped. ScrollBackToThePlayer and the
  // fuzz test call it again to switch map size and looping in the middle of a test.
  static void MakeMap(int w, int h, bool loopX, bool loopY) {
    GameMap& m = gGameMap;
    m = GameMap();
    m.mapId = 3;
    m.mapData.header.width = w;
    m.mapData.header.height = h;
    m.mapData.ResetTiles();
    m.tileFlags.assign(96, 0);
    m.baseTileFlags = m.tileFlags;
    m.terrainTags.assign(96, 0);
    m.loopX = loopX;
    m.loopY = loopY;
  }
  // A map event at tile (x, y) with one page of the trigger type and a command to run.
  Game_Event& AddEvent(int id, int x, int y, int trigger = 0) {
    MapEventRecord record;
    record.id = id;
    record.x = x;
    record.y = y;
    record.pages[0].conditions.triggerType = static_cast<uint8_t>(trigger);
    record.pages[0].commands = List({Cmd({121, kVar, 1, 0, 0x0C})});
    gGameMap.mapData.events.push_back(record);
    gGameMap.events.emplace_back(gGameMap.mapId, record);
    return gGameMap.events.back();
  }
  // The command is stored in the member list so that currentCommand keeps pointing at live storage
  // while the command runs. The end command after it gives the interpreter a next entry. A true
  // result means the command finished; false means it waits, as with a pending transfer.
  bool Run(const EventCommand& command) {
    list = {command, MakeEndCommand()};
    run.currentCommand = &list[0];
    switch (command.Arg(0)) {
      case 125: return run.CmdSimulateInput();
      case 126: return run.CmdSetInputPermissions();
      case 130: return run.CmdTransfer();
      case 151: return run.CmdScreenTone();
      case 160: return run.CmdSetTransition();
      case 161: return run.CmdPrepareTransition();
      case 162: return run.CmdRunTransition();
      case 280: return run.CmdShake();
      case 281: return run.CmdScroll();
      case 290: return run.CmdEffect();
      default: ADD_FAILURE() << "no such command"; return true;
    }
  }
  std::vector<EventCommand> list;
  EventInterpreter run;
};

// --- Simulated input and permissions ----------------------------------------------------------

TEST_F(MediaCommandTest, SimulatedKeysLandOnTheForcedInputs) {
  // The low bits pick which buttons are forced: 0x1 confirm, 0x10 down and 0x80 up. Every button
  // not named must stay unforced.
  Run(Cmd({125, 0x1 | 0x10 | 0x80}));
  EXPECT_EQ(gInput.simulationPresent, 1);
  EXPECT_EQ(gInput.forceConfirm, 1);
  EXPECT_EQ(gInput.forceDown, 1);
  EXPECT_EQ(gInput.forceUp, 1);
  EXPECT_EQ(gInput.forceCancel + gInput.forceSub + gInput.forceLeft + gInput.forceRight, 0);

  struct Case {
    int32_t code;
    size_t index;
  } keys[] = {{99, 0}, {100, 0}, {130, 30}, {355, 255}, {400, 255}, {INT_MIN, 0}, {kIntMaxVar, 255}};
  for (const Case& c : keys) {
    ResetInputGlobals();
    Run(Cmd({125, 1 << 28, c.code}));
    EXPECT_EQ(gInput.forcedKeys[c.index], 1) << c.code;
  }
  ResetInputGlobals();
  gVariables.SetNumber(kVar, 402);
  Run(Cmd({125, 1 << 28, kVar}));
  EXPECT_EQ(gInput.forcedKeys[255], 1) << "the key code is read from a variable";

  ResetInputGlobals();
  // Mode 2 in the top bits drives the mouse: 0x1 presses the left button and 0x8 takes x and y
  // from the next two arguments. The wheel stays untouched until 0x10 is set, which reads -3 as
  // the wheel step.
  Run(Cmd({125, static_cast<int32_t>(2u << 28) | 0x1 | 0x8, 33, 44}));
  EXPECT_EQ(gInput.forceMouseLeft, 1);
  EXPECT_EQ(gInput.forcedMouseX, 33);
  EXPECT_EQ(gInput.forcedMouseY, 44);
  EXPECT_EQ(gInput.forceWheel, 0);
  Run(Cmd({125, static_cast<int32_t>(2u << 28) | 0x10, -3}));
  EXPECT_EQ(gInput.forceWheel, 1);
  EXPECT_EQ(gInput.forcedWheel, -3);

  ResetInputGlobals();
  Run(Cmd({125, static_cast<int32_t>(9u << 28) | 0xFF}));
  EXPECT_EQ(gInput.simulationPresent, 1) << "an unknown mode still marks the simulation";
  EXPECT_EQ(gInput.forceConfirm, 0);
}

TEST_F(MediaCommandTest, PermissionBitsSplitScriptsAndPlayer) {
  struct Case {
    int32_t bits;
    uint8_t enabled, playerUse;
  } cases[] = {{0, 1, 1}, {0x100, 1, 0}, {0x200, 0, 0}, {0x300, 0, 0}};
  for (const Case& c : cases) {
    ResetInputGlobals();
    // Cancel starts disabled so that a write to it would show up, even though it is not selected.
    gInput.cancelEnabled = 0;
    Run(Cmd({126, c.bits | 0x1 | 0x40}));
    EXPECT_EQ(gInput.confirmEnabled, c.enabled) << c.bits;
    EXPECT_EQ(gInput.confirmPlayerUse, c.playerUse) << c.bits;
    EXPECT_EQ(gInput.rightEnabled, c.enabled) << c.bits;
    EXPECT_EQ(gInput.rightPlayerUse, c.playerUse) << c.bits;
    EXPECT_EQ(gInput.cancelEnabled, 0) << "an unselected key is left alone";
    EXPECT_EQ(gInput.upPlayerUse, 1) << "an unselected key is left alone";
  }

  ResetInputGlobals();
  // In key mode, -1 reaches both key 0 and key 255, so every key is disabled. INT_MIN then enables
  // only key 0, which shows that it clamps to the lowest key rather than acting like -1.
  Run(Cmd({126, (1 << 28) | 0x100, -1}));
  EXPECT_EQ(gInput.keyEnabled[0] + gInput.keyEnabled[255], 0) << "-1 as written: every key";
  Run(Cmd({126, 1 << 28, INT_MIN}));
  EXPECT_EQ(gInput.keyEnabled[0], 1);
  EXPECT_EQ(gInput.keyEnabled[1], 0);
  Run(Cmd({126, (1 << 28) | 0x100 | 1}));
  EXPECT_EQ(gInput.mouseEnabled, 0);
  EXPECT_EQ(gInput.padEnabled, 1);
  Run(Cmd({126, (1 << 28) | 3}));
  EXPECT_EQ(gInput.mouseEnabled + gInput.padEnabled + gInput.keyEnabled[17], 3);
}

// With bit 8 alone the confirm key still reaches the scripts but starts no event at the player.
TEST_F(MediaCommandTest, KeyKeptFromThePlayerStillReachesScripts) {
  for (bool kept : {false, true}) {
    gGameMap.events.clear();
    gGameMap.mapData.events.clear();
    gPlayer.PlaceAt(5, 5, false);
    Game_Event& event = AddEvent(1, 5, 5, 0);
    ResetInputGlobals();
    // Setting 0x100 with 0x1 keeps confirm from the player only. The simulated press still reaches
    // gInput, but the trigger-0 event under the player must not start.
    if (kept) Run(Cmd({126, 0x100 | 0x1}));
    Run(Cmd({125, 0x1}));
    // The forced press only turns into confirmPressed once a raw input sample is processed, as the
    // frame loop would do.
    UpdateInputFrom(RawInputSample());
    EXPECT_EQ(gInput.confirmPressed, 1) << kept;
    gPlayer.Update(true, false);
    EXPECT_EQ(event.starting != 0, !kept) << kept;
  }
}

// --- Transfer ---------------------------------------------------------------------------------

TEST_F(MediaCommandTest, TransferOfThePlayerAsksTheFrameLoop) {
  gVariables.SetNumber(kVar, -2);
  gVariables.SetNumber(kVar + 1, 7);
  struct Case {
    const char* what;
    EventCommand command;
    int map, x, y;
  } cases[] = {
      {"tiles doubled into half tiles", Cmd({130, -1, 4, 6, 9}), 9, 8, 12},
      {"precise units unchanged", Cmd({130, -1, 4, 6, 9, 1}), 9, 4, 6},
      {"map -1 keeps the map", Cmd({130, -1, 4, 6, -1}), 3, 8, 12},
      {"a variable target keeps the map", Cmd({130, kVar, 4, 6, 9}), 3, 8, 12},
      {"the map read from a variable", Cmd({130, -1, 4, 6, kVar + 1}), 7, 8, 12},
      {"doubled positions saturate", Cmd({130, -1, kIntMaxVar, INT_MIN, 9}), 9, INT_MAX, INT_MIN},
  };
  for (const Case& c : cases) {
    gTransferRequest = TransferRequest();
    run.waitFrames = 0;
    EXPECT_TRUE(Run(c.command)) << c.what;
    EXPECT_TRUE(gTransferRequest.requested) << c.what;
    EXPECT_EQ(gTransferRequest.mapId, c.map) << c.what;
    EXPECT_EQ(gTransferRequest.x, c.x) << c.what;
    EXPECT_EQ(gTransferRequest.y, c.y) << c.what;
    // An accepted transfer also makes the interpreter wait one frame, so the frame loop can take
    // the request before the next command runs.
    EXPECT_EQ(run.waitFrames, 1) << c.what;
  }
}

TEST_F(MediaCommandTest, TransferToAStoredPlaceReadsTheSystemDatabase) {
  // Row 2 of type 7 holds map 5, then kVar, then 4. The x field names a variable, and that
  // variable holds 11. The request therefore gets x 22 and y 8, doubled like tile arguments, and
  // the command's own map argument 9 is ignored.
  gSystemDatabase.types[7].fieldKinds = {1000, 1001, 1002};
  gSystemDatabase.ResizeType(7, 3);
  gVariables.SetNumber(kVar, 11);
  gSystemDatabase.SetInt(7, 2, 0, 5);
  gSystemDatabase.SetInt(7, 2, 1, kVar);  // a stored variable id is followed
  gSystemDatabase.SetInt(7, 2, 2, 4);
  EXPECT_TRUE(Run(Cmd({130, -10001, 2, 0, 9})));
  EXPECT_EQ(gTransferRequest.mapId, 5);
  EXPECT_EQ(gTransferRequest.x, 22);
  EXPECT_EQ(gTransferRequest.y, 8);
}

TEST_F(MediaCommandTest, PendingTransferOrTransitionWaitsWithoutChanges) {
  gTransferRequest.requested = true;
  gTransferRequest.mapId = 4;
  // While a transfer is still pending, the command returns false and changes nothing: the map id
  // stays 4, no frame wait is set, and the 0x10 transition does not start.
  EXPECT_FALSE(Run(Cmd({130, -1, 4, 6, 9, 0x10})));
  EXPECT_EQ(gTransferRequest.mapId, 4);
  EXPECT_EQ(run.waitFrames, 0);
  EXPECT_FALSE(gScreen.transitionActive) << "the transition waits with the transfer";

  gTransferRequest = TransferRequest();
  gScreen.transitionActive = true;
  // An active transition blocks a transfer in the same way, and no request is made.
  EXPECT_FALSE(Run(Cmd({130, -1, 4, 6, 9})));
  EXPECT_FALSE(gTransferRequest.requested);
}

TEST_F(MediaCommandTest, TransferOfOtherCharactersPlacesThemOnThisMap) {
  AddEvent(4, 1, 1);
  AddEvent(6, 1, 1);
  run.mapEventId = 6;
  gVariables.SetNumber(kVar, 4);
  struct Case {
    const char* what;
    EventCommand command;
    int event, x, y;
  } cases[] = {
      {"an event by id", Cmd({130, 4, 3, 2, 9}), 4, 6, 4},
      {"raw -2 is this event", Cmd({130, -2, 3, 2, 9}), 6, 6, 4},
      {"an event from a variable, precise", Cmd({130, kVar, 3, 2, 9, 1}), 4, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Run(c.command)) << c.what;
    Game_Event* e = gGameMap.FindEvent(c.event);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x, c.x) << c.what;
    EXPECT_EQ(e->y, c.y) << c.what;
    // The event is moved back to 1,1 so that the next case starts from the same spot.
    e->PlaceAt(1, 1, false);
  }
  EXPECT_FALSE(gTransferRequest.requested);
  // A variable holding -1000, and an id with no event, both finish the command without moving
  // anyone or asking for a transfer.
  gVariables.SetNumber(kVar, -1000);
  EXPECT_TRUE(Run(Cmd({130, kVar, 3, 2, 9})));
  EXPECT_TRUE(Run(Cmd({130, 99, 3, 2, 9})));
  EXPECT_FALSE(gTransferRequest.requested) << "nobody is named: nothing moves";
}

TEST_F(MediaCommandTest, TransitionBitsStartOnlyWithoutAWindow) {
  struct Case {
    int bits;
    bool windowOpen;
    bool starts, fadeOutOnly;
  } cases[] = {{0x10, false, true, false}, {0x20, false, true, true}, {0x10, true, false, false},
               {0x20, true, false, false}, {0x30, false, false, false}};
  for (const Case& c : cases) {
    gScreen = ScreenObject();
    gScene = Scene();
    gMusicSettings = MusicSettings();
    gClockSetting = ClockSetting();
    gScene.state = 1;
    gTransferRequest = TransferRequest();
    gWindowHandOver.windowOpen = c.windowOpen;
    EXPECT_TRUE(Run(Cmd({130, -1, 4, 6, 9, c.bits}))) << c.bits;
    EXPECT_TRUE(gTransferRequest.requested);
    EXPECT_EQ(gScreen.transitionActive, c.starts) << c.bits << " " << c.windowOpen;
    EXPECT_EQ(gScreen.transitionOnly, c.fadeOutOnly) << c.bits << " " << c.windowOpen;
  }
  // The window flag is global, so it is cleared here to keep it out of later tests.
  gWindowHandOver.windowOpen = false;
}

// --- Tone, transitions, shake -----------------------------------------------------------------

TEST_F(MediaCommandTest, ToneValuesBecomeOffsets) {
  struct Case {
    int32_t value;
    int offset;
  } cases[] = {{0, -255}, {100, 0}, {200, 255}, {150, 127}, {INT_MIN, -255}, {kIntMaxVar, 255}, {-1000000, -255}};
  for (const Case& c : cases) {
    Run(Cmd({151, 0, 10, c.value, 100, c.value}));
    EXPECT_EQ(gSystemState.toneTarget[0], c.offset) << c.value;
    EXPECT_EQ(gSystemState.toneTarget[1], 0) << c.value;
    EXPECT_EQ(gSystemState.toneTarget[2], c.offset) << c.value;
  }
  // In flash mode the colour is packed into bytes. Low byte 200 and next byte 100 come out as 510
  // and 255, so each byte is scaled by 255 / 100.
  Run(Cmd({151, (1 << 24) | 200 | (100 << 8), 5}));
  EXPECT_EQ(gSystemState.flashColour[0], 510) << "packed bytes, flash";
  EXPECT_EQ(gSystemState.flashColour[1], 255);
  EXPECT_EQ(gSystemState.flashColour[2], 0);
}

TEST_F(MediaCommandTest, TransitionsWaitForWindowsAndEachOther) {
  // The upper half of the second argument carries the wait flag, and the lower half carries the
  // frames (30). The screen's duration follows.
  Run(Cmd({160, -1, (1 << 16) | 30}));
  EXPECT_EQ(gSystemState.transitionId, -1);
  EXPECT_EQ(gSystemState.transitionFrames, 30);
  EXPECT_EQ(gSystemState.transitionWaitFlag, 1);
  EXPECT_EQ(gScreen.transitionDuration, 30);
  // A fourth argument replaces the frame count, and without the upper bits the wait flag drops to
  // 0.
  Run(Cmd({160, -1, 30, 12}));
  EXPECT_EQ(gSystemState.transitionFrames, 12) << "args[3] wins when present";
  EXPECT_EQ(gSystemState.transitionWaitFlag, 0);

  gWindowHandOver.windowOpen = true;
  // Preparing while a window is open returns false and leaves the screen unfrozen, so the command
  // will be retried.
  EXPECT_FALSE(Run(Cmd({161})));
  EXPECT_FALSE(gScreen.screenFrozen);
  gWindowHandOver.windowOpen = false;
  EXPECT_TRUE(Run(Cmd({161})));
  EXPECT_TRUE(gScreen.screenFrozen);
  EXPECT_TRUE(Run(Cmd({162})));
  EXPECT_FALSE(gScreen.screenFrozen);
  EXPECT_TRUE(gScreen.transitionActive);
  // Running the transition unfreezes the screen and starts counting from the 12 frames set above.
  // A second run or prepare is refused while it is active.
  EXPECT_EQ(gScreen.transitionCounter, 12);
  EXPECT_FALSE(Run(Cmd({162}))) << "one transition at a time";
  EXPECT_FALSE(Run(Cmd({161})));
}

TEST_F(MediaCommandTest, ShakeKindsPickTheirAxis) {
  Run(Cmd({280, 0x000 | 0x23, 10}));
  EXPECT_EQ(gGameMap.shakeWaveX.strength, 8) << "kind 0 shakes sideways";
  EXPECT_EQ(gGameMap.shakeWaveX.speed, 4);
  // A duration of 10 leaves 11 frames. Kind 0 writes only the X wave.
  EXPECT_EQ(gGameMap.shakeWaveX.framesLeft, 11);
  EXPECT_EQ(gGameMap.shakeWaveY.framesLeft, 0);
  Run(Cmd({280, 0x100 | 0x11, kIntMaxVar}));
  EXPECT_EQ(gGameMap.shakeWaveY.strength, 2) << "kind 1 shakes up and down";
  // Duration INT_MAX, read through kIntMaxVar, is kept as INT_MAX rather than overflowing when the
  // extra frame is added.
  EXPECT_EQ(gGameMap.shakeWaveY.framesLeft, INT_MAX);
  Run(Cmd({280, 0x200}));
  // Kind 2 stops both waves.
  EXPECT_EQ(gGameMap.shakeWaveX.framesLeft + gGameMap.shakeWaveY.framesLeft, 0);
}

// --- Scroll -----------------------------------------------------------------------------------

TEST_F(MediaCommandTest, ScrollByAnOffset) {
  struct Case {
    const char* what;
    int32_t bits, dx, dy;
    int remainX, remainY, dirX;
  } cases[] = {
      {"pixels", 0x200, 3, 0, 12, 0, 6},
      {"tiles", 0, -2, 1, 256, 128, 4},
      {"saturated", 0, INT_MIN, kIntMaxVar, INT_MAX, INT_MAX, 4},
  };
  for (const Case& c : cases) {
    run.waitingForScroll = 0;
    Run(Cmd({281, c.bits | 0x100, c.dx, c.dy}));
    EXPECT_EQ(gGameMap.scrollRemainX, c.remainX) << c.what;
    EXPECT_EQ(gGameMap.scrollRemainY, c.remainY) << c.what;
    EXPECT_EQ(gGameMap.scrollDirX, c.dirX) << c.what;
    EXPECT_EQ(run.waitingForScroll, 1) << c.what;
  }
  // A zero offset sets no wait.
  Run(Cmd({281, 0, 0, 0}));
  EXPECT_EQ(run.waitingForScroll, 0);
  // Modes 2 and 3 only set or clear scrollValue.
  Run(Cmd({281, 2}));
  EXPECT_EQ(gSystemState.scrollValue, 1);
  Run(Cmd({281, 3}));
  EXPECT_EQ(gSystemState.scrollValue, 0);
}

// Back to the player on maps smaller and larger than the screen, looping or not.
TEST_F(MediaCommandTest, ScrollBackToThePlayer) {
  struct Case {
    const char* what;
    int w, h;
    bool loops;
    int px, py;          // precise
    int originX, originY;  // where the scroll ends, quarter pixels
  } cases[] = {
      {"small map", 10, 8, false, 10, 8, 0, 0},
      {"small looping map", 10, 8, true, 10, 8, (11 * 32 - 640) * 2, (9 * 32 - 480) * 2},
      {"large map, middle", 60, 40, false, 60, 40, (61 * 32 - 640) * 2, (41 * 32 - 480) * 2},
      {"large map, right edge", 60, 40, false, 118, 78, 40 * 32 * 4, 25 * 32 * 4},
  };
  for (const Case& c : cases) {
    MakeMap(c.w, c.h, c.loops, c.loops);
    gPlayer.PlaceAt(c.px, c.py, true);
    gGameMap.displayX = 100;
    gGameMap.displayY = 40;
    Run(Cmd({281, 1 | 0x80}));
    // The end point is rebuilt from the start (100, 40), the remaining distance and its direction,
    // because the command only sets up the scroll.
    const int endX = 100 + (gGameMap.scrollDirX == 6 ? 1 : -1) * gGameMap.scrollRemainX;
    const int endY = 40 + (gGameMap.scrollDirY == 2 ? 1 : -1) * gGameMap.scrollRemainY;
    EXPECT_EQ(endX, c.originX) << c.what;
    EXPECT_EQ(endY, c.originY) << c.what;
  }
}

// --- Effects ----------------------------------------------------------------------------------

TEST_F(MediaCommandTest, CharacterEffects) {
  Game_Event& e = AddEvent(2, 1, 1);
  Run(Cmd({290, 1 | (0 << 4), 20, 2, 0, 150, -100, 0}));
  // Each part is clamped to -100..100 and then moved up by 100 before packing. 150, -100 and 0
  // give 200, 0 and 100.
  EXPECT_EQ(e.flashColor, 200 * 65536 + 0 * 256 + 100) << "each colour part clamped to -100..100";
  EXPECT_EQ(e.flashDuration, 20);
  // Target -2 lands on the player here. INT_MIN clamps to -100 (packed 0) and INT_MAX to 100
  // (packed 200).
  Run(Cmd({290, 1 | (3 << 4), 8, -2, 0, INT_MIN, kIntMaxVar, 0}));
  EXPECT_EQ(gPlayer.blinkColor, 0 * 65536 + 200 * 256 + 100);
  EXPECT_EQ(gPlayer.blinkMode, 1);
  Run(Cmd({290, 1 | (8 << 4), 0, 2, 0, 7}));
  EXPECT_EQ(e.animateAlways, 1);
  Run(Cmd({290, 1 | (6 << 4), 0, 2, 0, 24}));
  EXPECT_EQ(e.height, 24);
  Run(Cmd({290, 1 | (5 << 4), 0, 2, 0, 3}));
  EXPECT_EQ(e.fixedPattern, 3);
  // An unknown character id 77 must do nothing and must not fail.
  Run(Cmd({290, 1 | (0 << 4), 20, 77, 0, 150}));  // no such character: nothing
}

TEST_F(MediaCommandTest, ScreenAndViewEffects) {
  Run(Cmd({290, 2 | (0 << 4), 30, 0, 0, 320, 240, 0}));
  EXPECT_EQ(gGameMap.viewTargetZoom, 1) << "the zoom is at least 1";
  EXPECT_EQ(gGameMap.viewTargetX, 320);
  EXPECT_EQ(gGameMap.viewDuration, 30);
  Run(Cmd({290, 2 | (11 << 4), 10, 0, 0, 5, 6, 7}));
  EXPECT_EQ(gSystemState.filterOn, 1);
  Run(Cmd({290, 2 | (10 << 4)}));
  EXPECT_EQ(gSystemState.filterOn, 0);
}

// Mask kinds 7 and 8 name characters by id range: followers, the player, this event and map events.
TEST_F(MediaCommandTest, MaskMembershipOfCharacters) {
  for (int id : {0, 3, 5, 6, 40}) AddEvent(id, 1, 1);
  run.mapEventId = 40;
  // Kind 7 masks by id range. Range 5..-7 covers every follower, the player and events 0, 3 and 5,
  // but not 6. The running event 40 is masked as well.
  Run(Cmd({290, 3 | (7 << 4), 0, 5, -7}));
  for (const Game_Character& f : gPlayer.followers) EXPECT_EQ(f.masked, 1) << f.id;
  EXPECT_EQ(gPlayer.masked, 1);
  for (const Game_Event& e : gGameMap.events) EXPECT_EQ(e.masked, e.id <= 5 || e.id == 40 ? 1 : 0) << e.id;

  // Kind 8 unmasks. Range -4..-3 clears the first two followers only, and leaves the third
  // follower and the player masked.
  Run(Cmd({290, 3 | (8 << 4), 0, -4, -3}));
  EXPECT_EQ(gPlayer.followers[0].masked, 0);
  EXPECT_EQ(gPlayer.followers[1].masked, 0);
  EXPECT_EQ(gPlayer.followers[2].masked, 1);
  EXPECT_EQ(gPlayer.masked, 1);

  // The whole 32-bit range: the characters are tested, not the numbers (walking four billion
  // numbers would hang the test).
  Run(Cmd({290, 3 | (8 << 4), 0, INT_MIN, kIntMaxVar}));
  EXPECT_EQ(gPlayer.masked, 0);
  for (const Game_Event& e : gGameMap.events) EXPECT_EQ(e.masked, 0) << e.id;

  Run(Cmd({290, 3 | (9 << 4)}));
  EXPECT_EQ(gSystemState.tileMaskMode, 1);
  Run(Cmd({290, 3 | (10 << 4)}));
  EXPECT_EQ(gSystemState.tileMaskMode, 0);
}

// Picture numbers -5, 2 and 9 go into the list. The range 9..2 is given in reverse order and still
// covers 2 and 9, but not -5.
TEST_F(MediaCommandTest, MaskedPictureRanges) {
  gPictureList = PictureList();
  for (int n : {-5, 2, 9}) {
    PictureRecord p;
    p.number = n;
    gPictureList.records.push_back(p);
  }
  Run(Cmd({290, 3 | (1 << 4), 0, 9, 2}));
  EXPECT_EQ(gPictureList.records[0].maskMode, 0);
  EXPECT_EQ(gPictureList.records[1].maskMode, 1);
  EXPECT_EQ(gPictureList.records[2].maskMode, 1);
  gPictureList.records[0].maskMode = 1;
  // Kind 0 clears the mask on every picture, including one set by hand.
  Run(Cmd({290, 3 | (0 << 4)}));
  for (const PictureRecord& p : gPictureList.records) EXPECT_EQ(p.maskMode, 0) << p.number;
  // The picture list is global, so it is emptied for later tests.
  gPictureList = PictureList();
}

// --- Bad input --------------------------------------------------------------------------------

// Every command with edge values and random texts in every argument, on a tiny, a small looping
// and a large map, frame after frame: nothing may crash, hang or trip the sanitizers.
TEST_F(MediaCommandTest, EdgeValuesInEveryArgument) {
  static const int32_t kValues[] = {INT_MIN, -1, 0, 1, INT_MAX, -1000000, kIntMaxVar};
  static const int32_t kCodes[] = {125, 126, 130, 151, 160, 161, 162, 280, 281, 290};
  struct MapCase {
    int w, h;
    bool loops;
  } maps[] = {{1, 1, false}, {10, 8, true}, {200, 200, false}};
  // The fixed seed makes every run replay the same sequence. About a quarter of the values are raw
  // random 32-bit numbers and the rest are edge values. A command gets up to 26 arguments, and
  // about half get a text of up to 11 random bytes.
  std::mt19937 random(31);
  auto value = [&] {
    return random() % 4 == 0 ? static_cast<int32_t>(random()) : kValues[random() % std::size(kValues)];
  };
  for (const MapCase& m : maps) {
    MakeMap(m.w, m.h, m.loops, m.loops);
    gPlayer = Game_Player();
    gSystemState = SystemState();
    for (int id : {0, 1, 5}) AddEvent(id, 0, 0);
    run.mapEventId = 1;
    for (int frame = 0; frame < 600; ++frame) {
      EventCommand command;
      command.args = {kCodes[random() % std::size(kCodes)]};
      const size_t count = random() % 27;
      for (size_t i = 0; i < count; ++i) command.args.push_back(value());
      if (random() % 2) {
        std::string text(random() % 12, ' ');
        for (char& ch : text) ch = static_cast<char>(random() % 256);
        command.strings.push_back(text);
      }
      Run(command);
      // What the frame loop does between commands: the transfer taken, the map, tone and
      // transition moved on.
      gTransferRequest = TransferRequest();
      // Each frame the request is dropped and the map, tone and screen are advanced, as the
      // comment above describes.
      gGameMap.Update();
      gSystemState.UpdateScreenTone();
      gScreen.Tick();
      gScreen.DrawTransition();
      // Clearing the transition every 50 frames keeps an unfinished transition from blocking the
      // transfer and transition commands for the rest of the run.
      if (frame % 50 == 49) gScreen.ClearTransition();
    }
  }
  TakeLog();
}

}  // namespace
}  // namespace interptest
