// Game_Character: the test whether a step is allowed, the grid steps, the derived moves, the
// jump, facing and turning, and the pixel slide.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "services/startup_facts.h"
#include "services/random.h"
#include "data/basic_data.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "state/system_state.h"

namespace {

// Read on every call. Only the values 8 and 4 make RandomStep and FaceRandom act.
int MoveDirections() { return gBasicData.Setting(2); }

// Offsets follow the keypad layout, with 1 2 3 on the bottom row and 7 8 9 on top; for example, 9
// gives (+1, -1).
int HorizontalOffset(int d) { return (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0; }
int VerticalOffset(int d) { return (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0; }

// The diagonal made of a horizontal (4, 6) and a vertical (2, 8) direction.
int Combine(int h, int v) { return v == 2 ? (h == 4 ? 1 : 3) : (h == 4 ? 7 : 9); }

// Equal modulo m (m > 0): the rules hold across the edge of a looping map.
bool SameCell(int64_t a, int64_t b, int64_t m) { return WrapInto(a - b, m) == 0; }
// Checks whether the column is within one of tx, modulo m. Example: m 40, column 0 and tx 39 give
// r 1, which counts as near.
bool NearColumn(int64_t column, int64_t tx, int64_t m) {
  int64_t r = WrapInto(column - tx, m);
  return r == 0 || r == 1 || r == m - 1;
}
// A character with halfTileShift also occupies the row above its own.
bool RowMatches(int64_t ty, const Game_Character& c, int64_t m) {
  return SameCell(ty, c.y, m) || (c.halfTileShift && SameCell(ty, int64_t{c.y} - 1, m));
}
bool HasGraphic(const Game_Character& c) { return !c.graphicName.empty() || c.tileGraphic != -1; }

// The shorter of d, d - span and d + span on a looping axis.
int64_t ShortestDifference(int64_t d, bool loops, int64_t span) {
  if (!loops) return d;
  if (std::llabs(d - span) < std::llabs(d)) d -= span;
  if (std::llabs(d + span) < std::llabs(d)) d += span;
  return d;
}

}  // namespace

// Coordinates are in half tiles, so the map is 2*width by 2*height. The checks run in this order:
// the target is inside the map (tested before wrapping), passThrough accepts, passage out of the
// source and into the target (10 - d is the opposite direction) is allowed, then event bodies,
// then the player. A single half-tile step by a shifted character repeats every check one row
// higher.
bool Game_Character::CanMove(int px, int py, int d) const {
  const GameMap& map = gGameMap;
  const int64_t w2 = 2 * int64_t{map.GetWidth()};
  const int64_t h2 = 2 * int64_t{map.GetHeight()};
  // A map of zero size refuses every move.
  if (w2 <= 0 || h2 <= 0) return false;
  const int s = stepSize;
  int64_t fromY = py;
  for (int pass = 0; pass < 2; ++pass) {
    // Example: step 2 and direction 3 from (4, 4) target (6, 6).
    int64_t tx = int64_t{px} + HorizontalOffset(d) * int64_t{s};
    int64_t ty = fromY + VerticalOffset(d) * int64_t{s};
    const int m = (s == 1 && halfTileShift) ? s : 0;
    if (tx < INT_MIN || tx > INT_MAX || ty + m < INT_MIN || ty + m > INT_MAX) return false;
    if (!map.IsInside(static_cast<int>(tx), static_cast<int>(ty + m))) return false;
    if (map.loopX) tx = WrapInto(tx, w2);
    if (map.loopY) ty = WrapInto(ty, h2);
    // passThrough returns after only the first pass's bounds check.
    if (passThrough) return true;
    if (fromY < INT_MIN) return false;
    if (!map.IsPassable(px, static_cast<int>(fromY), d, s)) return false;
    if (!map.IsPassable(static_cast<int>(tx), static_cast<int>(ty), 10 - d, s)) return false;
    // The mover's own id and passThrough events are skipped. For the player or a follower, only an
    // event with a graphic blocks; for anyone else, any event blocks.
    for (const Game_Event& e : map.events) {
      if (e.id == id || e.passThrough) continue;
      if (!RowMatches(ty, e, h2) || !NearColumn(e.x, tx, w2)) continue;
      if (!(isPlayer || isFollower) || HasGraphic(e)) return false;
    }
    // Others are blocked by the player only when the player lacks passThrough and the mover itself
    // has a graphic.
    if (!isPlayer) {
      const Game_Player& p = gPlayer;
      if (RowMatches(ty, p, h2) && NearColumn(p.x, tx, w2) && !p.passThrough && HasGraphic(*this)) return false;
    }
    if (!(s == 1 && halfTileShift)) break;
    fromY -= 1;
  }
  return true;
}

// With turnFirst, the character faces d even if the step is refused. A refused left or up step
// clears that axis's slide offset. After a successful down or right step, an offset that could not
// continue is dropped. Returns 1 on a move and 0 otherwise.
uint8_t Game_Character::StraightStep(int d, bool turnFirst) {
  if (turnFirst) FaceDirection(d);
  if (!CanMove(x, y, d)) {
    if (d == 4) pixelOffsetX = 0;
    if (d == 8) pixelOffsetY = 0;
    return 0;
  }
  FaceDirection(d);
  x = SaturateInt(int64_t{x} + HorizontalOffset(d) * int64_t{stepSize});
  y = SaturateInt(int64_t{y} + VerticalOffset(d) * int64_t{stepSize});
  stopCount = 0;
  if (isPlayer) RecordStep(d);
  lastStepDirection = d;
  if (d == 2 && pixelOffsetY > 0 && !CanMove(x, y, 2)) pixelOffsetY = 0;
  if (d == 6 && pixelOffsetX > 0 && !CanMove(x, y, 6)) pixelOffsetX = 0;
  return 1;
}

// A full diagonal needs both L-shaped paths clear. Example: direction 3 with step 1 at (4, 4)
// needs down from (4, 4), right from (4, 5), right from (4, 4) and down from (5, 4).
uint8_t Game_Character::DiagonalStep(int d, bool turnFirst) {
  const int v = d <= 3 ? 2 : 8;
  const int h = (d == 1 || d == 7) ? 4 : 6;
  const int64_t sv = VerticalOffset(v) * int64_t{stepSize};
  const int64_t sh = HorizontalOffset(h) * int64_t{stepSize};
  if (turnFirst) FaceDirection(d);
  auto downCheck = [&] {
    if (pixelOffsetY > 0 && !CanMove(x, y, 2)) pixelOffsetY = 0;
  };
  auto rightCheck = [&] {
    if (pixelOffsetX > 0 && !CanMove(x, y, 6)) pixelOffsetX = 0;
  };
  const int vy = SaturateInt(y + sv);
  const int hx = SaturateInt(x + sh);
  if (CanMove(x, y, v) && CanMove(x, vy, h) && CanMove(x, y, h) && CanMove(hx, y, v)) {
    lastStepDirection = d;
    FaceDirection(d);
    x = hx;
    y = vy;
    stopCount = 0;
    if (isPlayer) RecordStep(d);
    if (h == 6) rightCheck();
    if (v == 2) downCheck();
    return 1;
  }
  // Otherwise, with either slide flag set, the character moves along one axis. The horizontal part
  // goes first when the last step was the vertical part or when the vertical part is blocked.
  if (!diagonalSlide && !approachSlide) return 0;
  const bool horizontalFirst = lastStepDirection == v || !CanMove(x, y, v);
  const int order[2] = {horizontalFirst ? h : v, horizontalFirst ? v : h};
  for (int part : order) {
    if (!CanMove(x, y, part)) continue;
    lastStepDirection = part;
    FaceDirection(d);
    if (part == h) x = hx;
    else y = vy;
    stopCount = 0;
    if (isPlayer) RecordStep(part);
    const bool horizontal = part == h;
    // Except for direction 3, the offset across the axis taken is cleared. Down and right parts
    // then drop an offset that cannot continue: both parts for 3, the down part for 1 and the
    // right part for 9.
    switch (d) {
      case 1:
        if (horizontal) {
          pixelOffsetY = 0;
        } else {
          pixelOffsetX = 0;
          downCheck();
        }
        break;
      case 3:
        if (horizontal) rightCheck();
        else downCheck();
        break;
      case 7:
        if (horizontal) pixelOffsetY = 0;
        else pixelOffsetX = 0;
        break;
      default:
        if (horizontal) {
          pixelOffsetY = 0;
          rightCheck();
        } else {
          pixelOffsetX = 0;
        }
        break;
    }
    return 1;
  }
  return 0;
}

// Directions outside 1 to 9, and 5, do nothing and return 0.
uint8_t Game_Character::MoveInDirection(int d, bool turnFirst) {
  switch (d) {
    case 2: case 4: case 6: case 8: return StraightStep(d, turnFirst);
    case 1: case 3: case 7: case 9: return DiagonalStep(d, turnFirst);
    default: return 0;
  }
}

uint8_t Game_Character::MoveDown(bool turnFirst) { return StraightStep(2, turnFirst); }
uint8_t Game_Character::MoveLeft(bool turnFirst) { return StraightStep(4, turnFirst); }
uint8_t Game_Character::MoveRight(bool turnFirst) { return StraightStep(6, turnFirst); }
uint8_t Game_Character::MoveUp(bool turnFirst) { return StraightStep(8, turnFirst); }
uint8_t Game_Character::MoveDownLeft(bool turnFirst) { return DiagonalStep(1, turnFirst); }
uint8_t Game_Character::MoveDownRight(bool turnFirst) { return DiagonalStep(3, turnFirst); }
uint8_t Game_Character::MoveUpLeft(bool turnFirst) { return DiagonalStep(7, turnFirst); }
uint8_t Game_Character::MoveUpRight(bool turnFirst) { return DiagonalStep(9, turnFirst); }

uint8_t Game_Character::TakeStep(int d, bool turnFirst, bool touch) {
  if (touch) TouchBeforeStep(d);
  return MoveInDirection(d, turnFirst);
}

// An event's step first looks for the player where it is going: when the step is refused, or
// when the event's trigger area is widened.
void Game_Character::TouchBeforeStep(int d) {
  // Only events with a non-negative id that the map can find take part.
  if (isPlayer || isFollower || id < 0) return;
  Game_Event* self = gGameMap.FindEvent(id);
  if (!self) return;
  // The player is looked for at the target cell when the trigger area is widened or the step would
  // be refused. The step itself then runs CanMove again.
  const bool widened = self->GetTriggerByte(false) != 0 || self->GetTriggerByte(true) != 0;
  if (!widened && CanMove(x, y, d)) return;
  self->CheckTouchPlayer(SaturateInt(int64_t{x} + HorizontalOffset(d) * int64_t{stepSize}),
                         SaturateInt(int64_t{y} + VerticalOffset(d) * int64_t{stepSize}));
}

uint8_t Game_Character::MoveRandom() { return RandomStep(false); }
uint8_t Game_Character::WalkRandom() { return RandomStep(true); }

uint8_t Game_Character::WalkDown(bool turnFirst) { return TakeStep(2, turnFirst, true); }
uint8_t Game_Character::WalkLeft(bool turnFirst) { return TakeStep(4, turnFirst, true); }
uint8_t Game_Character::WalkRight(bool turnFirst) { return TakeStep(6, turnFirst, true); }
uint8_t Game_Character::WalkUp(bool turnFirst) { return TakeStep(8, turnFirst, true); }
uint8_t Game_Character::WalkDownLeft(bool turnFirst) { return TakeStep(1, turnFirst, true); }
uint8_t Game_Character::WalkDownRight(bool turnFirst) { return TakeStep(3, turnFirst, true); }
uint8_t Game_Character::WalkUpLeft(bool turnFirst) { return TakeStep(7, turnFirst, true); }
uint8_t Game_Character::WalkUpRight(bool turnFirst) { return TakeStep(9, turnFirst, true); }
// 5 is not a facing; other invalid directions fall through to MoveInDirection, which returns 0.
uint8_t Game_Character::WalkForward() {
  if (direction == 5) return 0;
  return TakeStep(direction, false, true);
}

// Eight-way uses all eight entries. Four-way masks to the first four, which are the straight
// directions. Example: a random value of 13 gives 13 & 7 = 5, which is direction 3.
uint8_t Game_Character::RandomStep(bool touch) {
  static constexpr int kEight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  if (MoveDirections() == 8) return TakeStep(kEight[GenerateRandom(0) & 7], false, touch);
  if (MoveDirections() == 4) return TakeStep(kEight[GenerateRandom(0) & 3], false, touch);
  return 0;
}

// dx and dy are self minus target, in half tiles. In the eight-way branch (taken when moving away
// only from data version 220 on), an axis with no difference gives a straight step. Toward always
// moves diagonally otherwise, while away moves diagonally only when neither difference exceeds
// three times the other. Example: away with dx 6 and dy 1 gives 3 < 6, so a straight h.
// approachSlide lets a blocked diagonal slide along one axis.
uint8_t Game_Character::ApproachBy(int64_t dx, int64_t dy, bool away, bool touch) {
  if (dx == 0 && dy == 0) return 0;
  // Toward: a positive difference means the target lies left (up); away reverses that.
  const int h = (dx > 0) != away ? 4 : 6;
  const int v = (dy > 0) != away ? 8 : 2;
  const int64_t ax = std::llabs(dx);
  const int64_t ay = std::llabs(dy);
  const bool eight = MoveDirections() == 8;
  if (eight && (!away || gBasicData.DataVersion() >= 220)) {
    approachSlide = 1;
    if (dx == 0) return TakeStep(v, true, touch);
    if (dy == 0) return TakeStep(h, true, touch);
    if (!away || (3 * ax >= ay && 3 * ay >= ax)) return TakeStep(Combine(h, v), true, touch);
    return TakeStep(ax > ay ? h : v, true, touch);
  }
  // In the four-way branch, moving toward needs the four-way setting; moving away reaches this
  // branch under any setting.
  if (!away && MoveDirections() != 4) return 0;
  int64_t bx = ax;
  int64_t by = ay;
  // Ties are broken at random by adding 1 to one side. If the first step did not start a move, the
  // other axis is tried when it has a difference.
  if (bx == by) {
    if (GenerateRandom(0) & 1) by += 1;
    else bx += 1;
  }
  if (bx > by) {
    uint8_t moved = TakeStep(h, true, touch);
    if (!UpdateMovingFlag() && dy != 0) moved = TakeStep(v, true, touch);
    return moved;
  }
  uint8_t moved = TakeStep(v, true, touch);
  if (!UpdateMovingFlag() && dx != 0) moved = TakeStep(h, true, touch);
  return moved;
}

uint8_t Game_Character::MoveTowardPlayer() {
  const GameMap& map = gGameMap;
  int64_t dx = ShortestDifference(int64_t{x} - gPlayer.x, map.loopX, 2 * int64_t{map.GetWidth()});
  int64_t dy = ShortestDifference(int64_t{y} - gPlayer.y, map.loopY, 2 * int64_t{map.GetHeight()});
  return ApproachBy(dx, dy, false, false);
}

uint8_t Game_Character::WalkTowardPlayer() {
  const GameMap& map = gGameMap;
  int64_t dx = ShortestDifference(int64_t{x} - gPlayer.x, map.loopX, 2 * int64_t{map.GetWidth()});
  int64_t dy = ShortestDifference(int64_t{y} - gPlayer.y, map.loopY, 2 * int64_t{map.GetHeight()});
  return ApproachBy(dx, dy, false, true);
}

// Four draws in six walk at random, one walks forward and one only resets stopCount.
void Game_Character::MoveRandomAuto() {
  const uint32_t r = GenerateRandom(0) % 6;
  if (r <= 3) WalkRandom();
  else if (r == 4) WalkForward();
  else stopCount = 0;
}

void Game_Character::ApproachPlayerAuto() {
  const GameMap& map = gGameMap;
  const int64_t dx = ShortestDifference(int64_t{x} - gPlayer.x, map.loopX, 2 * int64_t{map.GetWidth()});
  const int64_t dy = ShortestDifference(int64_t{y} - gPlayer.y, map.loopY, 2 * int64_t{map.GetHeight()});
  // At a combined distance of 20 half tiles or more, the character walks at random. Otherwise four
  // in six approach, one walks at random and one walks forward.
  if (std::llabs(dx) + std::llabs(dy) >= 20) {
    WalkRandom();
    return;
  }
  const uint32_t r = GenerateRandom(0) % 6;
  if (r <= 3) WalkTowardPlayer();
  else if (r == 4) WalkRandom();
  else WalkForward();
}

uint8_t Game_Character::MoveAwayFromPlayer() {
  const GameMap& map = gGameMap;
  int64_t dx = ShortestDifference(int64_t{x} - gPlayer.x, map.loopX, 2 * int64_t{map.GetWidth()});
  int64_t dy = ShortestDifference(int64_t{y} - gPlayer.y, map.loopY, 2 * int64_t{map.GetHeight()});
  return ApproachBy(dx, dy, true, false);
}

// An a of 0 or more is an event id, -2 is the player, and -3 onward are followers, with -3 the
// first; any other a returns 0. Without byCharacter, (a, b) is doubled into half tiles. A target
// whose slide passed a quarter tile counts one half tile further on. The method returns 0 whenever
// the map has no events, whatever the target.
uint8_t Game_Character::MoveTowardCharacter(bool byCharacter, int a, int b) {
  GameMap& map = gGameMap;
  int64_t tx = 2 * int64_t{a};
  int64_t ty = 2 * int64_t{b};
  if (byCharacter) {
    if (map.events.empty()) return 0;
    const Game_Character* target = nullptr;
    if (a >= 0) target = map.FindEvent(a);
    else if (a == -2) target = &gPlayer;
    else if (a <= -3 && static_cast<int64_t>(-int64_t{a} - 3) < static_cast<int64_t>(gPlayer.followers.size()))
      target = &gPlayer.followers[static_cast<size_t>(-int64_t{a} - 3)];
    if (!target) return 0;
    const int quarter = gScreenFacts.tileSize / 4;
    tx = int64_t{target->x} + (target->pixelOffsetX >= quarter ? 1 : 0);
    ty = int64_t{target->y} + (target->pixelOffsetY >= quarter ? 1 : 0);
  }
  int64_t dx = ShortestDifference(x - tx, map.loopX, 2 * int64_t{map.GetWidth()});
  int64_t dy = ShortestDifference(y - ty, map.loopY, 2 * int64_t{map.GetHeight()});
  return ApproachBy(dx, dy, false, false);
}

uint8_t Game_Character::MoveForward() {
  if (direction == 5) return 0;
  return MoveInDirection(direction, false);
}

// Direction fix is forced on for the step, so the character keeps its facing while backing; the
// previous value is restored after.
uint8_t Game_Character::MoveBackward() {
  if (direction < 1 || direction > 9 || direction == 5) return 0;
  const uint8_t fixed = directionFix;
  directionFix = 1;
  const uint8_t moved = MoveInDirection(10 - direction, false);
  directionFix = fixed;
  return moved;
}

// Faces along the larger axis, vertical on a tie, even when the jump is refused; the target is
// checked with direction 0. The jump uses p = (length - moveSpeed + 15) / 2, where length is the
// truncated distance. Example: (2, 0) with step 1 and speed 4 gives p 6, so a peak of 6 and a
// count of 12.
bool Game_Character::Jump(int jumpX, int jumpY) {
  const int64_t dx = int64_t{jumpX} * stepSize;
  const int64_t dy = int64_t{jumpY} * stepSize;
  if (dx != 0 || dy != 0) {
    if (std::llabs(dx) > std::llabs(dy)) {
      if (dx < 0) FaceLeft();
      else FaceRight();
    } else {
      if (dy < 0) FaceUp();
      else FaceDown();
    }
  }
  const int64_t nx = x + dx;
  const int64_t ny = y + dy;
  if (nx < INT_MIN || nx > INT_MAX || ny < INT_MIN || ny > INT_MAX) return false;
  if (!CanMove(static_cast<int>(nx), static_cast<int>(ny), 0)) return false;
  StopAnimation();
  x = static_cast<int>(nx);
  y = static_cast<int>(ny);
  stopCount = 0;
  const double distance = std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) +
                                    static_cast<double>(dy) * static_cast<double>(dy));
  const int64_t length = distance >= INT_MAX ? INT_MAX : static_cast<int64_t>(distance);
  const int64_t p = (length - moveSpeed + 15) / 2;
  jumpPeak = SaturateInt(p);
  jumpCount = SaturateInt(2 * p);
  return true;
}

