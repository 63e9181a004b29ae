// Game_Player: construction, transfer, the view that follows it, and its followers' records.
#include "map/game_player.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "data/basic_data.h"
#include "interp/event_interpreter.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "state/system_state.h"

void Game_Player::Construct() {
  // Assigning a default Game_Character resets every base field first, so ApplySystemSettings and
  // the player fields below are set on top of that reset rather than wiped by it.
  static_cast<Game_Character&>(*this) = Game_Character();
  ApplySystemSettings();
  graphicName.clear();
  isPlayer = 1;
  diagonalSlide = 1;
  // One chip setting, taken from the party value; Update rewrites entry 0 whenever
  // loadedChipSetting differs from the party value, and -1 makes that comparison differ from any
  // party value of 0 or more.
  chipSettings.assign(1, static_cast<uint8_t>(gSystemState.partyValue));
  loadedChipSetting = -1;
  stepHistory.clear();
  steppedThisFrame = 0;
  followersMoveTogether = 0;
  pendingFollowerStep = 0;
  // Five default followers get ids -3 down to -7 (id -3 - i), are set to pass through and carry
  // the follower flag; BindArgument in the move-route code gives these negative ids no self
  // variables and no event fields.
  followers.assign(5, Game_Character());
  for (size_t i = 0; i < followers.size(); ++i) {
    followers[i].id = -3 - static_cast<int>(i);
    followers[i].passThrough = 1;
    followers[i].isFollower = 1;
  }
  followerTrackX.clear();
  followerTrackY.clear();
}

