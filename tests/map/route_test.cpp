// Move routes, autonomous movement, the player's input and start checks, and the followers' lists.
#include "services/input_state.h"
#include "services/random.h"
#include "interp/variable_store.h"
#include "state/system_state.h"
#include "tests/map/map_test_support.h"
#include "present/text/window_hand_over.h"

namespace maptest {
namespace {

// Builds one move-route command from its code and argument list; an empty list stands for a
// command without arguments.
MoveCommand Cmd(uint8_t code, std::vector<int32_t> args = {}) {
  MoveCommand c;
  c.code = code;
  c.args = std::move(args);
  return c;
}

// Byte 5 of the route holds its flags: in these tests 1 makes the route repeat and 2 makes a
// blocked step get skipped instead of retried.
MoveRoute Route(std::vector<MoveCommand> commands, uint8_t flags = 0) {
  MoveRoute r;
  r.bytes[5] = flags;
  r.commands = std::move(commands);
  return r;
}

class RouteTest : public MapTest {
 protected:
  // The variable store, input and player are globals shared by every test, so each is reset here:
  // variable set 0 gets ten zeros, and the player stands at precise (30, 20), tile (15, 10).
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
    gVariables = VariableStore();
    gVariables.variableSets[0].assign(10, 0);
    gInput = InputState();
    Put(gPlayer, 30, 20);
    gGameMap.events.reserve(16);  // references taken from AddEvent stay valid
  }
  // Resets the globals this fixture changed, so the next test does not see leftover variables or
  // held keys.
  void TearDown() override {
    gVariables = VariableStore();
    gInput = InputState();
    MapTest::TearDown();
  }
  // Advances movement while the character reports it is still moving, capped at 200 frames so a
  // character that never arrives ends the loop instead of hanging the test.
  static void WalkUntilRest(Game_Character& c) {
    for (int i = 0; i < 200 && c.UpdateMovingFlag(); ++i) c.UpdateMovement();
  }
};

TEST_F(RouteTest, SettingsGoWithTheFirstStepAndTheSecondWaitsForRest) {
  Game_Event& e = AddEvent(1, 4, 4, true);
  // Code 29 sets speed 5 and runs in the same call as the first down step (code 0), so y goes from
  // 4 to 5 and the index already points at the second step, 2.
  ForceMoveRoute(e, Route({Cmd(29, {5}), Cmd(0), Cmd(0)}));
  EXPECT_EQ(e.moveSpeed, 5);
  EXPECT_EQ(e.y, 5);
  EXPECT_EQ(e.routeIndex, 2);
  RunMoveRoute(e);  // still walking: the route waits
  EXPECT_EQ(e.y, 5);
  WalkUntilRest(e);
  RunMoveRoute(e);
  EXPECT_EQ(e.y, 6);
}

TEST_F(RouteTest, RoutesRunWhileMovingWithTheSystemSetting) {
  // With this option the second down step runs while the first is still under way, so a single
  // RunMoveRoute brings y to 6.
  gSystemState.moveRouteOption = 1;
  Game_Event& e = AddEvent(1, 4, 4, true);
  ForceMoveRoute(e, Route({Cmd(0), Cmd(0)}));
  RunMoveRoute(e);
  EXPECT_EQ(e.y, 6);
}

TEST_F(RouteTest, BlockedStepIsRetriedOrSkipped) {
  struct Case { uint8_t flags; int expectedIndex; };
  // With flags 0 the blocked down step is retried, so the index stays 0; with flags 2 it is
  // skipped, so the index moves on to 1. In both cases y stays 4.
  for (const Case& c : {Case{0, 0}, Case{2, 1}}) {
    SCOPED_TRACE(c.flags);
    gGameMap.events.clear();
    Game_Event& e = AddEvent(1, 4, 4, true);
    AddEvent(2, 4, 5, true);  // solid, right below
    ForceMoveRoute(e, Route({Cmd(0), Cmd(11)}, c.flags));
    EXPECT_EQ(e.y, 4);
    EXPECT_EQ(e.routeIndex, c.expectedIndex);
  }
}

// The page route repeats and stands at index 2 when the forced route takes over. Once the
// one-command forced route ends, the page route comes back whole at that same index and the
// suspended copy is emptied.
TEST_F(RouteTest, ForcedRouteEndRestoresThePageRouteAtItsIndex) {
  Game_Event& e = AddEvent(1, 4, 4, true);
  e.moveRoute = Route({Cmd(8), Cmd(9), Cmd(10)}, 1);
  e.routeIndex = 2;
  ForceMoveRoute(e, Route({Cmd(11)}));
  EXPECT_EQ(e.direction, 8);
  EXPECT_TRUE(e.forcedRoute);
  RunMoveRoute(e);
  EXPECT_FALSE(e.forcedRoute);
  EXPECT_EQ(e.routeIndex, 2);
  EXPECT_EQ(e.moveRoute.commands.size(), 3u);
  EXPECT_TRUE(e.suspendedRoute.commands.empty());
}

TEST_F(RouteTest, RepeatingForcedRouteNeverEnds) {
  Game_Event& e = AddEvent(1, 4, 4, true);
  // Flag 1 makes the forced route repeat, so ten runs never reach an end that would restore a page
  // route.
  ForceMoveRoute(e, Route({Cmd(8), Cmd(11)}, 1));
  for (int i = 0; i < 10; ++i) RunMoveRoute(e);
  EXPECT_TRUE(e.forcedRoute);
}

TEST_F(RouteTest, LongSettingRouteEndsWithinTheFrame) {
  Game_Event& e = AddEvent(1, 4, 4, true);
  // The route repeats and holds only setting commands (code 32), so the call must return without
  // any step to wait on. stepAnime 1 shows the commands ran, and the route is still forced.
  std::vector<MoveCommand> commands(65536, Cmd(32));
  ForceMoveRoute(e, Route(std::move(commands), 1));
  EXPECT_EQ(e.stepAnime, 1);
  EXPECT_TRUE(e.forcedRoute);
}

TEST_F(RouteTest, SettingCommandsAndVariables) {
  Game_Event& e = AddEvent(7, 4, 4, true);
  gVariables.SetNumber(2000002, INT32_MAX);
  // Traced: code 28 stores 40 in 2000001 and code 55 adds 2 to it (42). Code 55 adds 1 to 2000002,
  // which holds INT32_MAX. Code 45 asks for opacity 999 and code 30 sets frequency 20000. Code 51
  // sets rest pattern 1 and code 58 sets height 7.
  ForceMoveRoute(e, Route({Cmd(28, {2000001, 40}), Cmd(55, {2000001, 2}), Cmd(55, {2000002, 1}), Cmd(45, {999}), Cmd(30, {20000}), Cmd(51), Cmd(58, {7})}));
  EXPECT_EQ(gVariables.GetNumber(2000001), 42);
  EXPECT_EQ(gVariables.GetNumber(2000002), INT32_MIN);  // wraps like the variable add
  // An opacity of 999 is held at 255.
  EXPECT_EQ(e.opacity, 255);
  EXPECT_EQ(e.moveFrequency, 20000);
  EXPECT_EQ(e.restPattern, 1);
  EXPECT_EQ(e.height, 7);
  EXPECT_TRUE(gEventsNeedRefresh);
  // Clears the flag the route raised, so later tests start without a pending refresh.
  gEventsNeedRefresh = false;
  // A huge frequency does not overflow the autonomous threshold.
  e.stopCount = INT32_MAX;
  e.moveType = 1;
  e.Update();
}

TEST_F(RouteTest, EraseFadeNeverGoesBelowZero) {
  struct Case { int frames; int framesToErase; };
  // An erase over 0 frames still takes one update. An erase over 30 takes 31 updates: 30 of fading
  // and one more that marks the event erased.
  for (const Case& c : {Case{0, 1}, Case{30, 31}}) {
    SCOPED_TRACE(c.frames);
    gGameMap.events.clear();
    Game_Event& e = AddEvent(1, 4, 4, true);
    e.StartErase(c.frames);
    int frames = 0;
    while (!e.erased && frames < 100) {
      e.Update();
      ++frames;
      EXPECT_GE(e.opacity, 0);
      if (c.frames == 30 && frames == 15) {
        // Integer math: 255 * 15 / 30 is 127, halfway down the linear fade.
        EXPECT_EQ(e.opacity, 255 * 15 / 30);
      }
    }
    EXPECT_EQ(frames, c.framesToErase);
    EXPECT_EQ(e.opacity, 0);
    e.Update();
    EXPECT_EQ(e.opacity, 0);
  }
}

TEST_F(RouteTest, InputPermissionsAndOpenWindow) {
  gBasicData.settings[2] = 8;
  struct Case { bool downAllowed; bool window; int dx; int dy; };
  // dir8 1 is down-left in the keypad layout of these directions (2 down, 4 left, 6 right, 8 up).
  // With downward input refused only the left half step remains. An open message window stops the
  // player entirely.
  for (const Case& c : {Case{true, false, -1, 1}, Case{false, false, -1, 0}, Case{true, true, 0, 0}}) {
    Put(gPlayer, 30, 20);
    gInput.dir8 = 1;
    gInput.downPlayerUse = c.downAllowed;
    gWindowHandOver.windowOpen = c.window;
    gPlayer.Update(true, false);
    EXPECT_EQ(gPlayer.x - 30, c.dx);
    EXPECT_EQ(gPlayer.y - 20, c.dy);
  }
}

TEST_F(RouteTest, ActionButtonStartsTheEventInFrontAndAcrossACounter) {
  struct Case { bool counter; int eventX; bool started; };
  // The counter chip (flags 0x80) sits at tile (16, 10), precise (32, 20), between the player and
  // an event at 34. Without it the event at 34 is out of reach, and only the adjacent event at 32
  // starts.
  for (const Case& c : {Case{false, 32, true}, Case{false, 34, false}, Case{true, 34, true}}) {
    MakeMap(20, 15);
    SetChipFlags(3, 0x80);  // counter
    if (c.counter) SetTile(0, 16, 10, 3);
    Put(gPlayer, 30, 20);
    gPlayer.direction = 6;
    Game_Event& e = AddEvent(1, c.eventX, 20, true);
    e.commands.assign(2, EventCommand());
    gInput.confirmPressed = 1;
    gPlayer.Update(true, false);
    EXPECT_EQ(e.starting, c.started) << c.counter << " " << c.eventX;
  }
}

TEST_F(RouteTest, RestPatternOneOnAThreePatternSheet) {
  // Code 51 sets the rest pattern; data from version 306 on shows it at once, older data only
  // when the animation next returns to rest. A step later the character rests on it again.
  gBasicData.settings[7] = 3;
  struct Case { int version; int shownAtOnce; };
  const Case cases[] = {{306, 1}, {305, 2}};
  for (const Case& c : cases) {
    // Index 15 of values holds the data version that the case switches between 306 and 305; the
    // list is grown first so that index exists.
    if (gBasicData.values.size() < 16) gBasicData.values.resize(16, 0);
    gBasicData.values[15] = static_cast<int16_t>(c.version);
    gGameMap.events.clear();
    Game_Event& e = AddEvent(1, 4, 4, true);
    // Starting both patterns at 2 makes the change to 1 visible.
    e.pattern = e.restPattern = 2;
    ForceMoveRoute(e, Route({Cmd(51)}));
    EXPECT_EQ(e.restPattern, 1) << c.version;
    EXPECT_EQ(e.pattern, c.shownAtOnce) << c.version;
    // Thirty movement updates are enough for the animation to come back to rest on pattern 1.
    for (int i = 0; i < 30; ++i) e.UpdateMovement();
    EXPECT_EQ(e.pattern, 1) << c.version;
    ForceMoveRoute(e, Route({Cmd(0)}));
    WalkUntilRest(e);
    for (int i = 0; i < 30; ++i) e.UpdateMovement();
    EXPECT_EQ(e.pattern, 1) << c.version;
  }
}

TEST_F(RouteTest, FollowerListsStayBounded) {
  // Two steps recorded between follower updates (an input step and a route step) and a slide
  // every frame, with and without the together flag: nothing beyond what is read is kept.
  struct Case { int spacing; uint8_t together; size_t history, track; };
  // In every row the track length is 18 times the spacing: 18, 18, 90 and 720. The step history
  // stays within 100 entries, except at spacing 40, where it reaches 201.
  const Case cases[] = {{1, 1, 100, 18}, {1, 0, 100, 18}, {5, 0, 100, 90}, {40, 1, 201, 720}};
  for (const Case& c : cases) {
    gSystemState.followerSpacing = static_cast<int16_t>(c.spacing);
    // Resyncs the followers after the spacing changes and before any step is recorded.
    gPlayer.SyncFollowers();
    gPlayer.followersMoveTogether = c.together;
    for (int i = 0; i < 10000; ++i) {
      RecordPlayerShift(1, 0);
      gPlayer.RecordStep(6);
      gPlayer.stepHistory.push_front(6);
      gPlayer.UpdateFollowers();
    }
    EXPECT_EQ(gPlayer.followerTrackX.size(), c.track) << c.spacing << " " << int(c.together);
    EXPECT_EQ(gPlayer.followerTrackY.size(), c.track) << c.spacing << " " << int(c.together);
    EXPECT_LE(gPlayer.stepHistory.size(), c.history) << c.spacing << " " << int(c.together);
  }
}

TEST_F(RouteTest, FollowersRepeatEarlierSteps) {
  gSystemState.followerSpacing = 1;
  gPlayer.SyncFollowers();
  gPlayer.MoveRight(true);
  gPlayer.UpdateFollowers();
  gPlayer.MoveDown(true);
  gPlayer.UpdateFollowers();
  // The history already holds exactly 100 entries after only two steps, so its length does not
  // follow the number of steps taken.
  EXPECT_EQ(gPlayer.stepHistory.size(), 100u);
  EXPECT_EQ(gPlayer.followers[0].x, 31);  // follower 1: the step one before
  EXPECT_EQ(gPlayer.followers[0].y, 20);
  EXPECT_EQ(gPlayer.followers[1].x, 30);  // follower 2: two before (none yet)
}

TEST_F(RouteTest, FollowerChipSettings) {
  gSystemState.partyValue = 3;
  gSystemState.partyMemberIds = {-1, -2, 7, -9, 0};
  gPlayer.UpdateFollowers();
  // Id -1 takes the party value 3, the other negative ids give 255, and ids 7 and 0 pass through
  // unchanged.
  const int expected[5] = {3, 255, 7, 255, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(gPlayer.followers[i].chipSettings[0], expected[i]) << i;
}

TEST_F(RouteTest, SeededRandomWalkersRepeat) {
  // Five walkers alternate move types 3 and 2 at frequency 1. Positions are sampled every 60
  // frames over 600 frames, 50 values packed as x * 1000 + y. Seeding the generator with 777
  // before each run should make both runs identical.
  auto run = [&] {
    gGameMap.events.clear();
    GenerateRandom(2, 777);
    for (int i = 0; i < 5; ++i) {
      Game_Event& e = AddEvent(i + 1, 4 + 6 * i, 6, true);
      e.moveType = static_cast<int16_t>(i % 2 ? 2 : 3);
      e.moveFrequency = 1;
    }
    std::vector<int> positions;
    for (int f = 0; f < 600; ++f) {
      for (Game_Event& e : gGameMap.events) e.Update();
      if (f % 60 == 0)
        for (const Game_Event& e : gGameMap.events) positions.push_back(e.x * 1000 + e.y);
    }
    return positions;
  };
  const std::vector<int> first = run();
  EXPECT_EQ(first, run());
  EXPECT_NE(first.front(), first.back());
}

TEST_F(RouteTest, ArgumentBinding) {
  // An event's self variable: id 7, slot 3.
  Game_Event& e = AddEvent(7, 4, 4, true);
  // The value 9 written through 1100003 reads back at variable 1000073, and code 58 then reads the
  // same argument to set the event's height to 9.
  ForceMoveRoute(e, Route({Cmd(28, {1100003, 9}), Cmd(58, {1100003})}));
  EXPECT_EQ(gVariables.GetNumber(1000073), 9);
  EXPECT_EQ(e.height, 9);
  // The player has no self variables and no event fields: both read 0 and write nothing.
  // The party's chip settings (system variables 36, 87..91) are what such a write could reach.
  const int16_t partyValueBefore = gSystemState.partyValue;
  const std::vector<int> partyIdsBefore = gSystemState.partyMemberIds;
  struct Case { int32_t argument; };
  for (const Case& c : {Case{1100003}, Case{9190000}, Case{9199999}, Case{1600005}}) {
    SCOPED_TRACE(c.argument);
    // Height starts at 5 so that a read of 0 through the argument shows up.
    gPlayer.height = 5;
    gPlayer.waitCount = 0;
    ForceMoveRoute(gPlayer, Route({Cmd(58, {c.argument}), Cmd(28, {c.argument, 77})}));
    EXPECT_EQ(gPlayer.height, 0);
  }
  EXPECT_EQ(gSystemState.partyValue, partyValueBefore);
  EXPECT_EQ(gSystemState.partyMemberIds, partyIdsBefore);
  // Where the player's event fields would land, the store holds nothing: system variables
  // outside the table read -1 and take no write.
  for (int32_t id : {9099930, 9099989}) {
    gVariables.SetNumber(id, 5);
    EXPECT_EQ(gVariables.GetNumber(id), -1);
  }
  gEventsNeedRefresh = false;
}

TEST_F(RouteTest, TouchStarts) {
  gBasicData.settings[2] = 4;
  struct Case { int trigger; bool graphic; bool eventWalks; bool started; int playerX; };
  const Case cases[] = {
      {3, false, false, true, 32},   // no graphic: starts on arrival
      {3, true, false, true, 30},    // graphic: starts on bumping, the player stays
      {0, true, false, false, 30},   // the action type needs the button
      {4, true, true, true, 30},     // contact: the event walks into the player
      {3, true, true, false, 30},    // type 3 does not start by the event's step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trigger << c.graphic << c.eventWalks);
    gGameMap.events.clear();
    Put(gPlayer, 30, 20);
    gPlayer.direction = 6;
    Game_Event& e = AddEvent(1, 32, 20, c.graphic);
    e.triggerType = c.trigger;
    e.commands.assign(2, EventCommand());
    if (c.eventWalks) {
      e.moveRoute = Route({Cmd(1)});
      RunEventMoveRoute(e);
    } else {
      // The player holds right until reaching x 32 or until the event starts, for at most 60
      // frames.
      for (int f = 0; f < 60 && !e.starting; ++f) {
        gInput.dir4 = gPlayer.x < 32 ? 6 : 0;
        gPlayer.Update(true, true);
      }
    }
    EXPECT_EQ(e.starting != 0, c.started);
    EXPECT_EQ(gPlayer.x, c.playerX);
  }
}

TEST_F(RouteTest, AStepFinishedInOneSplitMovementCallFiresItsTouch) {
  gBasicData.settings[2] = 4;
  // At speed 6 a whole step fits into a single movement call, which this test depends on.
  gPlayer.moveSpeed = 6;
  Game_Event& e = AddEvent(1, 31, 20, false);
  e.triggerType = 3;
  e.commands.assign(2, EventCommand());
  gInput.dir4 = 6;
  gPlayer.Update(false, true);
  gPlayer.Update(true, false);  // the step, as the frame body orders the calls
  gInput.dir4 = 0;
  EXPECT_EQ(gPlayer.x, 31);
  gPlayer.Update(false, true);
  // 2 * 31 * tileSize is the resting real position for precise x 31, so the step ended within this
  // one call.
  EXPECT_EQ(gPlayer.realX, 2 * 31 * gScreenFacts.tileSize);  // arrived within this one call
  EXPECT_TRUE(e.starting);
}

TEST_F(RouteTest, WalkingOffALoopingMapWrapsWithoutAJumpOfTheView) {
  MakeMap(20, 15, true, false);
  gBasicData.settings[2] = 4;
  Put(gPlayer, 39, 20);
  CenterCameraOn(gPlayer.x, gPlayer.y);
  gInput.dir4 = 6;
  gPlayer.Update(true, true);
  gInput.dir4 = 0;
  // The screen position is the player's real x minus the camera's, both divided by 4. A wrap that
  // moved one without the other would jump by much more than the 16 allowed per frame.
  int screenBefore = gPlayer.realX / 4 - gGameMap.displayX / 4;
  for (int f = 0; f < 60 && gPlayer.x >= 0 && gPlayer.x >= 40; ++f) {
    gPlayer.Update(true, true);
    const int screen = gPlayer.realX / 4 - gGameMap.displayX / 4;
    EXPECT_LE(std::abs(screen - screenBefore), 16);
    screenBefore = screen;
  }
  EXPECT_EQ(gPlayer.x, 0);
  EXPECT_EQ(gPlayer.realX, 0);
}

}  // namespace
}  // namespace maptest
