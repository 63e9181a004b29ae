// Map events: the page choice, what a page gives the character, start flags, the erase fade and
// the parallel page's interpreter; and the player's transfer, followers and the view it drags.
#include "interp/variable_store.h"
#include "services/shell_requests.h"
#include "tests/map/map_test_support.h"

namespace maptest {
namespace {

constexpr int32_t kVariable0 = 2000000;

class EventTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
    gVariables = VariableStore();
    gVariables.variableSets[0].assign(10, 0);
  }
  void TearDown() override {
    gVariables = VariableStore();
    MapTest::TearDown();
  }
  // A page that holds while normal variable `index` equals `value` (index -1: always).
  static EventPage Page(int index, int value, uint8_t trigger = 0, size_t scriptLength = 2) {
    EventPage p;
    if (index >= 0) {
      p.conditions.operators[0] = 0x01 | (2 << 4);
      p.conditions.leftIds[0] = kVariable0 + index;
      p.conditions.rightOperands[0] = value;
    }
    p.conditions.triggerType = trigger;
    p.commands.assign(scriptLength, EventCommand());
    p.commands.back() = MakeEndCommand();
    return p;
  }
  static MapEventRecord Record(std::vector<EventPage> pages) {
    MapEventRecord r;
    r.id = 0;
    r.x = 5;
    r.y = 5;
    r.pages = std::move(pages);
    return r;
  }
};

TEST_F(EventTest, HighestPageWhoseConditionsHoldIsShown) {
  EventPage always = Page(-1, 0);
  EventPage never = Page(1, 5);
  EventPage whenSet = Page(2, 1);
  whenSet.graphicFile = "CharaChip/b.png";
  whenSet.moveRoute.bytes[0] = 3;
  whenSet.moveRoute.bytes[2] = 99;  // kept raw
  whenSet.moveRoute.bytes[4] = 0x10 | 0x04;
  whenSet.direction = 8;
  gGameMap.events.emplace_back(1, Record({always, never, whenSet}));
  Game_Event& e = gGameMap.events.back();
  EXPECT_EQ(e.pageIndex, 0);
  EXPECT_EQ(e.mapId, 1);
  gVariables.SetNumber(kVariable0 + 2, 1);
  gEventsNeedRefresh = true;
  gGameMap.Update();
  EXPECT_FALSE(gEventsNeedRefresh);
  EXPECT_EQ(e.pageIndex, 2);
  EXPECT_EQ(e.graphicName, "CharaChip/b.png");
  EXPECT_EQ(e.moveType, 3);
  EXPECT_EQ(e.moveSpeed, 99);
  EXPECT_EQ(e.alwaysOnTop, 1);
  EXPECT_EQ(e.directionFix, 1);
  EXPECT_EQ(e.passThrough, 0);
  EXPECT_EQ(e.direction, 8);
  EXPECT_EQ(e.initialDirection, 8);
  EXPECT_EQ(gVariables.mapOverride, -1);
  // Nothing holds: no page, no graphic, passable, no script.
  MapEventRecord none = Record({Page(1, 5)});
  Game_Event lone(1, none);
  EXPECT_EQ(lone.pageIndex, -1);
  EXPECT_EQ(lone.passThrough, 1);
  EXPECT_TRUE(lone.commands.empty());
}