// --- Facing -----------------------------------------------------------------------------------
namespace {

// Direction fix blocks any change. stopCount resets only when the direction actually changes.
void SetFacing(Game_Character& c, int d) {
  if (c.directionFix) return;
  if (c.direction != d) c.stopCount = 0;
  c.direction = static_cast<int16_t>(d);
}

// Without diagonal sheets a diagonal face keeps a sideways facing that matches, else turns to
// the vertical part.
void SetDiagonalFacing(Game_Character& c, int d) {
  if (c.directionFix) return;
  if (c.diagonalGraphics) {
    SetFacing(c, d);
    return;
  }
  // Facing the opposite of the horizontal part turns the character to that horizontal part; any
  // other facing turns to the vertical part. Examples for direction 1: facing 6 becomes 4, and
  // facing 4 becomes 2.
  const int h = (d == 1 || d == 7) ? 4 : 6;
  const int v = d <= 3 ? 2 : 8;
  SetFacing(c, c.direction == 10 - h ? h : v);
}

}  // namespace

void Game_Character::FaceDown() { SetFacing(*this, 2); }
void Game_Character::FaceLeft() { SetFacing(*this, 4); }
void Game_Character::FaceRight() { SetFacing(*this, 6); }
void Game_Character::FaceUp() { SetFacing(*this, 8); }
void Game_Character::FaceDownLeft() { SetDiagonalFacing(*this, 1); }
void Game_Character::FaceDownRight() { SetDiagonalFacing(*this, 3); }
void Game_Character::FaceUpLeft() { SetDiagonalFacing(*this, 7); }
void Game_Character::FaceUpRight() { SetDiagonalFacing(*this, 9); }

