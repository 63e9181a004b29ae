// The media commands: tone, transitions, shake, scroll and effects, with the values near the
// 32-bit bounds that scripts may hand them; the bad-input run covers input simulation and
// transfers too.
#include <climits>
#include <ctime>
#include <random>

#include "present/picture/picture_list.h"
#include "present/screen/screen_mask.h"
#include "tests/interp/map_command_fixture.h"

namespace interptest {
namespace {

using MediaCommandTest = MapCommandTest;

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
  Run(Cmd({151, (1 << 24) | 200 | (100 << 8), 5}));
  EXPECT_EQ(gSystemState.flashColour[0], 510) << "packed bytes, flash";
  EXPECT_EQ(gSystemState.flashColour[1], 255);
  EXPECT_EQ(gSystemState.flashColour[2], 0);
}

TEST_F(MediaCommandTest, TransitionsWaitForWindowsAndEachOther) {
  Run(Cmd({160, -1, (1 << 16) | 30}));
  EXPECT_EQ(gSystemState.transitionId, -1);
  EXPECT_EQ(gSystemState.transitionFrames, 30);
  EXPECT_EQ(gSystemState.transitionWaitFlag, 1);
  EXPECT_EQ(gScreen.transitionDuration, 30);
  Run(Cmd({160, -1, 30, 12}));
  EXPECT_EQ(gSystemState.transitionFrames, 12) << "args[3] wins when present";
  EXPECT_EQ(gSystemState.transitionWaitFlag, 0);

  gWindowHandOver.windowOpen = true;
  EXPECT_FALSE(Run(Cmd({161})));
  EXPECT_FALSE(gScreen.screenFrozen);
  gWindowHandOver.windowOpen = false;
  EXPECT_TRUE(Run(Cmd({161})));
  EXPECT_TRUE(gScreen.screenFrozen);
  EXPECT_TRUE(Run(Cmd({162})));
  EXPECT_FALSE(gScreen.screenFrozen);
  EXPECT_TRUE(gScreen.transitionActive);
  EXPECT_EQ(gScreen.transitionCounter, 12);
  EXPECT_FALSE(Run(Cmd({162}))) << "one transition at a time";
  EXPECT_FALSE(Run(Cmd({161})));
}

TEST_F(MediaCommandTest, ShakeKindsPickTheirAxis) {
  Run(Cmd({280, 0x000 | 0x23, 10}));
  EXPECT_EQ(gGameMap.shakeWaveX.strength, 8) << "kind 0 shakes sideways";
  EXPECT_EQ(gGameMap.shakeWaveX.speed, 4);
  EXPECT_EQ(gGameMap.shakeWaveX.framesLeft, 11);
  EXPECT_EQ(gGameMap.shakeWaveY.framesLeft, 0);
  Run(Cmd({280, 0x100 | 0x11, kIntMaxVar}));
  EXPECT_EQ(gGameMap.shakeWaveY.strength, 2) << "kind 1 shakes up and down";
  EXPECT_EQ(gGameMap.shakeWaveY.framesLeft, INT_MAX);
  Run(Cmd({280, 0x200}));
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
  Run(Cmd({281, 0, 0, 0}));
  EXPECT_EQ(run.waitingForScroll, 0);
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
  EXPECT_EQ(e.flashColor, 200 * 65536 + 0 * 256 + 100) << "each colour part clamped to -100..100";
  EXPECT_EQ(e.flashDuration, 20);
  Run(Cmd({290, 1 | (3 << 4), 8, -2, 0, INT_MIN, kIntMaxVar, 0}));
  EXPECT_EQ(gPlayer.blinkColor, 0 * 65536 + 200 * 256 + 100);
  EXPECT_EQ(gPlayer.blinkMode, 1);
  Run(Cmd({290, 1 | (8 << 4), 0, 2, 0, 7}));
  EXPECT_EQ(e.animateAlways, 1);
  Run(Cmd({290, 1 | (6 << 4), 0, 2, 0, 24}));
  EXPECT_EQ(e.height, 24);
  Run(Cmd({290, 1 | (5 << 4), 0, 2, 0, 3}));
  EXPECT_EQ(e.fixedPattern, 3);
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
  Run(Cmd({290, 3 | (7 << 4), 0, 5, -7}));
  for (const Game_Character& f : gPlayer.followers) EXPECT_EQ(f.masked, 1) << f.id;
  EXPECT_EQ(gPlayer.masked, 1);
  for (const Game_Event& e : gGameMap.events) EXPECT_EQ(e.masked, e.id <= 5 || e.id == 40 ? 1 : 0) << e.id;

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
  Run(Cmd({290, 3 | (0 << 4)}));
  for (const PictureRecord& p : gPictureList.records) EXPECT_EQ(p.maskMode, 0) << p.number;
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
      gGameMap.Update();
      gSystemState.UpdateScreenTone();
      gScreen.Tick();
      gScreen.DrawTransition();
      if (frame % 50 == 49) gScreen.ClearTransition();
    }
  }
  TakeLog();
}

}  // namespace
}  // namespace interptest
