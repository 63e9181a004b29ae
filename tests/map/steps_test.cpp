// Steps, collision, the derived moves, the jump, facing and the pixel slide.
#include "services/random.h"
#include "tests/map/map_test_support.h"

namespace maptest {
namespace {

// Fixture shared by every test here: each starts on a fresh 20 x 15 tile map, which gives a
// precise grid of 40 x 30 cells because positions count two cells per tile.
class StepsTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
  }
  // The random state after `draws` draws from `seed`.
  static uint32_t StateAfter(uint32_t seed, int draws) {
    // Mode 2 reseeds, mode 0 draws once and mode 1 reads the state. The tests compare the state
    // left by an operation with this replay to count how many draws it took.
    GenerateRandom(2, seed);
    for (int i = 0; i < draws; ++i) GenerateRandom(0);
    return GenerateRandom(1);
  }
};

TEST_F(StepsTest, PassThroughStaysOnTheMapButIgnoresWallsAndCharacters) {
  Put(gPlayer, 0, 10);
  gPlayer.passThrough = 1;
  // The three refusals show that passThrough still keeps the map's edges, leftward at column 0,
  // rightward at 38 and downward at row 29.
  EXPECT_FALSE(gPlayer.CanMove(0, 10, 4));
  EXPECT_FALSE(gPlayer.CanMove(38, 10, 6));
  EXPECT_FALSE(gPlayer.CanMove(10, 29, 2));
  // Tile (1, 5) covers precise columns 2 and 3 and rows 10 and 11, right in the mover's path.
  SetTile(1, 1, 5, kWall);
  EXPECT_TRUE(gPlayer.CanMove(1, 10, 6));
  AddEvent(0, 3, 10, true);
  EXPECT_TRUE(gPlayer.CanMove(2, 10, 6));
  gPlayer.passThrough = 0;
  // With passThrough off, the same start is refused because a step right from column 0 meets the
  // wall tile's columns.
  EXPECT_FALSE(gPlayer.CanMove(0, 10, 6));
}

TEST_F(StepsTest, CharactersBlockByKindAndGraphic) {
  struct Case { const char* name; bool targetHasGraphic; bool moverIsPlayer; bool blocked; };
  // Only a target without a graphic, met by the player, leaves the way open. Events are stopped by
  // any character.
  const Case cases[] = {
      {"no graphic, player", false, true, false},
      {"no graphic, event", false, false, true},
      {"graphic, player", true, true, true},
      {"graphic, event", true, false, true},
  };
  for (const Case& c : cases) {
    MakeMap(20, 15);
    AddEvent(5, 12, 10, c.targetHasGraphic);
    Game_Event mover;
    mover.id = 1;
    Put(mover, 10, 10);
    Put(gPlayer, 30, 20);
    // The cast lets one reference hold either the player or the plain event, so the same checks
    // run for both kinds of mover.
    Game_Character& who = c.moverIsPlayer ? static_cast<Game_Character&>(gPlayer) : mover;
    Put(who, 10, 10);
    EXPECT_EQ(who.CanMove(10, 10, 6), !c.blocked) << c.name;
    // Columns one to either side of the target count as the same place.
    EXPECT_EQ(who.CanMove(12, 10, 6), !c.blocked) << c.name;
    // A step down from (10, 10) never reaches the target's columns, so it passes in every case as
    // a control.
    EXPECT_TRUE(who.CanMove(10, 10, 2)) << c.name;
  }
}

TEST_F(StepsTest, EventsMeetThePlayerOnlyWithAGraphic) {
  Put(gPlayer, 12, 10);
  Game_Event mover;
  mover.id = 1;
  Put(mover, 10, 10);
  // The player counts as an obstacle for an event only once the event has a graphic, and the
  // player's passThrough lifts that again.
  EXPECT_TRUE(mover.CanMove(10, 10, 6));
  mover.SetGraphic("CharaChip/b.png");
  EXPECT_FALSE(mover.CanMove(10, 10, 6));
  gPlayer.passThrough = 1;
  EXPECT_TRUE(mover.CanMove(10, 10, 6));
}