TEST_F(EventTest, RouteOptionBitsSetTheirFields) {
  // Bits 0..5 set a character field each; 6 and 7 start the event half a tile up or left.
  struct Case { int bit; uint8_t stepAnime, walkAnime, directionFix, passThrough, alwaysOnTop, halfTileShift; int x, y; };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0, 0, 10, 10}, {1, 0, 1, 0, 0, 0, 0, 10, 10}, {2, 0, 0, 1, 0, 0, 0, 10, 10},
      {3, 0, 0, 0, 1, 0, 0, 10, 10}, {4, 0, 0, 0, 0, 1, 0, 10, 10}, {5, 0, 0, 0, 0, 0, 1, 10, 10},
      {6, 0, 0, 0, 0, 0, 0, 10, 9},  {7, 0, 0, 0, 0, 0, 0, 9, 10},
  };
  for (const Case& c : cases) {
    EventPage page = Page(-1, 0);
    page.moveRoute.bytes[4] = static_cast<uint8_t>(1 << c.bit);
    const Game_Event e(1, Record({page}));
    EXPECT_EQ(e.stepAnime, c.stepAnime) << c.bit;
    EXPECT_EQ(e.walkAnime, c.walkAnime) << c.bit;
    EXPECT_EQ(e.directionFix, c.directionFix) << c.bit;
    EXPECT_EQ(e.passThrough, c.passThrough) << c.bit;
    EXPECT_EQ(e.alwaysOnTop, c.alwaysOnTop) << c.bit;
    EXPECT_EQ(e.halfTileShift, c.halfTileShift) << c.bit;
    EXPECT_EQ(e.x, c.x) << c.bit;
    EXPECT_EQ(e.y, c.y) << c.bit;
    EXPECT_EQ(e.realX, 2 * c.x * gScreenFacts.tileSize) << c.bit;
    EXPECT_EQ(e.realY, 2 * c.y * gScreenFacts.tileSize) << c.bit;
  }
}

TEST_F(EventTest, ARefreshDuringAForcedRouteKeepsIt) {
  EventPage first = Page(-1, 0);
  EventPage second = Page(0, 1);
  second.moveRoute.commands.resize(3);
  Game_Event e(1, Record({first, second}));
  MoveRoute forced;
  forced.commands.resize(7);
  for (MoveCommand& c : forced.commands) c.code = 32;  // settings: the route ends in one frame
  e.moveRoute = forced;
  e.forcedRoute = 1;
  gVariables.SetNumber(kVariable0, 1);
  e.Refresh();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(e.moveRoute.commands.size(), 7u);
  EXPECT_EQ(e.suspendedRoute.commands.size(), 3u);
  EXPECT_EQ(e.forcedRoute, 1);
  // When the forced route ends, the page's route comes back.
  RunMoveRoute(e);
  EXPECT_EQ(e.forcedRoute, 0);
  EXPECT_EQ(e.moveRoute.commands.size(), 3u);
}

TEST_F(EventTest, AutomaticPagesStartOnlyWithAScript) {
  struct Case { uint8_t trigger; size_t length; uint8_t starting; };
  const Case cases[] = {{1, 2, 1}, {1, 1, 0}, {0, 2, 0}, {3, 2, 0}};
  for (const Case& c : cases) {
    Game_Event e(1, Record({Page(-1, 0, c.trigger, c.length)}));
    EXPECT_EQ(e.starting, c.starting) << int(c.trigger) << " " << c.length;
  }
  Game_Event e(1, Record({Page(-1, 0, 1)}));
  e.ClearStarting();
  e.Update();
  EXPECT_EQ(e.starting, 1);
  e.StartErase(10);
  e.ClearStarting();
  e.StartIfHasCommands();
  EXPECT_EQ(e.starting, 0);  // not while fading out
}

TEST_F(EventTest, ParallelPageOwnsAnInterpreterWhileShown) {
  Game_Event e(1, Record({Page(-1, 0, 2), Page(0, 1, 0)}));
  ASSERT_EQ(e.interpreters.size(), 1u);
  EXPECT_EQ(e.interpreters[0].isParallel, 1);
  e.Update();
  gVariables.SetNumber(kVariable0, 1);
  e.Refresh();
  EXPECT_TRUE(e.interpreters.empty());
}

TEST_F(EventTest, AParallelRunThatChangesItsOwnPageKeepsItsInterpreterUntilItReturns) {
  EventPage parallel = Page(-1, 0, 2);
  EventCommand add;
  add.args = {121, kVariable0, 1, 0, 0x100 | 0x4 | 0x8};  // variable 0 += 1
  parallel.commands = {add, add, MakeEndCommand()};
  gScene.state = 1;
  gGameMap.events.emplace_back(1, Record({parallel, Page(0, 2, 0)}));
  gGameMap.Update();  // the run changes the variable its page reads; the refresh waits
  EXPECT_EQ(gVariables.GetNumber(kVariable0), 2);
  EXPECT_TRUE(gEventsNeedRefresh);
  gGameMap.Update();
  Game_Event& e = gGameMap.events.back();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_TRUE(e.interpreters.empty());
  e.StartErase(0);
  gGameMap.Update();
  EXPECT_TRUE(e.erased);
  EXPECT_EQ(e.opacity, 0);
}