void Game_Character::FaceDirection(int d) {
  switch (d) {
    case 2: case 4: case 6: case 8: SetFacing(*this, d); break;
    case 1: case 3: case 7: case 9: SetDiagonalFacing(*this, d); break;
    default: break;
  }
}

// The tables are indexed by the current direction. The eight-way cycle is 2, 1, 4, 7, 8, 9, 6, 3;
// the four-way cycle is 2, 4, 8, 6. Without diagonal sheets a diagonal maps to 0, so the character
// does not turn.
void Game_Character::TurnClockwise() {
  static constexpr int kEightCycle[10] = {0, 4, 1, 2, 7, 0, 3, 8, 9, 6};
  static constexpr int kFourCycle[10] = {0, 0, 4, 0, 8, 0, 2, 0, 6, 0};
  if (direction < 0 || direction > 9) return;
  const int next = (diagonalGraphics ? kEightCycle : kFourCycle)[direction];
  if (next != 0) FaceDirection(next);
}

// The cycles are the reverse: 2, 3, 6, 9, 8, 7, 4, 1 and 2, 6, 8, 4.
void Game_Character::TurnCounterClockwise() {
  static constexpr int kEightCycle[10] = {0, 2, 3, 6, 1, 0, 9, 4, 7, 8};
  static constexpr int kFourCycle[10] = {0, 0, 6, 0, 2, 0, 8, 0, 4, 0};
  if (direction < 0 || direction > 9) return;
  const int next = (diagonalGraphics ? kEightCycle : kFourCycle)[direction];
  if (next != 0) FaceDirection(next);
}

