// A figure on the current map: the player, a follower or a map event. Positions are in precise
// units (half tiles); the real position that drawing follows is in quarter pixels.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "data/event_command.h"

struct CharacterSprite;
class SaveFields;
class SaveStream;

// Frames of game time before the animation pattern changes, by animSpeed 0..6. The first motion
// update of the program's life adapts it once to five-pattern sheets.
extern int AnimationThresholds[7];
// Puts the built-in table back and re-arms the one-time five-pattern change (for tests).
void ResetAnimationThresholds();

struct Game_Character {
  Game_Character() { Construct(); }
  virtual ~Game_Character() = default;
  Game_Character(const Game_Character&) = default;
  Game_Character& operator=(const Game_Character&) = default;
  Game_Character(Game_Character&&) = default;
  Game_Character& operator=(Game_Character&&) = default;

  // The one overridable operation: the player resets its opacity, an event chooses its page.
  virtual void Refresh() {}

  std::string graphicName;  // "" no sheet
  int id = -2;              // -2 player, -3..-7 followers, 0.. map events
  int x = 0;
  int y = 0;
  int realX = 0;  // quarter pixels
  int realY = 0;
  int tileGraphic = -1;
  int16_t opacity = 255;
  int16_t blendMode = 0;
  int16_t direction = 2;
  int16_t pattern = 1;
  int16_t restPattern = 1;
  int16_t initialDirection = 2;
  int16_t sheetKind = 0;
  uint8_t forcedRoute = 0;
  uint8_t passThrough = 0;
  uint8_t isPlayer = 0;
  uint8_t diagonalGraphics = 0;
  int16_t moveType = 0;
  // Raw values from pages and routes; the tables are indexed with the value clamped to 0..6.
  int16_t moveSpeed = 3;
  int16_t animSpeed = 2;
  int16_t moveFrequency = 6;
  int16_t animStep = 0;
  int16_t animBasePattern = 1;
  int stopCount = 0;
  int jumpCount = 0;
  int jumpPeak = 0;
  int waitCount = 0;
  int lockedDirection = 0;
  MoveRoute moveRoute;
  MoveRoute suspendedRoute;
  int routeIndex = 0;  // wide: a route may hold 65536 commands
  int suspendedRouteIndex = 0;
  uint8_t walkAnime = 1;
  uint8_t stepAnime = 0;
  uint8_t directionFix = 0;
  uint8_t alwaysOnTop = 0;
  uint8_t locked = 0;
  int stepSize = 1;
  uint8_t halfTileShift = 0;
  uint8_t diagonalSlide = 0;
  uint8_t approachSlide = 0;
  int16_t loadedChipSetting = -1;
  uint8_t erased = 0;
  uint8_t isFollower = 0;
  uint8_t stepRecorded = 0;
  uint8_t moving = 0;
  uint8_t movingLastFrame = 0;
  int height = 0;
  std::vector<int> reservedInts;
  int chipWidth = 0;
  int chipHeight = 0;
  int flashColor = 0;
  int flashDuration = 1;
  int flashCount = 0;
  int shakeAmplitudeX = 0;
  int shakeAmplitudeY = 0;
  int shakeCount = 0;  // half swings left; 100000 and more: endless
  int shakePeriod = 1;
  int shakeTimer = 0;
  int shakeOffsetX = 0;
  int shakeOffsetY = 0;
  int blinkColor = 0;
  int blinkPeriod = 0;
  int blinkPhase = 0;
  int blinkMode = 0;
  int lastStepDirection = 0;
  uint8_t movingTwoFramesAgo = 0;
  std::vector<uint8_t> chipSettings = std::vector<uint8_t>(1, 0);  // [0] the shadow number
  // Newest first; bounded by the follower update.
  std::deque<int> stepHistory;
  int zoomTarget = 0;
  int zoomStart = 0;
  int zoomRemaining = 0;
  int zoomDuration = 0;
  std::vector<std::string> extraGraphics;  // sheets 1..5, no trailing empty names
  int fixedPattern = 0;
  int animateAlways = 0;
  int graphicsChanged = 0;
  uint8_t masked = 0;
  CharacterSprite* sprite = nullptr;  // not owned
  int pixelOffsetX = 0;
  int pixelOffsetY = 0;
  int sliding = 0;
  int slideCrossed = 0;
  int slideRequestX = 0;
  int slideRequestY = 0;
  int slideMovedX = 0;
  int slideMovedY = 0;
  int slideMovedPrevX = 0;
  int slideMovedPrevY = 0;
  int slideMovedOlderX = 0;
  int slideMovedOlderY = 0;
  std::deque<int> followerTrackX;  // newest first
  std::deque<int> followerTrackY;
  uint8_t shiftRecorded = 0;
  double animCounter = 0;