TEST_F(StepsTest, HalfTileShiftReachesOneRowHigher) {
  SetTile(1, 6, 5, kWall);  // precise rows 10 and 11, columns 12 and 13
  struct Case { bool shift; bool canMove; };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    gPlayer.halfTileShift = c.shift;
    Put(gPlayer, 10, 11);
    // The same step right from (10, 11) passes without the shift and meets the wall with it.
    EXPECT_EQ(gPlayer.CanMove(10, 11, 6), c.canMove) << c.shift;
  }
  // An event with the shift also occupies the row above its own.
  MakeMap(20, 15);
  gPlayer.halfTileShift = 0;
  Game_Event& e = AddEvent(2, 12, 12, true);
  e.halfTileShift = 1;
  // The shifted event at row 12 blocks the player at rows 11 and 12, but row 13 is clear.
  EXPECT_FALSE(gPlayer.CanMove(10, 11, 6));
  EXPECT_FALSE(gPlayer.CanMove(10, 12, 6));
  EXPECT_TRUE(gPlayer.CanMove(10, 13, 6));
}

TEST_F(StepsTest, LoopingMapComparesAcrossTheEdge) {
  MakeMap(20, 15, true, false);
  Put(gPlayer, 38, 10);
  Game_Event& e = AddEvent(0, 2, 10, true);
  // Setting 2 holds the direction count (8 or 4). In both modes the event at column 2 steps left
  // to 1, because across the edge the player at 38 is nearer.
  gBasicData.settings[2] = 8;
  EXPECT_EQ(e.MoveTowardPlayer(), 1);
  EXPECT_EQ(gGameMap.events[0].x, 1);
  gBasicData.settings[2] = 4;
  Put(gGameMap.events[0], 2, 10);
  gGameMap.events[0].MoveTowardPlayer();
  EXPECT_EQ(gGameMap.events[0].x, 1);
  // An event at column 0 blocks a mover entering column 39 of a 20-wide looping map.
  MakeMap(20, 15, true, false);
  AddEvent(0, 0, 10, true);
  Put(gPlayer, 38, 10);
  // The player at 38 stepping right wraps onto column 0, where the event stands.
  EXPECT_FALSE(gPlayer.CanMove(38, 10, 6));
}

TEST_F(StepsTest, DiagonalIntoAWallFallsBackAlternatingForThePlayerOnly) {
  gBasicData.settings[8] = 1;
  // Setting 8 takes effect only through ApplySystemSettings, which gives the player the slide
  // flags that the diagonal fallback needs.
  gPlayer.ApplySystemSettings();
  SetTile(1, 6, 4, kWall);  // the up-right target
  Put(gPlayer, 10, 10);
  EXPECT_EQ(gPlayer.MoveUpRight(false), 1);
  EXPECT_EQ(gPlayer.x, 10);
  // The refused up-right move falls back to one straight step. The choice alternates on
  // lastStepDirection, vertical after a non-vertical step and then horizontal.
  EXPECT_EQ(gPlayer.y, 8);  // vertical first: the last step was not vertical
  Put(gPlayer, 10, 10);
  EXPECT_EQ(gPlayer.MoveUpRight(false), 1);
  EXPECT_EQ(gPlayer.x, 12);  // then horizontal
  EXPECT_EQ(gPlayer.y, 10);
  EXPECT_EQ(gPlayer.lastStepDirection, 6);
  // Walls touching at the corner leave nothing to fall back to.
  SetTile(1, 6, 5, kWall);
  SetTile(1, 5, 4, kWall);
  Put(gPlayer, 10, 10);
  EXPECT_EQ(gPlayer.MoveUpRight(false), 0);
  EXPECT_EQ(gPlayer.x, 10);
  EXPECT_EQ(gPlayer.y, 10);
  // An event without the slide flags does not fall back.
  MakeMap(20, 15);
  SetTile(1, 6, 4, kWall);
  Game_Event e;
  e.id = 1;
  e.ApplySystemSettings();
  Put(e, 10, 10);
  // The event also applied the settings, yet it gets no fallback: the move returns 0 and it stays
  // put.
  EXPECT_EQ(e.MoveUpRight(false), 0);
  EXPECT_EQ(e.y, 10);
  // gBasicData is global, so the setting is put back for later tests.
  gBasicData.settings[8] = 0;
}