TEST_F(EventTest, AParallelPageThatEndsItsOwnPageAndErasesItselfRunsClean) {
  // Variable 0 := 1 takes away the page that runs; then the event erases itself, in one run.
  EventPage parallel = Page(0, 0, 2);
  EventCommand set;
  set.args = {121, kVariable0, 1, 0, 0x4 | 0x8};
  EventCommand erase;
  erase.args = {173, -1, 0};
  parallel.commands = {set, erase, MakeEndCommand()};
  gScene.state = 1;
  gGameMap.mapData.events = {Record({parallel})};  // the erase finds its event by the map's records
  gGameMap.events.emplace_back(1, gGameMap.mapData.events[0]);
  gGameMap.Update();
  Game_Event& e = gGameMap.events.back();
  EXPECT_EQ(gVariables.GetNumber(kVariable0), 1);
  EXPECT_EQ(e.pageIndex, 0);  // the page and its interpreter outlive the run
  EXPECT_EQ(e.interpreters.size(), 1u);
  EXPECT_EQ(e.opacity, 0);
  gGameMap.Update();
  EXPECT_EQ(e.pageIndex, -1);
  EXPECT_TRUE(e.interpreters.empty());
  EXPECT_TRUE(e.erased);
  EXPECT_EQ(e.opacity, 0);
  gVariables.SetNumber(kVariable0, 0);
  gGameMap.RefreshEvents();
  EXPECT_EQ(e.pageIndex, -1);  // erased for good
}

TEST_F(EventTest, AParallelRunSurvivesCopiesOfTheMapAndMovesOfItsEvent) {
  // Waits, then counts: the wait spans the copies, the count shows the run went on.
  EventPage parallel = Page(-1, 0, 2);
  EventCommand wait;
  wait.args = {180, 2};
  EventCommand add;
  add.args = {121, kVariable0, 1, 0, 0x100 | 0x4 | 0x8};
  parallel.commands = {wait, add, MakeEndCommand()};
  gScene.state = 1;
  gGameMap.events.emplace_back(1, Record({parallel}));
  gGameMap.Update();
  {
    // A save image taken mid-run and loaded back; the image and the map it came from are gone.
    GameMap image = gGameMap;
    gGameMap = GameMap();
    gGameMap = image;
  }
  // More events: the list grows and moves the running one.
  for (int id = 2; id < 40; ++id) gGameMap.events.emplace_back(1, Record({Page(-1, 0)}));
  const Game_Event& e = gGameMap.events.front();
  ASSERT_EQ(e.interpreters.size(), 1u);
  EXPECT_EQ(e.interpreters[0].commands, &e.commands);
  for (int i = 0; i < 3; ++i) gGameMap.Update();
  EXPECT_EQ(gVariables.GetNumber(kVariable0), 1);
  EXPECT_EQ(e.interpreters[0].commands, &e.commands);
}

TEST_F(EventTest, EraseFadesThenRemovesThePage) {
  Game_Event e(1, Record({Page(-1, 0)}));
  e.StartErase(30);
  EXPECT_EQ(e.opacity, 255);
  for (int i = 0; i < 15; ++i) e.Update();
  EXPECT_EQ(e.opacity, 255 * 15 / 30);
  for (int i = 0; i < 15; ++i) e.Update();
  EXPECT_EQ(e.opacity, 0);
  EXPECT_EQ(e.pageIndex, 0);
  e.Update();
  EXPECT_EQ(e.erased, 1);
  EXPECT_EQ(e.pageIndex, -1);
  EXPECT_EQ(e.opacity, 0);
  // Zero frames: hidden at once, erased at the next update.
  Game_Event quick(1, Record({Page(-1, 0)}));
  quick.StartErase(0);
  EXPECT_EQ(quick.opacity, 0);
  quick.Update();
  EXPECT_EQ(quick.erased, 1);
  quick.Refresh();
  EXPECT_EQ(quick.pageIndex, -1);
}