void Game_Character::TurnRandomly() {
  if (GenerateRandom(0) & 1) TurnCounterClockwise();
  else TurnClockwise();
}

void Game_Character::FaceRandom() {
  static constexpr int kFaces[8] = {8, 6, 4, 2, 1, 3, 7, 9};
  if (MoveDirections() == 8) FaceDirection(kFaces[GenerateRandom(0) & 7]);
  else if (MoveDirections() == 4) FaceDirection(kFaces[GenerateRandom(0) & 3]);
}

namespace {

// Differences from the character to the player (each raised by one when the player's slide
// passed a quarter tile), or to the player's copy one map away when that is nearer.
void DifferencesToPlayer(const Game_Character& c, int64_t& dx, int64_t& dy) {
  // The looping copies are measured from the player's cell without the quarter-tile rounding used
  // for the direct difference.
  const GameMap& map = gGameMap;
  const Game_Player& p = gPlayer;
  const int quarter = gScreenFacts.tileSize / 4;
  dx = int64_t{c.x} - (int64_t{p.x} + (p.pixelOffsetX >= quarter ? 1 : 0));
  dy = int64_t{c.y} - (int64_t{p.y} + (p.pixelOffsetY >= quarter ? 1 : 0));
  auto nearer = [](int64_t d, int64_t own, int64_t other, int64_t span) {
    for (int64_t copy : {other + span, other - span})
      if (std::llabs(own - copy) < std::llabs(d)) d = own - copy;
    return d;
  };
  if (map.loopX) dx = nearer(dx, c.x, p.x, 2 * int64_t{map.GetWidth()});
  if (map.loopY) dy = nearer(dy, c.y, p.y, 2 * int64_t{map.GetHeight()});
}

}  // namespace

