// The per-frame motion of a character: walking speed, the diagonal percentages, the pattern
// cycles, the jump, the screen position, the shake, and placing.
#include "tests/map/map_test_support.h"
#include "services/shell_requests.h"

namespace maptest {
namespace {

class MotionTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    // MakeMap gives a 40 × 30 map here, so precise coordinates clamp at 78 and 58.
    gScene.state = 0;  // placing out of the map reports nothing without a running scene
    MakeMap(40, 30);
  }
  // Frames until the character stands on its target.
  static int FramesToArrive(Game_Character& c) {
    // Updates are counted while the character is moving, capped at 1000 so that a character which
    // never arrives still ends the loop.
    int frames = 0;
    while (c.UpdateMovingFlag() && frames < 1000) {
      c.UpdateMovement();
      ++frames;
    }
    return frames;
  }
};

TEST_F(MotionTest, WalkingSpeedByTableAndFrameDivisor) {
  struct Case { int divisor; int speed; int frames; };
  // A tile is 128 quarter pixels. Speed 3 moves 8 a frame, taking 16 frames; divisor 2 halves that
  // to 8 frames, as does speed 4. Speeds 0 and -7 fall to 1 a frame, taking 128 frames, and 200
  // takes 2 frames.
  const Case cases[] = {{1, 3, 16}, {2, 3, 8}, {1, 4, 8}, {1, 0, 128}, {1, 200, 2}, {1, -7, 128}};
  for (const Case& c : cases) {
    gScreenFacts.frameDivisor = c.divisor;
    Put(gPlayer, 10, 10);
    gPlayer.moveSpeed = static_cast<int16_t>(c.speed);
    gPlayer.x += 2;  // one 32-pixel tile
    EXPECT_EQ(FramesToArrive(gPlayer), c.frames) << c.divisor << " " << c.speed;
  }
}

TEST_F(MotionTest, DiagonalPercentageSlowsOneAxisUntilTheOtherArrives) {
  // With X at 50 percent and Y at 100, Y arrives in 16 frames; X goes 15 frames at 4, then 8 on
  // the frame Y arrives, for 68 in all.
  gSystemState.characterSpeedX = 50;
  Put(gPlayer, 10, 10);
  const int startX = gPlayer.realX;
  gPlayer.x += 2;
  gPlayer.y += 2;
  for (int i = 0; i < 16; ++i) gPlayer.UpdateMovement();
  EXPECT_EQ(gPlayer.realY, gPlayer.TargetRealY());
  // Half speed while the vertical part walks; full speed from the frame it arrives.
  EXPECT_EQ(gPlayer.realX, startX + 15 * 4 + 8);
  // The remaining 128 - 68 = 60 quarter pixels take 8 frames at 8 a frame, the last step being
  // partial.
  EXPECT_EQ(FramesToArrive(gPlayer), 8);
  // At the default percentages both axes go at full speed.
  gSystemState.characterSpeedX = 100;
  Put(gPlayer, 10, 10);
  gPlayer.x += 2;
  gPlayer.y += 2;
  EXPECT_EQ(FramesToArrive(gPlayer), 16);
}

// The patterns shown while walking far, as they change.
std::vector<int> WalkPatterns(Game_Character& c, size_t count) {
  // The list starts with the current pattern and grows only when the pattern changes. The target
  // is 100 tiles away so the walk never stops, and 2000 frames is the cap.
  std::vector<int> seen{c.pattern};
  c.x += 200;
  for (int frame = 0; frame < 2000 && seen.size() < count; ++frame) {
    c.UpdateMovement();
    if (c.pattern != seen.back()) seen.push_back(c.pattern);
  }
  return seen;
}

TEST_F(MotionTest, PatternCyclesForThreeAndFivePatterns) {
  Put(gPlayer, 0, 10);
  EXPECT_EQ(WalkPatterns(gPlayer, 5), (std::vector<int>{1, 2, 1, 0, 1}));
  // Setting 7 chooses five patterns. The thresholds are reset first because they latch at the
  // first update after a reset.
  gBasicData.settings[7] = 5;
  ResetAnimationThresholds();
  Game_Player five;
  Put(five, 0, 10);
  EXPECT_EQ(WalkPatterns(five, 9), (std::vector<int>{2, 3, 4, 3, 2, 1, 0, 1, 2}));
  // Any other pattern count is three.
  gBasicData.settings[7] = 0;
  Game_Player other;
  Put(other, 0, 10);
  EXPECT_EQ(WalkPatterns(other, 4), (std::vector<int>{1, 2, 1, 0}));
}

TEST_F(MotionTest, RestingCharacterReturnsToItsRestPattern) {
  Put(gPlayer, 10, 10);
  gPlayer.pattern = 0;
  for (int i = 0; i < 20; ++i) gPlayer.UpdateMovement();
  // After 20 updates at rest, pattern 0 has gone back to the character's rest pattern.
  EXPECT_EQ(gPlayer.pattern, gPlayer.restPattern);
}

