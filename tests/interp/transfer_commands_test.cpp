// The transfer command (130): the player through the frame loop, other characters placed at
// once, stored places, and the transition bits.
#include <climits>

#include "tests/interp/map_command_fixture.h"

namespace interptest {
namespace {

using TransferCommandTest = MapCommandTest;

// Tile arguments are doubled into half-tile units unless argument 5 is 1. Map -1, and a target
// read from a variable that holds -2, both keep the current map (3 in these cases). Each case must
// leave exactly one transfer request and one wait frame.
TEST_F(TransferCommandTest, TransferOfThePlayerAsksTheFrameLoop) {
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
    // Resetting the request for each case keeps one case's request from passing another case's
    // checks.
    gTransferRequest = TransferRequest();
    // Starting from 0 shows that each run itself sets the single wait frame.
    run.waitFrames = 0;
    EXPECT_TRUE(Run(c.command)) << c.what;
    EXPECT_TRUE(gTransferRequest.requested) << c.what;
    EXPECT_EQ(gTransferRequest.mapId, c.map) << c.what;
    EXPECT_EQ(gTransferRequest.x, c.x) << c.what;
    EXPECT_EQ(gTransferRequest.y, c.y) << c.what;
    EXPECT_EQ(run.waitFrames, 1) << c.what;
  }
}

// Target -10001 reads a stored place: entry 2 of database type 7 holds map 5, the variable id kVar
// for x and 4 for y. kVar holds 11, so x becomes 22 and y becomes 8 after doubling, and the
// command's own map 9 is ignored.
TEST_F(TransferCommandTest, TransferToAStoredPlaceReadsTheSystemDatabase) {
  gSystemDatabase.types[7].fieldKinds = {1000, 1001, 1002};
  // The field kinds are set first so the resize to 3 entries makes entry 2 addressable.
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

// A pending transfer, and then an active transition, each make the command return false so it runs
// again next frame. While it waits, it changes neither the request, the wait counter nor the
// transition.
TEST_F(TransferCommandTest, PendingTransferOrTransitionWaitsWithoutChanges) {
  gTransferRequest.requested = true;
  gTransferRequest.mapId = 4;
  EXPECT_FALSE(Run(Cmd({130, -1, 4, 6, 9, 0x10})));
  EXPECT_EQ(gTransferRequest.mapId, 4);
  EXPECT_EQ(run.waitFrames, 0);
  EXPECT_FALSE(gScreen.transitionActive) << "the transition waits with the transfer";

  gTransferRequest = TransferRequest();
  gScreen.transitionActive = true;
  EXPECT_FALSE(Run(Cmd({130, -1, 4, 6, 9})));
  EXPECT_FALSE(gTransferRequest.requested);
}

// Events 4 and 6 start at (1, 1). Because mapEventId is 6, a raw -2 names event 6, and kVar
// holding 4 names event 4. Other characters move on this map at once and never raise a transfer
// request.
TEST_F(TransferCommandTest, TransferOfOtherCharactersPlacesThemOnThisMap) {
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
    // Each case puts its event back on (1, 1), so the next case starts from the same place.
    e->PlaceAt(1, 1, false);
  }
  EXPECT_FALSE(gTransferRequest.requested);
  // A variable holding -1000 and the id 99 name no event; each command still completes and
  // requests nothing.
  gVariables.SetNumber(kVar, -1000);
  EXPECT_TRUE(Run(Cmd({130, kVar, 3, 2, 9})));
  EXPECT_TRUE(Run(Cmd({130, 99, 3, 2, 9})));
  EXPECT_FALSE(gTransferRequest.requested) << "nobody is named: nothing moves";
}

// Bit 0x10 starts a transition and 0x20 starts a fade-out-only one. Either bit starts it only
// while no window is open, and both bits together (0x30) start neither. The transfer is requested
// in every case.
TEST_F(TransferCommandTest, TransitionBitsStartOnlyWithoutAWindow) {
  struct Case {
    int bits;
    bool windowOpen;
    bool starts, fadeOutOnly;
  } cases[] = {{0x10, false, true, false}, {0x20, false, true, true}, {0x10, true, false, false},
               {0x20, true, false, false}, {0x30, false, false, false}};
  for (const Case& c : cases) {
    gScreen = ScreenObject();
    gScene.state = 1;
    gTransferRequest = TransferRequest();
    gWindowHandOver.windowOpen = c.windowOpen;
    EXPECT_TRUE(Run(Cmd({130, -1, 4, 6, 9, c.bits}))) << c.bits;
    EXPECT_TRUE(gTransferRequest.requested);
    EXPECT_EQ(gScreen.transitionActive, c.starts) << c.bits << " " << c.windowOpen;
    EXPECT_EQ(gScreen.transitionOnly, c.fadeOutOnly) << c.bits << " " << c.windowOpen;
  }
  // The window flag is cleared again so it does not reach later tests.
  gWindowHandOver.windowOpen = false;
}

}  // namespace
}  // namespace interptest
