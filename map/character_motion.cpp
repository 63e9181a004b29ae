// Game_Character: construction, the per-frame motion update, placing, screen position, graphic
// and the visual effects.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "dict/message_dictionary.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "state/system_state.h"

namespace {

constexpr int kBuiltInThresholds[7] = {0, 6, 10, 16, 24, 60, 84};
bool gThresholdsAdapted = false;

// Sheets have 5 patterns per direction only when the basic data says so; anything else is 3.
int PatternCount() { return gBasicData.Setting(7) == 5 ? 5 : 3; }

// Clamps a speed or frequency to 0..6, the index range of the 7-entry tables.
int TableIndex(int value) { return std::clamp(value, 0, 6); }

// The per-update step in real units. The player and followers read basic-data values 1, 3, …, 13
// and every other character reads 2, 4, …, 14. For example, moveSpeed 3 reads Value(7) or
// Value(8). The step is at least 1, so a moving character always gets closer.
int SpeedEntry(const Game_Character& c) {
  int s = TableIndex(c.moveSpeed);
  bool playerTable = c.isPlayer || c.isFollower;
  return std::max(1, gBasicData.Value(playerTable ? 1 + 2 * s : 2 + 2 * s));
}

int FloorModInt(int v, int m) { return static_cast<int>(WrapInto(v, m)); }

}  // namespace

// The live thresholds that UpdateMovement compares animCounter against, indexed by animSpeed;
// ResetAnimationThresholds restores the built-in values.
int AnimationThresholds[7] = {0, 6, 10, 16, 24, 60, 84};

// Clearing the flag lets the next UpdateMovement adapt the table to 5-pattern sheets again.
void ResetAnimationThresholds() {
  std::copy(std::begin(kBuiltInThresholds), std::end(kBuiltInThresholds), AnimationThresholds);
  gThresholdsAdapted = false;
}

// The resting pattern is the middle column: 2 on 5-pattern sheets, 1 on 3-pattern sheets.
void Game_Character::Construct() {
  pattern = PatternCount() == 5 ? 2 : 1;
  diagonalGraphics = gBasicData.Setting(1) == 8;
  SetGraphic("");
  chipSettings.assign(1, 0);
  ApplySystemSettings();
}

void Game_Character::ApplySystemSettings() {
  halfTileShift = gBasicData.Setting(9) == 1;
  stepSize = gBasicData.Setting(8) == 1 ? 2 : 1;
  animBasePattern = restPattern = PatternCount() == 5 ? 2 : 1;
}

// x is counted in half tiles and real positions in quarter pixels, so each half tile is 2·tileSize
// units. With tileSize 16, x 2 and pixelOffsetX 3, the result is 64 + 12 = 76.
int Game_Character::TargetRealX() const {
  return SaturateInt(2 * int64_t{x} * gScreenFacts.tileSize + 4 * int64_t{pixelOffsetX});
}

int Game_Character::TargetRealY() const {
  return SaturateInt(2 * int64_t{y} * gScreenFacts.tileSize + 4 * int64_t{pixelOffsetY});
}

bool Game_Character::UpdateMovingFlag() {
  moving = realX != TargetRealX() || realY != TargetRealY();
  return moving;
}