TEST_F(MotionTest, FivePatternThresholdsChangeOnceAndOnlyOnce) {
  gBasicData.settings[7] = 5;
  Put(gPlayer, 10, 10);
  gPlayer.UpdateMovement();
  // The first update with five patterns fills the table, and the second update leaves it as it is.
  EXPECT_EQ(std::vector<int>(AnimationThresholds, AnimationThresholds + 7), (std::vector<int>{0, 3, 5, 8, 12, 40, 63}));
  gPlayer.UpdateMovement();
  EXPECT_EQ(AnimationThresholds[1], 3);
  ResetAnimationThresholds();
  // The count at the first update after a reset decides the table, so changing it to 5 afterwards
  // keeps the values set for 3.
  gBasicData.settings[7] = 3;
  gPlayer.UpdateMovement();
  gBasicData.settings[7] = 5;
  gPlayer.UpdateMovement();  // latched at the first update
  EXPECT_EQ(std::vector<int>(AnimationThresholds, AnimationThresholds + 7), (std::vector<int>{0, 6, 10, 16, 24, 60, 84}));
}

TEST_F(MotionTest, JumpOfDistanceZeroLastsTwelveFramesWithItsArc) {
  Put(gPlayer, 10, 10);
  const int restY = gPlayer.ScreenY(false);
  ASSERT_TRUE(gPlayer.Jump(0, 0));
  // A jump of distance zero still lasts 12 frames. Its peak, at the frame where jumpCount equals
  // jumpPeak, sits 21 pixels above the rest position.
  EXPECT_EQ(gPlayer.jumpCount, 12);
  int frames = 0;
  int peak = 0;
  while (gPlayer.IsJumping()) {
    gPlayer.UpdateMovement();
    ++frames;
    if (gPlayer.jumpCount == gPlayer.jumpPeak) peak = gPlayer.ScreenY(false) - restY;
  }
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(peak, -21);
  EXPECT_EQ(gPlayer.ScreenY(false), restY);
  // A jump across cells lands exactly on the target.
  ASSERT_TRUE(gPlayer.Jump(3, -2));
  while (gPlayer.IsJumping()) gPlayer.UpdateMovement();
  EXPECT_EQ(gPlayer.realX, gPlayer.TargetRealX());
  EXPECT_EQ(gPlayer.realY, gPlayer.TargetRealY());
}

TEST_F(MotionTest, ScreenXRoundsQuarterPixelsUp) {
  struct Case { int realX; int screenX; };
  // realX is in quarter pixels and is rounded up: 5 gives 2, -5 gives -1, 4 gives 1 and -4 gives
  // -1; the half tile is subtracted before comparing.
  const Case cases[] = {{5, 2}, {-5, -1}, {4, 1}, {0, 0}, {-4, -1}};
  for (const Case& c : cases) {
    gPlayer.realX = c.realX;
    EXPECT_EQ(gPlayer.ScreenX(false) - gScreenFacts.tileSize / 2, c.screenX) << c.realX;
  }
}

TEST_F(MotionTest, ScreenPositionOnALoopingMapWithAFarOrigin) {
  MakeMap(20, 15, true, true);
  // An origin of 2,000,000,000 on a looping map must still put the player within one map width of
  // the screen and the sort Y within the map height.
  gGameMap.displayX = 2000000000;
  gGameMap.displayY = 2000000000;
  gVisibleTileRange.firstRow = 0;
  Put(gPlayer, 10, 10);
  const int sx = gPlayer.ScreenX(true);
  EXPECT_GE(sx, -20 * 32);
  EXPECT_LE(sx, 20 * 32);
  const int sy = gPlayer.ScreenY(true);
  EXPECT_GT(sy, 0);
  EXPECT_LE(sy, 15 * 32);
  const int sortY = gPlayer.ScreenSortY();
  EXPECT_GE(sortY, 0);
  EXPECT_LT(sortY, 15 * 32);
  // Extreme positions and jump values only have to run without overflow.
  gPlayer.realX = INT_MIN;
  gPlayer.realY = INT_MAX;
  gPlayer.jumpCount = INT_MAX;
  gPlayer.jumpPeak = INT_MIN;
  gPlayer.ScreenX(true);
  gPlayer.ScreenY(true);
  gPlayer.ScreenSortY();
}

TEST_F(MotionTest, ShakeSwingsAndEnds) {
  Put(gPlayer, 10, 10);
  gPlayer.StartShake(4, 2, 3, 2);
  std::vector<int> signs;
  for (int frame = 0; frame < 40; ++frame) {
    gPlayer.UpdateMovement();
    const int o = gPlayer.shakeOffsetX;
    const int sign = o > 0 ? 1 : o < 0 ? -1 : 0;
    if (sign != 0 && (signs.empty() || signs.back() != sign)) signs.push_back(sign);
  }
  // The X offset swings positive, then negative, then positive again, and ends at exactly 0.
  EXPECT_EQ(signs, (std::vector<int>{1, -1, 1}));
  EXPECT_EQ(gPlayer.shakeOffsetX, 0);
  EXPECT_EQ(gPlayer.shakeOffsetY, 0);
  gPlayer.StartShake(4, 4, 100000, 1);
  for (int frame = 0; frame < 5000; ++frame) gPlayer.UpdateMovement();
  // After 5000 updates the count is still at least 99999, and two more updates leave the offset
  // away from zero.
  EXPECT_GE(gPlayer.shakeCount, 99999);
  gPlayer.UpdateMovement();
  gPlayer.UpdateMovement();
  EXPECT_NE(gPlayer.shakeOffsetX, 0);
  gPlayer.StartShake(INT_MAX, INT_MIN, 7, INT_MAX);
  for (int frame = 0; frame < 10; ++frame) gPlayer.UpdateMovement();
}