TEST_F(EventTest, TriggerAreaAndContactStarts) {
  EventPage contact = Page(-1, 0, 4);
  contact.triggerBytes = {0, 2, 1};
  gGameMap.events.emplace_back(1, Record({contact}));
  Game_Event& e = gGameMap.events.back();
  EXPECT_EQ(e.GetTriggerByte(false), 2);
  EXPECT_EQ(e.GetTriggerByte(true), 1);
  EXPECT_EQ(e.starting, 0);
  // Without a graphic the player standing within the area starts it.
  Put(gPlayer, 12, 11);
  e.CheckAutoStart();
  EXPECT_EQ(e.starting, 1);
  e.ClearStarting();
  Put(gPlayer, 16, 11);
  e.CheckAutoStart();
  EXPECT_EQ(e.starting, 0);
  // With a graphic it starts when it walks into the player.
  e.SetGraphic("CharaChip/c.png");
  Put(gPlayer, 12, 10);
  e.CheckAutoStart();
  EXPECT_EQ(e.starting, 0);
  e.CheckTouchPlayer(12, 10);
  EXPECT_EQ(e.starting, 1);
  Game_Event none;
  EXPECT_EQ(none.GetTriggerByte(true), 0);
}

TEST_F(EventTest, TransferCentresAndFollowersCatchUp) {
  MakeMap(40, 30);
  gPlayer.TransferTo(24, 18);
  EXPECT_EQ(gGameMap.displayX, 320);
  EXPECT_EQ(gGameMap.displayY, 256);
  EXPECT_FALSE(gPlayer.UpdateMovingFlag());
  gPlayer.SyncFollowers();
  ASSERT_EQ(gPlayer.followers.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(gPlayer.followers[i].id, -3 - static_cast<int>(i));
    EXPECT_EQ(gPlayer.followers[i].x, 24);
    EXPECT_EQ(gPlayer.followers[i].realY, gPlayer.realY);
    EXPECT_EQ(gPlayer.followers[i].passThrough, 1);
  }
  EXPECT_EQ(gPlayer.stepHistory, std::deque<int>(100, 0));
  gPlayer.MoveDown(false);
  EXPECT_EQ(gPlayer.stepHistory.front(), 2);
  gPlayer.followersMoveTogether = 1;
  gPlayer.MoveDown(false);
  EXPECT_EQ(gPlayer.pendingFollowerStep, 2);
  EXPECT_EQ(gPlayer.stepHistory.size(), 101u);
  RecordPlayerShift(0, 0);
  EXPECT_EQ(gPlayer.shiftRecorded, 0);
  RecordPlayerShift(3, -1);
  EXPECT_EQ(gPlayer.followerTrackX.front(), 3);
  EXPECT_EQ(gPlayer.followerTrackY.front(), -1);
  EXPECT_EQ(gPlayer.shiftRecorded, 1);
}

TEST_F(EventTest, PlayerSlidesDragTheViewUnlessTheScrollIsLocked) {
  MakeMap(40, 30);
  gPlayer.TransferTo(24, 18);
  const int before = gGameMap.displayX;
  gPlayer.SlideByPixels(20, 0);
  EXPECT_EQ(gGameMap.displayX, before + 80);
  gSystemState.scrollValue = 1;
  gPlayer.SlideByPixels(20, 0);
  EXPECT_EQ(gGameMap.displayX, before + 80);
  // Left of the centre line a leftward slide scrolls left.
  gSystemState.scrollValue = 0;
  gPlayer.TransferTo(24, 18);
  const int start = gGameMap.displayX;
  gPlayer.SlideByPixels(-40, 0);
  EXPECT_EQ(gGameMap.displayX, start - 160);
}

}  // namespace
}  // namespace maptest