TEST_F(StepsTest, StraightStepRecordsForThePlayerAndClearsOffsets) {
  Put(gPlayer, 10, 10);
  EXPECT_EQ(gPlayer.MoveRight(false), 1);
  EXPECT_EQ(gPlayer.x, 11);
  EXPECT_EQ(gPlayer.direction, 6);
  // A successful player step pushes its direction to the front of stepHistory and marks
  // stepRecorded.
  EXPECT_EQ(gPlayer.stepHistory.front(), 6);
  EXPECT_EQ(gPlayer.stepRecorded, 1);
  EXPECT_EQ(gPlayer.lastStepDirection, 6);
  // Refused left: turned first on request, and the x offset is dropped.
  SetTile(1, 5, 5, kWall);
  // The wall at tile (5, 5) covers columns 10 and 11, so a step left from 12 runs into it.
  Put(gPlayer, 12, 9);
  gPlayer.pixelOffsetX = 5;
  gPlayer.direction = 2;
  EXPECT_EQ(gPlayer.MoveLeft(true), 0);
  EXPECT_EQ(gPlayer.direction, 4);
  EXPECT_EQ(gPlayer.pixelOffsetX, 0);
}

TEST_F(StepsTest, JumpOntoAWallOnlyTurns) {
  SetTile(1, 6, 5, kWall);
  Put(gPlayer, 10, 9);
  gPlayer.direction = 2;
  // A refused jump still turns to face its target (right) and leaves jumpCount at 0.
  EXPECT_FALSE(gPlayer.Jump(1, 0));
  EXPECT_EQ(gPlayer.direction, 6);
  EXPECT_EQ(gPlayer.x, 10);
  EXPECT_EQ(gPlayer.jumpCount, 0);
  EXPECT_TRUE(gPlayer.Jump(0, 2));
  EXPECT_EQ(gPlayer.y, 11);
  EXPECT_EQ(gPlayer.direction, 2);
  // For a jump of 2 rows the expected peak is (2 - 3 + 15) / 2 = 7 under integer division.
  EXPECT_EQ(gPlayer.jumpPeak, (2 - 3 + 15) / 2);
  // Any distance: refused cleanly outside the map.
  EXPECT_FALSE(gPlayer.Jump(INT_MAX, INT_MIN));
}

TEST_F(StepsTest, FaceAngleBySector) {
  struct Case { int dx, dy, direction; };
  // Directions follow the numeric keypad: 8 up, 2 down, 4 left, 6 right and the corners for the
  // diagonals. Each sector spans 45 degrees, so 4143 / 10000 lies just past tan 22.5 degrees,
  // about 0.41421.
  const Case cases[] = {
      {1, 0, 6}, {0, 1, 2}, {-1, 0, 4}, {0, -1, 8}, {1, 1, 3}, {1, -1, 9}, {-1, 1, 1}, {-1, -1, 7},
      {4142, -10000, 8},  // 22.4 degrees: still up
      {4143, -10000, 9},  // 22.5 degrees: up-right
      {0, 0, 5},          // no angle: unchanged
      {INT_MIN, INT_MAX, 1},
  };
  for (const Case& c : cases) {
    gPlayer.direction = 5;
    gPlayer.FaceAngle(c.dx, c.dy);
    EXPECT_EQ(gPlayer.direction, c.direction) << c.dx << "," << c.dy;
  }
  // With directionFix set, FaceAngle leaves the direction from the last case, 1, unchanged.
  gPlayer.directionFix = 1;
  gPlayer.FaceAngle(1, 0);
  EXPECT_EQ(gPlayer.direction, 1);
}

TEST_F(StepsTest, DiagonalFacesWithoutDiagonalSheetsKeepAMatchingSide) {
  gPlayer.diagonalGraphics = 0;
  struct Case { int from; void (Game_Character::*face)(); int to; };
  // Without diagonal sheets the character keeps the axis it already faces and takes the diagonal's
  // side on it. From 6, down-left gives 4, and from 2 it stays 2.
  const Case cases[] = {
      {6, &Game_Character::FaceDownLeft, 4}, {2, &Game_Character::FaceDownLeft, 2},
      {4, &Game_Character::FaceDownRight, 6}, {8, &Game_Character::FaceDownRight, 2},
      {6, &Game_Character::FaceUpLeft, 4}, {2, &Game_Character::FaceUpLeft, 8},
      {4, &Game_Character::FaceUpRight, 6}, {2, &Game_Character::FaceUpRight, 8},
  };
  for (const Case& c : cases) {
    gPlayer.direction = static_cast<int16_t>(c.from);
    (gPlayer.*c.face)();
    EXPECT_EQ(gPlayer.direction, c.to) << c.from;
  }
}