void Game_Character::UpdateMovement() {
  const int div = gScreenFacts.frameDivisor;
  // Done once per reset. On 5-pattern sheets the thresholds become 0, 3, 5, 8, 12, 40, 63.
  if (!gThresholdsAdapted) {
    gThresholdsAdapted = true;
    if (PatternCount() == 5) {
      for (int i = 1; i <= 4; ++i) AnimationThresholds[i] = kBuiltInThresholds[i] / 2;
      AnimationThresholds[5] = 2 * 60 / 3;
      AnimationThresholds[6] = 84 * 3 / 4;
    }
  }
  // Each update covers 1/(c+1) of the remaining distance, so the character lands exactly on the
  // target when c reaches 0. For example, with realX 0, target 100 and c 3, realX becomes 25.
  if (IsJumping()) {
    jumpCount = std::max(0, jumpCount - div);
    int64_t c = jumpCount;
    realX = SaturateInt((realX * c + TargetRealX()) / (c + 1));
    realY = SaturateInt((realY * c + TargetRealY()) / (c + 1));
  } else if (UpdateMovingFlag() || sliding) {
    // An axis moves by the full step d when the other axis is already on target. Otherwise it
    // moves by the percentage step from the system state, which is at least 1. With d 8 and
    // characterSpeedX 50, slowX is 4.
    int64_t d = int64_t{SpeedEntry(*this)} * div;
    const int64_t tx = TargetRealX();
    const int64_t ty = TargetRealY();
    const int64_t px = gSystemState.characterSpeedX;
    const int64_t py = gSystemState.characterSpeedY;
    const int64_t slowX = std::max<int64_t>(1, d * px / 100);
    const int64_t slowY = std::max<int64_t>(1, d * py / 100);
    // The axes are handled in the order down, left, right, up. Each move is clamped so it never
    // passes its target.
    if (ty > realY) realY = static_cast<int>(std::min<int64_t>(realY + (realX == tx ? d : slowY), ty));
    if (tx < realX) realX = static_cast<int>(std::max<int64_t>(realX - (realY == ty ? d : slowX), tx));
    if (tx > realX) realX = static_cast<int>(std::min<int64_t>(realX + (realY == ty ? d : slowX), tx));
    if (ty < realY) realY = static_cast<int>(std::max<int64_t>(realY - (realX == tx ? d : slowY), ty));
    // approachSlide is cleared once the position, without its pixel offset, lies right of the tile
    // column while sitting exactly on the tile row.
    if (realX - 4 * int64_t{pixelOffsetX} > 2 * int64_t{x} * gScreenFacts.tileSize &&
        realY - 4 * int64_t{pixelOffsetY} == 2 * int64_t{y} * gScreenFacts.tileSize)
      approachSlide = 0;
    if (realX == tx && realY == ty) stopCount = SaturateInt(int64_t{stopCount} + div);
    if (walkAnime) animCounter += div;
    else if (stepAnime) animCounter += 0.75 * div;
  } else {
    if (animateAlways == 1 && walkAnime) animCounter += div;
    else if (stepAnime) animCounter += 0.75 * div;
    else if (pattern != restPattern) animCounter += div;
    stopCount = SaturateInt(int64_t{stopCount} + div);
  }
  if (flashCount > 0) --flashCount;
  if (blinkPeriod > 0) {
    // Mode 0 cycles the phase over twice the period and mode 1 over one period. Other modes leave
    // it unchanged.
    if (blinkMode == 0) blinkPhase = static_cast<int>(WrapInto(int64_t{blinkPhase} + 1, 2 * int64_t{blinkPeriod}));
    else if (blinkMode == 1) blinkPhase = static_cast<int>(WrapInto(int64_t{blinkPhase} + 1, blinkPeriod));
  }
  ShakeStep();
  if (zoomRemaining > 0) --zoomRemaining;
  // When the counter passes the threshold for animSpeed, the pattern advances and the counter
  // restarts.
  if (animCounter > AnimationThresholds[TableIndex(animSpeed)]) {
    const int count = PatternCount();
    if (stepAnime == 0 && stopCount > div && animateAlways == 0) {
      pattern = restPattern;
      animStep = 0;
    } else if (gBasicData.Setting(34) != 0) {
      animStep = static_cast<int16_t>(FloorModInt(animStep + 1, count));
      pattern = static_cast<int16_t>(FloorModInt(animBasePattern + animStep, count));
    } else if (count == 3) {
      animStep = static_cast<int16_t>(FloorModInt(animStep + 1, 4));
      pattern = static_cast<int16_t>(animStep < 2 ? animBasePattern + animStep : animBasePattern - animStep + 2);
    } else {
      animStep = static_cast<int16_t>(FloorModInt(animStep + 1, 8));
      pattern = static_cast<int16_t>(animStep < 5 ? animBasePattern - std::abs(2 - animStep) + 2
                                                  : animBasePattern + std::abs(6 - animStep) - 2);
    }
    animCounter = 0;
  }
  // The move route runs only when no wait is left and the route is forced, and never for the
  // player.
  if (waitCount > 0) {
    waitCount -= div;
  } else if (!isPlayer && forcedRoute) {
    RunMoveRoute(*this);
  }
  // Each history shifts at the end of the update, so the next update sees this frame's values as
  // the previous ones.
  movingTwoFramesAgo = movingLastFrame;
  movingLastFrame = moving;
  slideMovedOlderX = slideMovedPrevX;
  slideMovedPrevX = slideMovedX;
  slideMovedOlderY = slideMovedPrevY;
  slideMovedPrevY = slideMovedY;
}

// A triangle wave: shakeTimer counts down from 2·period, so the offset rises from 0 to the
// amplitude and falls back to 0. Odd counts shake one way and even counts the other. With
// amplitude 10 and period 4, timer 7 gives 3, timer 4 gives 10 and timer 2 gives 5.
void Game_Character::ShakeStep() {
  if (shakeCount < 1) {
    shakeOffsetX = shakeOffsetY = 0;
    return;
  }
  const int sign = (shakeCount % 2 != 0) ? 1 : -1;
  const int64_t p = std::max(1, shakePeriod);
  const int64_t t = shakeTimer;
  auto offset = [&](int64_t a) {
    int64_t v = t < p ? t * a / p : a - a * (t - p) / p;
    return SaturateInt(sign * v);
  };
  shakeOffsetX = offset(shakeAmplitudeX);
  shakeOffsetY = offset(shakeAmplitudeY);
  shakeTimer -= 1;
  if (shakeTimer <= 0) {
    // A count of 100000 or more flips between two neighbouring values instead of falling, so the
    // shake never ends.
    if (shakeCount >= 100000) shakeCount += shakeCount % 2 == 0 ? 1 : -1;
    else shakeCount -= 1;
    shakeTimer = SaturateInt(2 * p);
  }
}