void Game_Character::FaceTowardPlayer() {
  int64_t dx = 0;
  int64_t dy = 0;
  DifferencesToPlayer(*this, dx, dy);
  if (dx == 0 && dy == 0) return;
  const int64_t ax = std::llabs(dx);
  const int64_t ay = std::llabs(dy);
  const int h = dx > 0 ? 4 : 6;
  const int v = dy > 0 ? 8 : 2;
  // A diagonal is chosen only when neither difference exceeds three times the other. Example: dx 4
  // and dy 2 give 7.
  if (dx != 0 && dy != 0 && 3 * ax >= ay && 3 * ay >= ax) FaceDirection(Combine(h, v));
  else FaceDirection(ay < ax ? h : v);
}

void Game_Character::FaceAwayFromPlayer() {
  int64_t dx = 0;
  int64_t dy = 0;
  DifferencesToPlayer(*this, dx, dy);
  if (dx == 0 && dy == 0) return;
  const int64_t ax = std::llabs(dx);
  const int64_t ay = std::llabs(dy);
  const int h = dx > 0 ? 6 : 4;
  const int v = dy > 0 ? 2 : 8;
  // Facing away uses a diagonal only under the eight-way setting and from data version 220 on.
  if (MoveDirections() == 8 && gBasicData.DataVersion() >= 220 && dx != 0 && dy != 0 && 3 * ax >= ay && 3 * ay >= ax)
    FaceDirection(Combine(h, v));
  else
    FaceDirection(ay < ax ? h : v);
}

