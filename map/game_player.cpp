// Game_Player: construction, transfer, the view that follows it, and its followers' records.
#include "map/game_player.h"

#include <algorithm>

#include "app/app_globals.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "present/screen/system_state.h"

void Game_Player::Construct() {
  static_cast<Game_Character&>(*this) = Game_Character();
  ApplySystemSettings();
  graphicName.clear();
  isPlayer = 1;
  diagonalSlide = 1;
  chipSettings.assign(1, static_cast<uint8_t>(gSystemState.partyValue));
  loadedChipSetting = -1;
  stepHistory.clear();
  steppedThisFrame = 0;
  followersMoveTogether = 0;
  pendingFollowerStep = 0;
  followers.assign(5, Game_Character());
  for (size_t i = 0; i < followers.size(); ++i) {
    followers[i].id = -3 - static_cast<int>(i);
    followers[i].passThrough = 1;
    followers[i].isFollower = 1;
  }
  followerTrackX.clear();
  followerTrackY.clear();
}

void Game_Player::Update(bool, bool) {}

void Game_Player::TransferTo(int px, int py) {
  PlaceAt(px, py, true);
  CenterCameraOn(x, y);
}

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

bool Game_Player::CheckActionHere(const std::array<bool, 5>&) { return false; }
bool Game_Player::CheckActionThere(const std::array<bool, 5>&) { return false; }
bool Game_Player::CheckTouchAt(int, int, int) { return false; }
void Game_Player::UpdateFollowers() {}

void Game_Player::SyncFollowers() {
  for (Game_Character& f : followers) {
    f.x = x;
    f.y = y;
    f.realX = realX;
    f.realY = realY;
    f.pixelOffsetX = pixelOffsetX;
    f.pixelOffsetY = pixelOffsetY;
  }
  stepHistory.assign(100, 0);
  followerTrackX.clear();
  followerTrackY.clear();
}

namespace {

// The display origin that centres a box at precise p on one axis.
int CenteredOrigin(int p, int screenPixels, int offset, int tiles, bool loops) {
  const int64_t view = screenPixels / std::max(1, gDrawScale);
  const int64_t origin = (2 * int64_t{p} + 2) * gTileSize - 2 * view - 4 * int64_t{offset};
  if (loops) return SaturateInt(origin);
  const int64_t largest = (int64_t{tiles} * gTileSize - view) * 4;
  // A map smaller than the screen has no room to scroll.
  if (largest < 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(origin, 0, largest));
}

}  // namespace

void CenterCameraOn(int px, int py) {
  GameMap& map = gGameMap;
  map.displayX = CenteredOrigin(px, gScreenWidth, gSystemState.cameraOffsetX, map.GetWidth(), map.loopX);
  map.displayY = CenteredOrigin(py, gScreenHeight, gSystemState.cameraOffsetY, map.GetHeight(), map.loopY);
}

void RecordPlayerShift(int dx, int dy) {
  gPlayer.shiftRecorded = 0;
  if (dx == 0 && dy == 0) return;
  gPlayer.followerTrackX.insert(gPlayer.followerTrackX.begin(), dx);
  gPlayer.followerTrackY.insert(gPlayer.followerTrackY.begin(), dy);
  gPlayer.shiftRecorded = 1;
}

void FollowPlayerScroll(int64_t movedX, int64_t movedY) {
  if (gSystemState.scrollValue != 0) return;
  GameMap& map = gGameMap;
  const int ts = gTileSize;
  int64_t sx = int64_t{gPlayer.realX} / 4 - map.displayX / 4;
  int64_t sy = int64_t{gPlayer.realY} / 4 - map.displayY / 4;
  // Raised by whole map sizes until not negative: one division, however far the origin has run.
  const int64_t spanX = int64_t{map.GetWidth()} * ts;
  const int64_t spanY = int64_t{map.GetHeight()} * ts;
  if (map.loopX && spanX > 0 && sx < 0) sx = WrapInto(sx, spanX);
  if (map.loopY && spanY > 0 && sy < 0) sy = WrapInto(sy, spanY);
  sx *= 4;
  sy *= 4;
  const int64_t cx = (gScreenWidth / std::max(1, gDrawScale) + 2 * int64_t{gSystemState.cameraOffsetX} - ts) * 2;
  const int64_t cy = (gScreenHeight / std::max(1, gDrawScale) + 2 * int64_t{gSystemState.cameraOffsetY} - ts) * 2;
  if (movedY > 0 && sy > cy) map.ScrollDown(SaturateInt(movedY));
  if (movedX < 0 && sx < cx) map.ScrollLeft(SaturateInt(-movedX));
  if (movedX > 0 && sx > cx) map.ScrollRight(SaturateInt(movedX));
  if (movedY < 0 && sy < cy) map.ScrollUp(SaturateInt(-movedY));
}