TEST_F(StepsTest, TurnsCycleThroughTheDirections) {
  // Clockwise on screen from down runs down-left, left, up-left and on round to down again. The
  // counter-clockwise loop walks the same list backwards.
  const int eight[] = {2, 1, 4, 7, 8, 9, 6, 3, 2};
  gPlayer.direction = 2;
  for (int i = 1; i < 9; ++i) {
    gPlayer.TurnClockwise();
    EXPECT_EQ(gPlayer.direction, eight[i]);
  }
  for (int i = 7; i >= 0; --i) {
    gPlayer.TurnCounterClockwise();
    EXPECT_EQ(gPlayer.direction, eight[i]);
  }
  gPlayer.diagonalGraphics = 0;
  // Without diagonal graphics the turns skip the corners.
  const int four[] = {2, 4, 8, 6, 2};
  for (int i = 1; i < 5; ++i) {
    gPlayer.TurnClockwise();
    EXPECT_EQ(gPlayer.direction, four[i]);
  }
}

TEST_F(StepsTest, RandomOperationsTakeOneDrawAndTheTieBreakOnlyOnATie) {
  struct Case { const char* name; int directions; int playerX, playerY; int draws; };
  const Case cases[] = {
      {"tie, four directions", 4, 14, 14, 1},
      {"no tie, four directions", 4, 14, 12, 0},
      {"eight directions never draw", 8, 14, 14, 0},
  };
  for (const Case& c : cases) {
    MakeMap(20, 15);
    gBasicData.settings[2] = static_cast<int8_t>(c.directions);
    Game_Event& e = AddEvent(0, 10, 10, true);
    Put(gPlayer, c.playerX, c.playerY);
    GenerateRandom(2, 12345);
    e.MoveTowardPlayer();
    EXPECT_EQ(GenerateRandom(1), StateAfter(12345, c.draws)) << c.name;
  }
  using Op = void (*)(Game_Character&);
  const Op ops[] = {[](Game_Character& c) { c.MoveRandom(); }, [](Game_Character& c) { c.FaceRandom(); },
                    [](Game_Character& c) { c.TurnRandomly(); }};
  for (int directions : {4, 8}) {
    gBasicData.settings[2] = static_cast<int8_t>(directions);
    for (Op op : ops) {
      Put(gPlayer, 10, 10);
      GenerateRandom(2, 777);
      op(gPlayer);
      // Each random operation takes exactly one draw, whatever the direction count.
      EXPECT_EQ(GenerateRandom(1), StateAfter(777, 1)) << directions;
    }
  }
  gBasicData.settings[2] = 8;
}

TEST_F(StepsTest, MoveTowardCharacterWithoutATargetDoesNothing) {
  Game_Event& e = AddEvent(0, 10, 10, true);
  Put(gPlayer, 20, 20);
  // None of these ids finds a target: the call returns 0 and the event does not move.
  for (int id : {-1, 7, -8, INT_MIN}) {
    EXPECT_EQ(gGameMap.events[0].MoveTowardCharacter(true, id, 0), 0) << id;
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 10);
  }
  // Id -2 finds a target, and with a first argument of false even the extreme values lead to a
  // step.
  EXPECT_EQ(gGameMap.events[0].MoveTowardCharacter(true, -2, 0), 1);
  EXPECT_EQ(gGameMap.events[0].MoveTowardCharacter(false, INT_MAX, INT_MIN), 1);
}

TEST_F(StepsTest, FleeFromPlayerGoesTheOtherWay) {
  Game_Event& e = AddEvent(0, 10, 10, true);
  Put(gPlayer, 14, 10);
  e.MoveAwayFromPlayer();
  // With the player straight to the right, the event steps one cell left.
  EXPECT_EQ(gGameMap.events[0].x, 9);
  Put(gGameMap.events[0], 10, 10);
  Put(gPlayer, 14, 13);  // 3 x 3 >= 4: the diagonal away
  gGameMap.events[0].MoveAwayFromPlayer();
  EXPECT_EQ(gGameMap.events[0].x, 9);
  EXPECT_EQ(gGameMap.events[0].y, 9);
}