// Acts only with diagonal sheets. The angle is in tenths of a degree, clockwise from up, with
// screen y pointing down. Adding 225 centres 45-degree sectors on each facing. Example: dx 1 and
// dy 0 give 900, and (900 + 225) / 450 = 2, which is direction 6.
void Game_Character::FaceAngle(int dx, int dy) {
  if (!diagonalGraphics || directionFix || (dx == 0 && dy == 0)) return;
  static constexpr int kSectors[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
  const double tenths = std::atan2(static_cast<double>(dx), -static_cast<double>(dy)) / 3.1415926535 * 1800 + 3600;
  const int a = static_cast<int>(tenths) % 3600;
  FaceDirection(kSectors[(a + 225) / 450]);
}

// --- Slide --------------------------------------------------------------------------------------
void Game_Character::SlideByPixels(int dx, int dy) {
  GameMap& map = gGameMap;
  slideRequestX = SaturateInt(int64_t{slideRequestX} + dx);
  slideRequestY = SaturateInt(int64_t{slideRequestY} + dy);
  const int savedStep = stepSize;
  stepSize = 1;
  // g is half a tile in pixels, for example 16 for 32-pixel tiles, and it is the offset at which
  // the cell changes.
  const int64_t g = std::max(1, gScreenFacts.tileSize / 2);
  const int64_t w2 = 2 * int64_t{map.GetWidth()};
  const int64_t h2 = 2 * int64_t{map.GetHeight()};
  // Real movement in quarter pixels; wrapping a coordinate back into the map does not count.
  int64_t movedX = 0;
  int64_t movedY = 0;
  // One axis of the slide: its cell, pixel offset and real position, the offset across it (a
  // character off its cell across the axis must also be able to enter the neighbouring cell),
  // and the directions forward, backward and across.
  struct Axis {
    int& cell;
    int& offset;
    int& real;
    int64_t& moved;
    const int& crossOffset;
    bool loops;
    int64_t span;  // the map's size along the axis in half tiles
    int forward, backward, across;
    bool isX;
  };
  // Moving forward: when blocked, the offset is taken back and the rest of the request is dropped.
  // When the request fits in the current cell, it is added to the offset. Otherwise the cell
  // advances and the offset is kept. Example: g 16, offset 0 and r 20 give one cell plus offset 4,
  // with the real position advancing 80.
  auto slide = [&](const Axis& a, int64_t r) {
    auto shift = [&](int64_t q) {
      a.real = SaturateInt(a.real + q);
      a.moved += q;
    };
    // A character off its cell across the axis straddles two lines, so the neighbouring line must
    // also pass.
    auto canStep = [&](int direction, int64_t toward) {
      if (!CanMove(x, y, direction)) return false;
      if (a.crossOffset <= 0) return true;
      const int next = SaturateInt(int64_t{a.cell} + toward);
      return a.isX ? CanMove(next, y, a.across) : CanMove(x, next, a.across);
    };
    // On a looping axis the cell stays inside the map, the real position going along by a lap;
    // once a whole lap was walked unstopped, further whole laps are dropped.
    int64_t cells = 0;
    // Leaving a looping axis brings the cell back by one span and moves the real position by a
    // lap. After span cells have been crossed, whole laps left in r are dropped.
    auto wrap = [&] {
      if (!a.loops || a.span <= 0) return;
      if (a.cell >= a.span || a.cell < 0) {
        const int64_t lap = a.cell >= a.span ? -a.span : a.span;
        a.cell = SaturateInt(a.cell + lap);
        a.real = SaturateInt(a.real + lap * 2 * gScreenFacts.tileSize);
      }
      if (++cells >= a.span && std::llabs(r) >= a.span * g) r %= a.span * g;
    };
    if (r > 0) {
      for (;;) {
        if (!canStep(a.forward, 1)) {
          shift(-4 * int64_t{a.offset});
          a.offset = 0;
          break;
        }
        if (r + a.offset < g) {
          a.offset = SaturateInt(a.offset + r);
          shift(4 * r);
          break;
        }
        a.cell = SaturateInt(int64_t{a.cell} + 1);
        slideCrossed = 1;
        shift(4 * g);
        if (r == g) break;
        r -= g;
        wrap();
        if (r == 0) break;
      }
    } else if (r < 0) {
      // Moving backward: when blocked, the character moves back only as far as the offset allows.
      // Example: offset 6 and r -10 go back 6 and leave the offset at 0.
      while (r != 0) {
        if (!canStep(a.backward, -1)) {
          const int64_t m = std::max(r, -int64_t{a.offset});
          shift(4 * m);
          a.offset = SaturateInt(a.offset + m);
          break;
        }
        if (r + a.offset >= 0) {
          a.offset = SaturateInt(a.offset + r);
          shift(4 * r);
          break;
        }
        a.cell = SaturateInt(int64_t{a.cell} - 1);
        slideCrossed = 1;
        shift(-4 * g);
        r += g;
        wrap();
      }
    }
  };
  slide(Axis{x, pixelOffsetX, realX, movedX, pixelOffsetY, map.loopX != 0, w2, 6, 4, 2, true}, dx);
  slide(Axis{y, pixelOffsetY, realY, movedY, pixelOffsetX, map.loopY != 0, h2, 2, 8, 6, false}, dy);

  if (dx != 0 || dy != 0) sliding = 1;
  // Moved totals are converted from quarter pixels to pixels and exclude the wrap laps.
  slideMovedX = SaturateInt(slideMovedX + movedX / 4);
  slideMovedY = SaturateInt(slideMovedY + movedY / 4);
  stepSize = savedStep;
  if (isPlayer) FollowPlayerScroll(movedX, movedY);
}

// An event with a graphic and without passThrough, on a matching row, occupies column px when it
// stands at px or px-1 (modulo the map width). The player is not checked, and a map of zero size
// counts as free.
bool IsTileFreeOfCharacters(int px, int py) {
  const GameMap& map = gGameMap;
  const int64_t w2 = 2 * int64_t{map.GetWidth()};
  const int64_t h2 = 2 * int64_t{map.GetHeight()};
  if (w2 <= 0 || h2 <= 0) return true;
  for (const Game_Event& e : map.events) {
    if (e.passThrough || !HasGraphic(e) || !RowMatches(py, e, h2)) continue;
    const int64_t r = WrapInto(int64_t{e.x} - px, w2);
    if (r == 0 || r == w2 - 1) return false;
  }
  return true;
}