namespace {

// Gives -1, 0 or 1.
int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
// Numpad directions: 3, 6 and 9 give +1 on x, 1, 4 and 7 give -1; y grows downward, so 1, 2 and 3
// give +1 and 7, 8 and 9 give -1; 5 and any other value give 0 on both axes.
int DirX(int d) { return (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0; }
int DirY(int d) { return (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0; }

// Input, touches and action checks in this file all wait on the main interpreter being idle.
bool MainIdle() { return gMainInterpreter.IsIdle(); }

// No input reaches the player while a window is open or a transfer waits on its transition.
bool PlayerMayAct(Game_Player& p) {
  // A step in progress, a forced route or a running main interpreter also refuses input, so a new
  // step never starts mid-step.
  if (p.UpdateMovingFlag() || !MainIdle() || p.forcedRoute || gWindowHandOver.windowOpen) return false;
  return !(gTransferRequest.requested && (gScreen.transitionActive || gScreen.screenFrozen));
}

// Inclusive at both ends.
bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Moves a coordinate that left 0..span-1 back by whole laps; the laps taken.
int64_t LapsOutside(int64_t c, int64_t span) { return span > 0 ? (c - WrapInto(c, span)) / span : 0; }

}  // namespace

void Game_Player::Update(bool inputPhase, bool movePhase) {
  // The start cell and moving state are taken before any input, so both phases can tell whether
  // this call moved the player.
  const int startX = x;
  const int startY = y;
  const bool wasMoving = UpdateMovingFlag();
  if (inputPhase && PlayerMayAct(*this)) {
    // turnFirst is passed to every Walk call; with direction fix on it is false.
    const bool turnFirst = !directionFix;
    const bool up = gInput.upPlayerUse, down = gInput.downPlayerUse;
    const bool left = gInput.leftPlayerUse, right = gInput.rightPlayerUse;
    auto straight = [&](int d) {
      switch (d) {
        case 2: if (down) WalkDown(turnFirst); break;
        case 4: if (left) WalkLeft(turnFirst); break;
        case 6: if (right) WalkRight(turnFirst); break;
        case 8: if (up) WalkUp(turnFirst); break;
        default: break;
      }
    };
    // Setting 2 of the basic data picks eight-direction (8) or four-direction (4) input; any other
    // value leaves the player unmoved by keys.
    if (gBasicData.Setting(2) == 8) {
      const int d = gInput.dir8;
      // A diagonal splits into its vertical and horizontal keys, each of which may be disabled for
      // player use. Example: d = 9 with up usable and right not gives v = 8, h = 6, vOk true, hOk
      // false, so the player walks straight up.
      if (d == 1 || d == 3 || d == 7 || d == 9) {
        const int v = DirY(d) > 0 ? 2 : 8;
        const int h = DirX(d) > 0 ? 6 : 4;
        const bool vOk = v == 2 ? down : up;
        const bool hOk = h == 6 ? right : left;
        if (vOk && hOk) {
          if (d == 1) WalkDownLeft(turnFirst);
          else if (d == 3) WalkDownRight(turnFirst);
          else if (d == 7) WalkUpLeft(turnFirst);
          else WalkUpRight(turnFirst);
        } else if (vOk) {
          straight(v);
        } else if (hOk) {
          straight(h);
        }
      } else {
        // Straight directions go through as they are; 0, 5 or anything else falls to the switch's
        // default and does nothing.
        straight(d);
      }
    } else if (gBasicData.Setting(2) == 4) {
      straight(gInput.dir4);
    }
    // Split calls never show the movement phase this step, so the input phase records it.
    if (x != startX || y != startY) steppedThisFrame = 1;
  }
  if (movePhase) {
    // Keeps the player's chip setting in step with the party value; an empty list first gets one
    // entry so index 0 exists.
    if (loadedChipSetting != gSystemState.partyValue) {
      if (chipSettings.empty()) chipSettings.resize(1);
      chipSettings[0] = static_cast<uint8_t>(gSystemState.partyValue);
    }
    // The precise position before the movement update, so FollowPlayerScroll gets exactly this
    // frame's real movement in quarter pixels.
    const int64_t beforeX = realX;
    const int64_t beforeY = realY;
    if (x != startX || y != startY) steppedThisFrame = 1;
    // The order matters: movement first, then the slide record that UpdateFollowers replays, then
    // the followers, then the view.
    UpdateMovement();
    RecordPlayerShift(slideMovedX, slideMovedY);
    UpdateFollowers();
    FollowPlayerScroll(int64_t{realX} - beforeX, int64_t{realY} - beforeY);
    GameMap& map = gGameMap;
    // With the scroll lock set the view is not shifted on a wrap; the player is snapped instead.
    const bool locked = gSystemState.scrollValue != 0;
    // Positions are in half tiles, so one lap of the map is twice its width or height in tiles.
    const int64_t lapX = 2 * int64_t{map.GetWidth()};
    const int64_t lapY = 2 * int64_t{map.GetHeight()};
    // One division, however far a jump or slide carried the player.
    if (map.loopX && lapX > 0 && (x < 0 || x >= lapX) && realX == 2 * int64_t{x} * gScreenFacts.tileSize) {
      const int64_t laps = LapsOutside(x, lapX);
      x = static_cast<int>(x - laps * lapX);
      if (locked) {
        realX = SaturateInt(2 * int64_t{x} * gScreenFacts.tileSize);
      } else {
        realX = SaturateInt(realX - laps * lapX * 2 * gScreenFacts.tileSize);
        map.displayX = SaturateInt(map.displayX - laps * lapX * 2 * gScreenFacts.tileSize);
      }
    }
    // The same wrap on the vertical axis, with the map height.
    if (map.loopY && lapY > 0 && (y < 0 || y >= lapY) && realY == 2 * int64_t{y} * gScreenFacts.tileSize) {
      const int64_t laps = LapsOutside(y, lapY);
      y = static_cast<int>(y - laps * lapY);
      if (locked) {
        realY = SaturateInt(2 * int64_t{y} * gScreenFacts.tileSize);
      } else {
        realY = SaturateInt(realY - laps * lapY * 2 * gScreenFacts.tileSize);
        map.displayY = SaturateInt(map.displayY - laps * lapY * 2 * gScreenFacts.tileSize);
      }
    }
    const int64_t f = moveFrequency;
    // An autonomous route (move type 1) waits for stopCount above 20 * f * f; with f = 3 that is
    // above 180. It runs when events may move during events or the main interpreter is idle.
    if ((gSystemState.moveDuringEvents || MainIdle()) && moveType == 1 && stopCount > 20 * f * f) RunMoveRoute(*this);
    // A forced route is advanced every frame it is set.
    if (forcedRoute) RunMoveRoute(*this);
    if (slideRequestX != 0 || slideRequestY != 0) {
      const int sx = Sign(slideRequestX);
      const int sy = Sign(slideRequestY);
      // A slide left or up checks x instead of x - 1 when pixelOffsetX is 1 or more; ey does the
      // same for y.
      const int ex = pixelOffsetX >= 1 ? 1 : 0;
      const int ey = pixelOffsetY >= 1 ? 1 : 0;
      const int tx = sx > 0 ? x + 1 : sx < 0 ? x - 1 + ex : x;
      const int ty = sy > 0 ? y + 1 : sy < 0 ? y - 1 + ey : y;
      // Row sy + 1, column sx + 1 turn the slide signs into a numpad direction: sx = 1, sy = -1
      // reads row 0, column 2, giving 9.
      static constexpr int kDirection[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
      CheckTouchAt(tx, ty, kDirection[sy + 1][sx + 1]);
      FaceAngle(slideRequestX, slideRequestY);
    }
    // Touch and overlap events are checked once the player is at rest or a slide crossed into a
    // new cell: after a step or crossing types 3 and 4, otherwise type 4 only; steppedThisFrame is
    // cleared only when consumed here.
    if (!UpdateMovingFlag() || slideCrossed) {
      if (wasMoving || steppedThisFrame || slideCrossed) {
        steppedThisFrame = 0;
        CheckActionHere({false, false, false, true, true});
      } else {
        CheckActionHere({false, false, false, false, true});
      }
    }
    // Per-frame slide state is cleared after the checks that read it, so the next frame starts
    // with no request.
    sliding = slideCrossed = 0;
    slideRequestX = slideRequestY = 0;
    slideMovedX = slideMovedY = 0;
  }
  // Confirm starts type 0 events both under the player and ahead of it, and only when input is
  // allowed in this phase.
  if (inputPhase && PlayerMayAct(*this) && gInput.confirmPlayerUse && gInput.confirmPressed) {
    CheckActionHere({true, false, false, false, false});
    CheckActionThere({true, false, false, false, false});
  }
}

// Placing comes first because CenterCameraOn reads the placed x and y.
void Game_Player::TransferTo(int px, int py) {
  PlaceAt(px, py, true);
  CenterCameraOn(x, y);
}

// Each Walk checks touch events at the cell one stepSize away before moving; d = 0 adds no
// widening in CheckTouchAt, and the sum is saturated so a position near the int limits cannot
// overflow.
void Game_Player::WalkDown(bool turnFirst) {
  CheckTouchAt(x, SaturateInt(int64_t{y} + stepSize), 0);
  MoveDown(turnFirst);
}
void Game_Player::WalkLeft(bool turnFirst) {
  CheckTouchAt(SaturateInt(int64_t{x} - stepSize), y, 0);
  MoveLeft(turnFirst);
}
void Game_Player::WalkRight(bool turnFirst) {
  CheckTouchAt(SaturateInt(int64_t{x} + stepSize), y, 0);
  MoveRight(turnFirst);
}
void Game_Player::WalkUp(bool turnFirst) {
  CheckTouchAt(x, SaturateInt(int64_t{y} - stepSize), 0);
  MoveUp(turnFirst);
}
void Game_Player::WalkDownLeft(bool turnFirst) {
  CheckTouchAt(SaturateInt(int64_t{x} - stepSize), SaturateInt(int64_t{y} + stepSize), 0);
  MoveDownLeft(turnFirst);
}
void Game_Player::WalkDownRight(bool turnFirst) {
  CheckTouchAt(SaturateInt(int64_t{x} + stepSize), SaturateInt(int64_t{y} + stepSize), 0);
  MoveDownRight(turnFirst);
}
void Game_Player::WalkUpLeft(bool turnFirst) {
  CheckTouchAt(SaturateInt(int64_t{x} - stepSize), SaturateInt(int64_t{y} - stepSize), 0);
  MoveUpLeft(turnFirst);
}
void Game_Player::WalkUpRight(bool turnFirst) {
  CheckTouchAt(SaturateInt(int64_t{x} + stepSize), SaturateInt(int64_t{y} - stepSize), 0);
  MoveUpRight(turnFirst);
}

namespace {

// Trigger types outside 0..4 are never allowed, so the mask index stays in bounds.
bool Allowed(const std::array<bool, 5>& mask, int type) { return type >= 0 && type <= 4 && mask[static_cast<size_t>(type)]; }

// The first event (or every event) of an allowed type inside the rows and columns, not jumping,
// and solid when asked: it starts.
bool StartMatching(const std::array<bool, 5>& mask, int64_t rowLo, int64_t rowHi, int64_t colLo, int64_t colHi,
                   bool needSolid, bool firstOnly, int64_t extraX4) {
  // Events are scanned in the map's ascending-id order, so with firstOnly the lowest matching id
  // wins. Rows widen by the event's vertical trigger byte, columns by its horizontal one, type 4
  // by extraX4 more, and an event with halfTileShift reaches one row further down. Example: player
  // at (10, 6), no shift, extraX4 = 1: an event with zero trigger bytes matches only at (10, 6), a
  // type 4 one at columns 9..11.
  bool started = false;
  for (Game_Event& e : gGameMap.events) {
    if (!Allowed(mask, e.triggerType) || e.IsJumping()) continue;
    const int64_t hi = rowHi + (e.halfTileShift ? 1 : 0);
    const int64_t h = e.GetTriggerByte(false);
    const int64_t v = e.GetTriggerByte(true);
    const int64_t wide = e.triggerType == 4 ? extraX4 : 0;
    if (!InRange(e.y, rowLo - v, hi + v) || !InRange(e.x, colLo - h - wide, colHi + h + wide)) continue;
    // needSolid drops events that IsPassableUnder reports as passable.
    if (needSolid && e.IsPassableUnder()) continue;
    // Every match counts as started, whether or not it has commands.
    e.StartIfHasCommands();
    started = true;
    if (firstOnly) return true;
  }
  return started;
}

}  // namespace

// Nothing starts while the main interpreter runs. The box is the player's own cell, one row taller
// upward with halfTileShift; every match starts, and type 4 events reach one column to each side.
bool Game_Player::CheckActionHere(const std::array<bool, 5>& mask) {
  if (!MainIdle()) return false;
  const int64_t s = halfTileShift ? 1 : 0;
  return StartMatching(mask, int64_t{y} - s, y, x, x, false, false, 1);
}

bool Game_Player::CheckActionThere(const std::array<bool, 5>& mask) {
  if (!MainIdle()) return false;
  const GameMap& map = gGameMap;
  const int dx = DirX(direction);
  const int dy = DirY(direction);
  const bool sideways = dx != 0 && dy == 0;
  // The checked cell is one stepSize ahead. Facing up with halfTileShift it is two half tiles
  // above, and a pixel offset moves the cell for left and up back by one.
  int64_t cx = int64_t{x} + dx * int64_t{stepSize};
  int64_t cy = int64_t{y} + dy * int64_t{stepSize};
  if (dy < 0 && halfTileShift) cy = int64_t{y} - 2;
  if (direction == 4 && pixelOffsetX >= 1) cx += 1;
  if (direction == 8 && pixelOffsetY >= 1) cy += 1;
  // In a looping map the cell is wrapped into 0..2 * size - 1.
  if (map.loopX && map.GetWidth() > 0) cx = WrapInto(cx, 2 * int64_t{map.GetWidth()});
  if (map.loopY && map.GetHeight() > 0) cy = WrapInto(cy, 2 * int64_t{map.GetHeight()});
  // The box spans one column either side of the cell; r, q and qx grow it by one where
  // halfTileShift or a pixel offset is set.
  const int64_t r = sideways && halfTileShift ? 1 : 0;
  const int64_t q = sideways && pixelOffsetY > 0 ? 1 : 0;
  const int64_t qx = (direction == 2 || direction == 8) && pixelOffsetX > 0 ? 1 : 0;
  // Only the first solid match starts. Example: player at (10, 6) facing right with stepSize 2: cx
  // = 12, cy = 6, columns 11..13 on row 6.
  if (StartMatching(mask, cy - r, cy + q, cx - 1, cx + 1 + qx, true, true, 0)) return true;
  // Without a match, a counter at that cell lets the check reach one whole tile (two half tiles)
  // further on, e.g. columns 13..15 around fx = 14.
  if (!map.IsCounterAt(SaturateInt(cx), SaturateInt(cy))) return false;
  const int64_t fx = cx + 2 * dx;
  const int64_t fy = cy + 2 * dy;
  return StartMatching(mask, fy, fy, fx - 1, fx + 1, true, true, 0);
}

bool Game_Player::CheckTouchAt(int tx, int ty, int d) {
  // Types 3 and 4 only, solid events only, and every match starts. The box is one column either
  // side of (tx, ty), a row taller upward with halfTileShift, and one more row or column when a
  // sideways or vertical move has a pixel offset on the other axis.
  if (!MainIdle()) return false;
  const int64_t s = halfTileShift ? 1 : 0;
  const int64_t q = (d == 4 || d == 6) && pixelOffsetY > 0 ? 1 : 0;
  const int64_t qx = (d == 2 || d == 8) && pixelOffsetX > 0 ? 1 : 0;
  return StartMatching({false, false, false, true, true}, int64_t{ty} - s, int64_t{ty} + q, int64_t{tx} - 1,
                       int64_t{tx} + 1 + qx, true, false, 0);
}

void Game_Player::UpdateFollowers() {
  const bool shown = gSystemState.followerOption != 0;
  // Spacing k is at least 1, so each follower reads a different history index.
  const int64_t k = std::max(1, static_cast<int>(gSystemState.followerSpacing));
  GameMap& map = gGameMap;
  const int64_t lapX = 2 * int64_t{map.GetWidth()};
  const int64_t lapY = 2 * int64_t{map.GetHeight()};
  for (size_t i = 0; i < followers.size(); ++i) {
    Game_Character& f = followers[i];
    if (shown) f.moveSpeed = moveSpeed;
    // The follower's chip setting: -1 the player's, -2 and below none (255), else its own.
    const std::vector<int>& members = gSystemState.partyMemberIds;
    const int setting = i < members.size() ? members[i] : -1;
    if (f.chipSettings.empty()) f.chipSettings.resize(1);
    // Setting -1 uses the player's party value, -2 or below gives 255, any other value is narrowed
    // to a byte.
    f.chipSettings[0] = static_cast<uint8_t>(setting == -1 ? gSystemState.partyValue : setting <= -2 ? 255 : setting);
    if (shown && stepRecorded) {
      // Follower i replays the step recorded (i + 1) * k entries ago; with k = 2 the first reads
      // index 2 and the fifth index 10. In together mode all take pendingFollowerStep. 0 and 5
      // mean no step, and an index past the history gives 0.
      const size_t at = (i + 1) * static_cast<size_t>(k);
      const int d = followersMoveTogether ? pendingFollowerStep : (at < stepHistory.size() ? stepHistory[at] : 0);
      if (d != 0 && d != 5) f.MoveInDirection(d, true);
    }
    if (shown && shiftRecorded) {
      // Slides replay from the track at (i + 1) * 3k; with k = 2 the fifth follower reads index
      // 30. In together mode, once the track holds more than one entry, every follower uses the
      // newest, index 0.
      size_t at = (i + 1) * static_cast<size_t>(std::max<int64_t>(1, 3 * k));
      if (followersMoveTogether && followerTrackX.size() > 1) at = 0;
      const int dx = at < followerTrackX.size() ? followerTrackX[at] : 0;
      const int dy = at < followerTrackY.size() ? followerTrackY[at] : 0;
      f.SlideByPixels(dx, dy);
      f.FaceAngle(dx, dy);
    }
    f.UpdateMovement();
    // Followers wrap like the player but always snap realX (and realY below) to the wrapped cell,
    // with no view shift.
    if (map.loopX && lapX > 0 && (f.x < 0 || f.x >= lapX) && f.realX == 2 * int64_t{f.x} * gScreenFacts.tileSize) {
      f.x = static_cast<int>(WrapInto(f.x, lapX));
      f.realX = SaturateInt(2 * int64_t{f.x} * gScreenFacts.tileSize);
    }
    if (map.loopY && lapY > 0 && (f.y < 0 || f.y >= lapY) && f.realY == 2 * int64_t{f.y} * gScreenFacts.tileSize) {
      f.y = static_cast<int>(WrapInto(f.y, lapY));
      f.realY = SaturateInt(2 * int64_t{f.y} * gScreenFacts.tileSize);
    }
  }
  // Nothing beyond these lengths is ever read: the lists stay bounded whatever the flags.
  const size_t historyCap = static_cast<size_t>(std::max<int64_t>(100, 5 * k + 1));
  // A frame with a recorded step drops the oldest history entry once, outside together mode.
  if (stepRecorded && !followersMoveTogether && !stepHistory.empty()) stepHistory.pop_back();
  while (stepHistory.size() > historyCap) stepHistory.pop_back();
  // With k = 2 the track cap is max(36, 31) = 36 while the deepest index read is 3 * 2 * 5 = 30.
  const size_t trackCap = static_cast<size_t>(std::max<int64_t>(18 * k, 15 * k + 1));
  while (followerTrackX.size() > trackCap) followerTrackX.pop_back();
  while (followerTrackY.size() > trackCap) followerTrackY.pop_back();
  // Both flags are cleared so followers replay only what the next frame records.
  shiftRecorded = 0;
  stepRecorded = 0;
}

void Game_Player::SyncFollowers() {
  for (Game_Character& f : followers) {
    // All followers are stacked on the player's cell and precise position.
    f.x = x;
    f.y = y;
    f.realX = realX;
    f.realY = realY;
    f.pixelOffsetX = pixelOffsetX;
    f.pixelOffsetY = pixelOffsetY;
  }
  // 100 zero entries: 0 is read as no step, so followers stand still until real steps reach their
  // index.
  stepHistory.assign(100, 0);
  followerTrackX.clear();
  followerTrackY.clear();
}

namespace {

// The display origin that centres a box at precise p on one axis.
int CenteredOrigin(int p, int screenPixels, int offset, int tiles, bool loops) {
  // view is the screen size in game pixels, the draw scale taken as at least 1; the origin is in
  // quarter pixels, the box centre less half the view and the camera offset.
  const int64_t view = screenPixels / std::max(1, gScreenFacts.drawScale);
  const int64_t origin = (2 * int64_t{p} + 2) * gScreenFacts.tileSize - 2 * view - 4 * int64_t{offset};
  // A looping map has no edge, so the origin is only saturated.
  if (loops) return SaturateInt(origin);
  // Example: tileSize 16, view 320, p = 20, offset 0 gives 42 * 16 - 640 = 32; on a 40-tile map
  // largest is (640 - 320) * 4 = 1280, so 32 stands, while p = 0 gives -608 and clamps to 0.
  const int64_t largest = (int64_t{tiles} * gScreenFacts.tileSize - view) * 4;
  // A map smaller than the screen has no room to scroll.
  if (largest < 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(origin, 0, largest));
}

}  // namespace

void CenterCameraOn(int px, int py) {
  GameMap& map = gGameMap;
  map.displayX = CenteredOrigin(px, gScreenFacts.width, gSystemState.cameraOffsetX, map.GetWidth(), map.loopX);
  map.displayY = CenteredOrigin(py, gScreenFacts.height, gSystemState.cameraOffsetY, map.GetHeight(), map.loopY);
}

void RecordPlayerShift(int dx, int dy) {
  // The flag is cleared first, so a still frame records nothing and followers do not slide.
  gPlayer.shiftRecorded = 0;
  if (dx == 0 && dy == 0) return;
  // Newest shift at the front, index 0, which together mode reads.
  gPlayer.followerTrackX.push_front(dx);
  gPlayer.followerTrackY.push_front(dy);
  gPlayer.shiftRecorded = 1;
}

void FollowPlayerScroll(int64_t movedX, int64_t movedY) {
  // Under the scroll lock the view never follows.
  if (gSystemState.scrollValue != 0) return;
  GameMap& map = gGameMap;
  const int ts = gScreenFacts.tileSize;
  // realX and displayX are each divided by 4, giving the player's screen position in whole pixels;
  // after the wrap it is scaled back to quarter pixels.
  int64_t sx = int64_t{gPlayer.realX} / 4 - map.displayX / 4;
  int64_t sy = int64_t{gPlayer.realY} / 4 - map.displayY / 4;
  // Raised by whole map sizes until not negative: one division, however far the origin has run.
  const int64_t spanX = int64_t{map.GetWidth()} * ts;
  const int64_t spanY = int64_t{map.GetHeight()} * ts;
  if (map.loopX && spanX > 0 && sx < 0) sx = WrapInto(sx, spanX);
  if (map.loopY && spanY > 0 && sy < 0) sy = WrapInto(sy, spanY);
  sx *= 4;
  sy *= 4;
  // The centre line in quarter pixels: half the view plus the camera offset less half a tile,
  // times 4. Example: view 320, offset 0, tileSize 16 gives (320 - 16) * 2 = 608, the player's box
  // starting at pixel 152.
  const int64_t cx = (gScreenFacts.width / std::max(1, gScreenFacts.drawScale) + 2 * int64_t{gSystemState.cameraOffsetX} - ts) * 2;
  const int64_t cy = (gScreenFacts.height / std::max(1, gScreenFacts.drawScale) + 2 * int64_t{gSystemState.cameraOffsetY} - ts) * 2;
  // The view scrolls only by this frame's movement and only while the player is past the centre
  // line on the side it moved toward; a player left of centre moving right does not scroll.
  if (movedY > 0 && sy > cy) map.ScrollDown(SaturateInt(movedY));
  if (movedX < 0 && sx < cx) map.ScrollLeft(SaturateInt(-movedX));
  if (movedX > 0 && sx > cx) map.ScrollRight(SaturateInt(movedX));
  if (movedY < 0 && sy < cy) map.ScrollUp(SaturateInt(-movedY));
}