TEST_F(StepsTest, SlideCrossesCellsKeepsTheRemainderAndRollsBackWhenRefused) {
  // g is the number of pixels in one precise cell, half a tile. Sliding g + 3 crosses into the
  // next cell and keeps 3 as the offset.
  const int g = gScreenFacts.tileSize / 2;
  Put(gPlayer, 10, 10);
  gPlayer.SlideByPixels(g + 3, 0);
  EXPECT_EQ(gPlayer.x, 11);
  EXPECT_EQ(gPlayer.pixelOffsetX, 3);
  EXPECT_EQ(gPlayer.realX, gPlayer.TargetRealX());
  EXPECT_EQ(gPlayer.slideCrossed, 1);
  EXPECT_EQ(gPlayer.slideMovedX, g + 3);
  gPlayer.SlideByPixels(-5, 0);
  // Sliding back 5 from an offset of 3 borrows a cell: x drops to 10 and the offset becomes g - 2.
  EXPECT_EQ(gPlayer.x, 10);
  EXPECT_EQ(gPlayer.pixelOffsetX, g - 2);
  // A wall to the right: the offset inside the cell is rolled back.
  MakeMap(20, 15);
  SetTile(1, 6, 5, kWall);
  Put(gPlayer, 10, 9);
  gPlayer.pixelOffsetX = 5;
  gPlayer.realX = gPlayer.TargetRealX();
  gPlayer.SlideByPixels(4, 0);
  // When the cell to the right is refused, the offset inside the cell is cleared and realX snaps
  // back to the target. stepSize ends at 1.
  EXPECT_EQ(gPlayer.pixelOffsetX, 0);
  EXPECT_EQ(gPlayer.x, 10);
  EXPECT_EQ(gPlayer.realX, gPlayer.TargetRealX());
  EXPECT_EQ(gPlayer.stepSize, 1);
  // Left against a wall: back to the cell's edge at most.
  Put(gPlayer, 14, 9);
  gPlayer.pixelOffsetX = 5;
  gPlayer.realX = gPlayer.TargetRealX();
  // The wall's columns 12 and 13 stop the slide left from 14, so an offset of 5 can only go down
  // to 0.
  gPlayer.SlideByPixels(-100, 0);
  EXPECT_EQ(gPlayer.x, 14);
  EXPECT_EQ(gPlayer.pixelOffsetX, 0);
}

TEST_F(StepsTest, HugeSlidesEndPromptlyInsideTheMap) {
  for (bool loops : {true, false}) {
    MakeMap(20, 15, loops, loops);
    Put(gPlayer, 10, 10);
    // A two-billion-pixel slide must end inside the 40 x 30 grid with the real position settled,
    // on looping and bounded maps alike.
    gPlayer.SlideByPixels(2000000000, -2000000000);
    EXPECT_GE(gPlayer.x, 0);
    EXPECT_LT(gPlayer.x, 40);
    EXPECT_GE(gPlayer.y, 0);
    EXPECT_LT(gPlayer.y, 30);
    EXPECT_EQ(gPlayer.realX, gPlayer.TargetRealX());
    EXPECT_EQ(gPlayer.realY, gPlayer.TargetRealY());
    gPlayer.SlideByPixels(INT_MIN, INT_MAX);
    EXPECT_GE(gPlayer.x, 0);
    EXPECT_LT(gPlayer.x, 40);
  }
}

TEST_F(StepsTest, TileFreeOfCharactersSeesSolidEventsWithAGraphic) {
  AddEvent(0, 10, 10, true);
  AddEvent(1, 20, 10, false);
  struct Case { int x, y; bool free; };
  // The event at column 10 fills columns 10 and 11 of row 10. The event at 20 has no graphic and
  // leaves its cell free.
  const Case cases[] = {{10, 10, false}, {11, 10, false}, {9, 10, true}, {12, 10, true}, {10, 11, true}, {20, 10, true}};
  for (const Case& c : cases) EXPECT_EQ(IsTileFreeOfCharacters(c.x, c.y), c.free) << c.x << "," << c.y;
}

}  // namespace
}  // namespace maptest