void Game_Character::StopAnimation() {
  if (walkAnime || stepAnime) pattern = restPattern;
  lockedDirection = 0;
  animCounter = 0;
}

// Lock keeps the current direction in lockedDirection, where 0 means none, for Unlock to restore
// unless the direction is fixed.
void Game_Character::Lock() {
  if (locked) return;
  lockedDirection = direction;
  FaceTowardPlayer();
  locked = 1;
}

void Game_Character::Unlock() {
  if (!locked) return;
  locked = 0;
  if (!directionFix && lockedDirection != 0) direction = static_cast<int16_t>(lockedDirection);
}

// Precise positions are in half tiles (k 2), plain ones in whole tiles.
void Game_Character::PlaceAt(int px, int py, bool precise) {
  const int w = std::max(1, gGameMap.GetWidth());
  const int h = std::max(1, gGameMap.GetHeight());
  const int k = precise ? 2 : 1;
  // A negative position is as far outside as one past the end: both are reported and clamped.
  if (px < 0 || py < 0 || px / k >= w || py / k >= h) {
    ShowErrorOverlay(false,
                     FormatText(LookupMessage("エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
                                {FormatInt(id), FormatInt(px), FormatInt(py), FormatInt(gGameMap.mapId)}),
                     FormatText(LookupMessage("強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"),
                                {FormatInt(w - 1), FormatInt(h - 1)}),
                     DescribeProcessingPoint());
    // For example, on a map of width 20, a plain px of 25 is reported, clamped to 19 and stored as
    // x 38.
    const int lastX = precise ? 2 * (w - 1) : w - 1;
    const int lastY = precise ? 2 * (h - 1) : h - 1;
    px = std::clamp(px, 0, lastX);
    py = std::clamp(py, 0, lastY);
  }
  const int scale = precise ? 1 : 2;
  x = static_cast<int>(WrapInto(px, 2 * int64_t{w}) * scale);
  y = static_cast<int>(WrapInto(py, 2 * int64_t{h}) * scale);
  // The offsets and real position are reset, so the character appears at once instead of sliding
  // there.
  pixelOffsetX = pixelOffsetY = 0;
  lockedDirection = 0;
  realX = TargetRealX();
  realY = TargetRealY();
}

namespace {

// The lower bound of a screen y on a vertically looping map.
int64_t ScreenYFloor() {
  if (gSystemState.drawOrderOption < 1) return 0;
  // The floor is never above 0. It is negative only when firstRow is below −1.
  return std::min<int64_t>(0, 4 * int64_t{gScreenFacts.tileSize} * (int64_t{gVisibleTileRange.firstRow} + 1));
}

// Adds whole map heights until v is at least `floor` (one division, not a loop).
int64_t RaiseTo(int64_t v, int64_t floor, int64_t span) {
  if (v >= floor || span <= 0) return v;
  // For example, v −50, floor 0 and span 320 give one span added, so the result is 270.
  return v + DivideRoundingUp(floor - v, span) * span;
}

}  // namespace

int Game_Character::ScreenX(bool wrap) const {
  const int ts = gScreenFacts.tileSize;
  // Real units are turned into pixels rounded up, plus half a tile to reach the tile's centre.
  int64_t sx = DivideRoundingUp(int64_t{realX} - gGameMap.displayX, 4) + ts / 2;
  if (gGameMap.loopX) {
    const int64_t span = int64_t{gGameMap.GetWidth()} * ts;
    if (wrap) sx = RaiseTo(sx, 0, span);
    const int64_t v = gScreenFacts.width / std::max(1, gScreenFacts.drawScale);
    // On a looping map, a position beyond the view plus half the unseen span is drawn one map
    // width to the left. With span 640 and view 320, sx 500 becomes −140.
    if (sx > v + std::max<int64_t>(0, (span - v) / 2)) sx -= span;
  }
  return SaturateInt(sx + shakeOffsetX);
}

int Game_Character::ScreenY(bool wrap) const {
  const int ts = gScreenFacts.tileSize;
  // Counts beyond 2^30 frames are clamped so the squares stay inside 64 bits.
  constexpr int64_t kLongest = int64_t{1} << 30;
  const int64_t a = std::min(kLongest, std::abs(int64_t{jumpCount} - jumpPeak));
  const int64_t p = std::clamp<int64_t>(jumpPeak, -kLongest, kLongest);
  // The arc is never positive and is deepest at the peak count. With tileSize 32, jumpPeak 10 and
  // jumpCount 10, it is −100·3/5 = −60 pixels, which lifts the sprite.
  const int64_t arc = (a * a - p * p) * 3 / std::max(1, 160 / ts);
  int64_t sy = arc + DivideRoundingUp(int64_t{realY} - gGameMap.displayY, 4) - height + ts;
  if (gGameMap.loopY) {
    const int64_t span = int64_t{gGameMap.GetHeight()} * ts;
    const int64_t m = ScreenYFloor();
    if (wrap) sy = RaiseTo(sy, m, span);
    if (sy > span) sy -= span;
    if (sy <= m) sy += span;
  }
  return SaturateInt(sy + shakeOffsetY);
}

int Game_Character::ScreenSortY() const {
  const int ts = gScreenFacts.tileSize;
  // Unlike ScreenY, there is no jump arc or height here, so draw order follows the ground
  // position.
  int64_t sy = DivideRoundingUp(int64_t{realY} - gGameMap.displayY, 4) + ts;
  if (gGameMap.loopY) {
    const int64_t span = int64_t{gGameMap.GetHeight()} * ts;
    const int64_t m = ScreenYFloor();
    sy = RaiseTo(sy, m, span);
    if (sy > span - gGameMap.displayY / 4) sy -= span;
    if (sy <= m) sy += span;
    if (sy > span) sy -= span;
  }
  return SaturateInt(sy + shakeOffsetY);
}

int Game_Character::GetTerrainTag() const { return gGameMap.GetTerrainTag(x, y); }

void Game_Character::SetGraphic(const std::string& name) {
  graphicName = name;
  auto has = [&](const char* a, const char* b) {
    return name.find(a) != std::string::npos || name.find(b) != std::string::npos;
  };
  sheetKind = 0;
  // The later tests win, so "$" overrides "TX" and "TX" overrides "T". For example, "heroTX.png"
  // gives 2.
  if (has("T.png", "T.PNG")) sheetKind = 1;
  if (has("TX.png", "TX.PNG")) sheetKind = 2;
  if (has("$.png", "$.PNG")) sheetKind = -1;
}

void Game_Character::SetExtraGraphic(int n, const std::string& name) {
  // The index is clamped to 1..5. Empty trailing names are then dropped, so clearing the last slot
  // shrinks the list.
  n = std::clamp(n, 1, 5);
  if (extraGraphics.size() < static_cast<size_t>(n)) extraGraphics.resize(static_cast<size_t>(n));
  extraGraphics[static_cast<size_t>(n - 1)] = name;
  graphicsChanged = 1;
  while (!extraGraphics.empty() && extraGraphics.back().empty()) extraGraphics.pop_back();
}

void Game_Character::StartFlash(int color, int frames) {
  flashColor = color;
  flashCount = flashDuration = frames;
}

void Game_Character::StartShake(int amplitudeX, int amplitudeY, int count, int period) {
  shakeAmplitudeX = amplitudeX;
  shakeAmplitudeY = amplitudeY;
  shakeCount = count;
  // The timer starts at 2·period, one full swing of ShakeStep.
  shakePeriod = std::max(1, period);
  shakeTimer = SaturateInt(2 * int64_t{shakePeriod});
}

void Game_Character::StartBlink(int color, int mode, int period) {
  blinkColor = color;
  blinkMode = mode;
  blinkPeriod = period;
  blinkPhase = 0;
}

void Game_Character::StartZoom(int percent, int frames) {
  // The new zoom starts from the value currently shown. With target 200, start 100 and 5 of 10
  // frames left, it starts at 150.
  const int64_t shown = int64_t{zoomTarget} - (int64_t{zoomTarget} - zoomStart) * zoomRemaining /
                                                  std::max(1, zoomDuration);
  zoomStart = SaturateInt(shown);
  zoomTarget = percent;
  zoomRemaining = zoomDuration = frames;
}

void Game_Character::RecordStep(int d) {
  // A player whose followers move together keeps the step pending instead of recording it in
  // stepHistory.
  auto* player = dynamic_cast<Game_Player*>(this);
  if (player && player->followersMoveTogether) player->pendingFollowerStep = d;
  else stepHistory.push_front(d);
  stepRecorded = 1;
}

void ForceMoveRoute(Game_Character& character, const MoveRoute& route) {
  // The character's own route is saved only if none is suspended already, so nested forced routes
  // keep the first one.
  if (character.suspendedRoute.commands.empty()) {
    character.suspendedRoute = character.moveRoute;
    character.suspendedRouteIndex = character.routeIndex;
  }
  character.moveRoute = route;
  character.forcedRoute = 1;
  character.routeIndex = 0;
  character.lockedDirection = 0;
  character.waitCount = 0;
  // The new route's first command runs immediately, not on the next update.
  RunMoveRoute(character);
}