  // --- Life, motion and drawing facts -------------------------------------------------------
  void Construct();
  void ApplySystemSettings();
  void UpdateMovement();
  bool UpdateMovingFlag();
  bool IsBusy() const { return moving || movingLastFrame || movingTwoFramesAgo; }
  bool IsJumping() const { return jumpCount > 0; }
  bool IsLocked() const { return locked != 0; }
  void StopAnimation();
  void ResetStopCount() { stopCount = 0; }
  void Lock();
  void Unlock();
  // precise false: tile coordinates.
  void PlaceAt(int px, int py, bool precise);
  int ScreenX(bool wrap) const;
  int ScreenY(bool wrap) const;
  int ScreenSortY() const;
  int GetDrawPriority() const { return alwaysOnTop ? 999 : 0; }
  int GetTerrainTag() const;
  void SetGraphic(const std::string& name);
  void SetExtraGraphic(int n, const std::string& name);
  void StartFlash(int color, int frames);
  void StartShake(int amplitudeX, int amplitudeY, int count, int period);
  void StartBlink(int color, int mode, int period);
  void StartZoom(int percent, int frames);
  // The player's grid step, for the followers.
  void RecordStep(int d);
  // The target of the logical position, in quarter pixels.
  int TargetRealX() const;
  int TargetRealY() const;

  // --- Steps, facing and collision (each step returns non-zero when the character stepped) ----
  bool CanMove(int px, int py, int d) const;
  uint8_t MoveDown(bool turnFirst);
  uint8_t MoveLeft(bool turnFirst);
  uint8_t MoveRight(bool turnFirst);
  uint8_t MoveUp(bool turnFirst);
  uint8_t MoveDownLeft(bool turnFirst);
  uint8_t MoveDownRight(bool turnFirst);
  uint8_t MoveUpLeft(bool turnFirst);
  uint8_t MoveUpRight(bool turnFirst);
  // The step in numpad direction d (1..9 but 5); 0 for any other d.
  uint8_t MoveInDirection(int d, bool turnFirst);
  uint8_t MoveRandom();
  // Touch steps of events: the step, after looking for the player where it leads.
  uint8_t WalkDown(bool turnFirst);
  uint8_t WalkLeft(bool turnFirst);
  uint8_t WalkRight(bool turnFirst);
  uint8_t WalkUp(bool turnFirst);
  uint8_t WalkDownLeft(bool turnFirst);
  uint8_t WalkDownRight(bool turnFirst);
  uint8_t WalkUpLeft(bool turnFirst);
  uint8_t WalkUpRight(bool turnFirst);
  uint8_t WalkRandom();
  uint8_t WalkTowardPlayer();
  uint8_t WalkForward();
  // Autonomous movement of events: one random draw per decision.
  void MoveRandomAuto();
  void ApproachPlayerAuto();
  uint8_t MoveTowardPlayer();
  uint8_t MoveAwayFromPlayer();
  // byCharacter: a is a character id; else (a, b) is a tile position.
  uint8_t MoveTowardCharacter(bool byCharacter, int a, int b);
  uint8_t MoveForward();
  uint8_t MoveBackward();
  bool Jump(int dx, int dy);
  void FaceDown();
  void FaceLeft();
  void FaceRight();
  void FaceUp();
  void FaceDownLeft();
  void FaceDownRight();
  void FaceUpLeft();
  void FaceUpRight();
  // Faces numpad direction d through the face operations above (other d: nothing).
  void FaceDirection(int d);
  void TurnClockwise();
  void TurnCounterClockwise();
  void TurnRandomly();
  void FaceRandom();
  void FaceTowardPlayer();
  void FaceAwayFromPlayer();
  void FaceAngle(int dx, int dy);
  void SlideByPixels(int dx, int dy);

  // --- Save block --------------------------------------------------------------------------
  void Write(SaveStream& stream) const;
  // Fields the save's version does not carry keep their values; false when the stream ran short.
  bool Read(SaveStream& stream);
  // Walks the block's items for both directions.
  void Sync(SaveFields& fields);

 private:
  uint8_t StraightStep(int d, bool turnFirst);
  uint8_t DiagonalStep(int d, bool turnFirst);
  // The approach rule shared by the toward moves: differences from this character to the target.
  uint8_t ApproachBy(int64_t dx, int64_t dy, bool away, bool touch);
  uint8_t RandomStep(bool touch);
  uint8_t TakeStep(int d, bool turnFirst, bool touch);
  void TouchBeforeStep(int d);
  void ShakeStep();
};

// Gives the character a route from an event command: the page route is put aside and the new
// route's first frame runs at once.
void ForceMoveRoute(Game_Character& character, const MoveRoute& route);
// Runs one frame of the character's current route.
void RunMoveRoute(Game_Character& character);
// No solid event with a graphic stands on precise (x, y) (the player is not tested).
bool IsTileFreeOfCharacters(int x, int y);