TEST_F(MotionTest, PlaceAtClampsEitherBound) {
  struct Case { int x, y; bool precise; int px, py; };
  // Tile coordinates are doubled and clamped: 40 gives 78, -1 gives 0 and 30 gives 58. Precise
  // coordinates clamp to the same bounds, and (25, 19) precise is kept as it is.
  const Case cases[] = {
      {40, 0, false, 78, 0}, {-1, 0, false, 0, 0},  {5, 30, false, 10, 58},
      {80, 0, true, 78, 0},  {-7, -9, true, 0, 0},  {INT_MIN, INT_MAX, false, 0, 58},
      {12, 9, false, 24, 18}, {25, 19, true, 25, 19},
  };
  for (const Case& c : cases) {
    // The offset is set before every call so each case shows that PlaceAt clears it and leaves the
    // character at rest.
    gPlayer.pixelOffsetX = 3;
    gPlayer.PlaceAt(c.x, c.y, c.precise);
    EXPECT_EQ(gPlayer.x, c.px) << c.x << "," << c.y;
    EXPECT_EQ(gPlayer.y, c.py) << c.x << "," << c.y;
    EXPECT_EQ(gPlayer.pixelOffsetX, 0);
    EXPECT_EQ(gPlayer.realX, 2 * c.px * gScreenFacts.tileSize);
    EXPECT_FALSE(gPlayer.UpdateMovingFlag());
  }
}

TEST_F(MotionTest, GraphicNamesSetTheSheetKindAndExtraSheetsTrim) {
  struct Case { const char* name; int kind; };
  // A "T" before the extension gives kind 1, "TX" gives 2 even with an upper-case extension, and
  // any "$" gives -1, even ahead of a later "TX" part. An empty name gives 0.
  const Case cases[] = {{"a.png", 0}, {"aT.png", 1}, {"aTX.PNG", 2}, {"a$.png", -1}, {"aTX.png_$.png", -1}, {"", 0}};
  for (const Case& c : cases) {
    gPlayer.SetGraphic(c.name);
    EXPECT_EQ(gPlayer.sheetKind, c.kind) << c.name;
  }
  gPlayer.SetExtraGraphic(7, "a");
  ASSERT_EQ(gPlayer.extraGraphics.size(), 5u);
  EXPECT_EQ(gPlayer.extraGraphics[4], "a");
  gPlayer.SetExtraGraphic(2, "b");
  // After these calls the list shrinks from five entries to two, and an INT_MIN slot leaves it
  // unchanged.
  gPlayer.SetExtraGraphic(5, "");
  EXPECT_EQ(gPlayer.extraGraphics.size(), 2u);
  gPlayer.SetExtraGraphic(INT_MIN, "");
  EXPECT_EQ(gPlayer.extraGraphics.size(), 2u);
}

TEST_F(MotionTest, ZoomStartsFromTheZoomShownNow) {
  gPlayer.StartZoom(200, 10);
  EXPECT_EQ(gPlayer.zoomStart, 0);
  // Five of ten frames remaining sets the zoom shown now halfway between start and target, and
  // that value becomes the new start.
  gPlayer.zoomRemaining = 5;
  gPlayer.StartZoom(100, 4);
  EXPECT_EQ(gPlayer.zoomStart, 100);  // 200 - 5 x (200 - 0) / 10
  // A zero duration with extreme values only has to run without overflow.
  gPlayer.zoomTarget = INT_MAX;
  gPlayer.zoomStart = INT_MIN;
  gPlayer.zoomRemaining = INT_MAX;
  gPlayer.zoomDuration = 0;
  gPlayer.StartZoom(1, 1);
}

TEST_F(MotionTest, LockFacesThePlayerAndUnlockRestores) {
  Game_Event e;
  e.id = 0;
  Put(e, 10, 10);
  // The player is below the event, so Lock turns the event to direction 2; Unlock restores the 8
  // it faced before.
  Put(gPlayer, 10, 14);
  e.direction = 8;
  e.Lock();
  EXPECT_EQ(e.direction, 2);
  EXPECT_TRUE(e.IsLocked());
  e.Unlock();
  EXPECT_EQ(e.direction, 8);
  EXPECT_FALSE(e.IsLocked());
}

}  // namespace
}  // namespace maptest
