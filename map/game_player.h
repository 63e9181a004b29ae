// The player and the five followers it carries.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "map/game_character.h"

struct Game_Player : Game_Character {
  Game_Player() { Construct(); }

  uint8_t steppedThisFrame = 0;
  uint8_t followersMoveTogether = 0;
  int pendingFollowerStep = 0;
  std::vector<Game_Character> followers;  // five, ids -3..-7

  void Construct();
  void Refresh() override { ResetOpacity(); }
  void ResetOpacity() {
    opacity = 255;
    blendMode = 0;
  }
  // The frame body's two phases.
  void Update(bool inputPhase, bool movePhase);
  // Places the player (precise units) and centres the view on it.
  void TransferTo(int px, int py);
  void WalkDown(bool turnFirst);
  void WalkLeft(bool turnFirst);
  void WalkRight(bool turnFirst);
  void WalkUp(bool turnFirst);
  void WalkDownLeft(bool turnFirst);
  void WalkDownRight(bool turnFirst);
  void WalkUpLeft(bool turnFirst);
  void WalkUpRight(bool turnFirst);
  // mask: allowed trigger types 0..4.
  bool CheckActionHere(const std::array<bool, 5>& mask);
  bool CheckActionThere(const std::array<bool, 5>& mask);
  bool CheckTouchAt(int tx, int ty, int d);
  void SyncFollowers();
  void UpdateFollowers();
  // The player block of a save: the player, its followers, the step record and the tracks.
  void WriteState(SaveStream& stream) const;
  bool ReadState(SaveStream& stream);
  // Walks the block's items for both directions.
  void SyncState(SaveFields& fields);
  // The followers a save block holds.
  static constexpr int32_t kSavedFollowers = 5;
};

// Centres the view on the player's box at precise (x, y).
void CenterCameraOn(int px, int py);
// Records the player's slide movement of this frame for the followers.
void RecordPlayerShift(int dx, int dy);
// The view follows the player's real movement of this frame (quarter pixels) past the centre
// lines, unless the scroll lock is set.
void FollowPlayerScroll(int64_t movedX, int64_t movedY);
