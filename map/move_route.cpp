// Running move routes frame by frame: the player's and forced routes (RunMoveRoute) and an event's
// page route (RunEventMoveRoute, which waits for rest and steps with touch checks).
#include <algorithm>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "interp/variable_store.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "state/system_state.h"
#include "present/sound/sound_manager.h"

namespace {

// System variable 113: reads give 0 and writes are dropped. Self variables and event fields of
// characters that have none are bound here.
constexpr int32_t kNoVariable = 9000113;

// The bound arguments of the command being run: reused storage, so a route allocates nothing
// once its longest argument list has been seen.
std::vector<int32_t> gBound;

// Inclusive at both ends.
bool Between(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Turns a route argument into the variable number it refers to for character c; numbers outside
// the three ranges below come back unchanged.
int32_t BindArgument(const Game_Character& c, int32_t v, bool playerCheck) {
  const int64_t e = c.id;
  const bool noSelf = c.isPlayer || c.isFollower;
  // Self variables: the last digit picks the slot of event e, 1000000 + 10 * e + digit; event 12
  // with 1100003 gives 1000123. On routes run by RunMoveRoute (playerCheck) a player or follower
  // gets an error and 0.
  if (Between(v, 1100000, 1199999)) {
    if (playerCheck && noSelf) {
      ShowErrorOverlay(false, LookupMessage("[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"),
                       DescribeProcessingPoint(), "");
      return 0;
    }
    // Event ids beyond 9999 would alias other events' slots; they have no self variable.
    if (e < 0 || e > 9999) return kNoVariable;
    return static_cast<int32_t>(1000000 + 10 * e + v % 10);
  }
  // Event fields: 9100000 + 10 * e + digit. A negative id drops the number below 9100000 (id -3
  // gives 9099970 + digit), so it binds to kNoVariable.
  if (Between(v, 9190000, 9199999)) {
    const int64_t bound = 9100000 + 10 * e + v % 10;
    // The player and the followers (negative ids) have no event fields.
    return Between(bound, 9100000, INT32_MAX) ? static_cast<int32_t>(bound) : kNoVariable;
  }
  // Common self variables are reported as an error and bound to 0.
  if (Between(v, 1600000, 1699999)) {
    ShowErrorOverlay(false, LookupMessage("[動作指定]ではコモンセルフ変数を利用できません。"),
                     DescribeProcessingPoint(), "");
    return 0;
  }
  return v;
}

// The argument unbound, for plain numbers such as speeds; a missing one reads as 0.
int32_t RawArg(size_t i, const MoveCommand& command) { return i < command.args.size() ? command.args[i] : 0; }
// Reads the variable store through the bound number; a missing argument reads as 0.
int32_t Value(size_t i) { return i < gBound.size() ? gVariables.GetNumber(gBound[i]) : 0; }

void SetRestPattern(Game_Character& c, int p) {
  c.restPattern = static_cast<int16_t>(p);
  // The current pattern changes too only when basic data value 15 is 306 or more.
  if (gBasicData.Value(15) >= 306) c.pattern = static_cast<int16_t>(p);
}

// A repeating route restarts at 0 and keeps its stopCount. A finished forced route hands back the
// suspended route at the index it had stopped at.
void EndOfRoute(Game_Character& c) {
  if (c.moveRoute.Repeats()) {
    c.routeIndex = 0;
    return;
  }
  if (c.forcedRoute) {
    c.forcedRoute = 0;
    c.moveRoute = c.suspendedRoute;
    c.routeIndex = c.suspendedRouteIndex;
    c.suspendedRoute.commands.clear();
  }
  c.stopCount = 0;
}

// Decides what RunRoute does next: a setting advances and runs the next command in the same frame,
// facing advances and ends the frame, and movement ends the frame, advancing only when the move
// took.
enum class Kind { kMovement, kFacing, kSetting };

// Runs one command; touch: an event's page route, whose steps look for the player first.
Kind Dispatch(Game_Character& c, const MoveCommand& command, bool touch) {
  // Codes 18, 20 and 21 use the plain move even on a page route, with no touch check first.
  switch (command.code) {
    case 0: touch ? c.WalkDown(true) : c.MoveDown(true); return Kind::kMovement;
    case 1: touch ? c.WalkLeft(true) : c.MoveLeft(true); return Kind::kMovement;
    case 2: touch ? c.WalkRight(true) : c.MoveRight(true); return Kind::kMovement;
    case 3: touch ? c.WalkUp(true) : c.MoveUp(true); return Kind::kMovement;
    case 4: touch ? c.WalkDownLeft(true) : c.MoveDownLeft(true); return Kind::kMovement;
    case 5: touch ? c.WalkDownRight(true) : c.MoveDownRight(true); return Kind::kMovement;
    case 6: touch ? c.WalkUpLeft(true) : c.MoveUpLeft(true); return Kind::kMovement;
    case 7: touch ? c.WalkUpRight(true) : c.MoveUpRight(true); return Kind::kMovement;
    case 8: c.FaceDown(); return Kind::kFacing;
    case 9: c.FaceLeft(); return Kind::kFacing;
    case 10: c.FaceRight(); return Kind::kFacing;
    case 11: c.FaceUp(); return Kind::kFacing;
    case 12: c.FaceDownLeft(); return Kind::kFacing;
    case 13: c.FaceDownRight(); return Kind::kFacing;
    case 14: c.FaceUpLeft(); return Kind::kFacing;
    case 15: c.FaceUpRight(); return Kind::kFacing;
    case 16: touch ? c.WalkRandom() : c.MoveRandom(); return Kind::kMovement;
    case 17: touch ? c.WalkTowardPlayer() : c.MoveTowardPlayer(); return Kind::kMovement;
    case 18: c.MoveAwayFromPlayer(); return Kind::kMovement;
    case 19: touch ? c.WalkForward() : c.MoveForward(); return Kind::kMovement;
    case 20: c.MoveBackward(); return Kind::kMovement;
    case 21: c.Jump(Value(0), Value(1)); return Kind::kMovement;
    case 22: c.TurnClockwise(); return Kind::kFacing;
    case 23: c.TurnCounterClockwise(); return Kind::kFacing;
    case 24: c.TurnRandomly(); return Kind::kFacing;
    case 25: c.FaceRandom(); return Kind::kFacing;
    case 26: c.FaceTowardPlayer(); return Kind::kFacing;
    case 27: c.FaceAwayFromPlayer(); return Kind::kFacing;
    case 28:
      // Stores argument 1's value into the variable bound from argument 0 and asks for an event
      // refresh; with no arguments only the refresh is asked.
      if (!gBound.empty()) gVariables.SetNumber(gBound[0], Value(1));
      gEventsNeedRefresh = true;
      return Kind::kSetting;
    case 29: c.moveSpeed = static_cast<int16_t>(RawArg(0, command)); return Kind::kSetting;
    case 30: c.moveFrequency = static_cast<int16_t>(RawArg(0, command)); return Kind::kSetting;
    case 31: c.animSpeed = static_cast<int16_t>(RawArg(0, command)); return Kind::kSetting;
    case 32: c.stepAnime = 1; return Kind::kSetting;
    case 33: c.stepAnime = 0; return Kind::kSetting;
    case 34: c.walkAnime = 1; return Kind::kSetting;
    case 35: c.walkAnime = 0; return Kind::kSetting;
    case 36: c.directionFix = 1; return Kind::kSetting;
    case 37: c.directionFix = 0; return Kind::kSetting;
    case 38: c.passThrough = 1; return Kind::kSetting;
    case 39: c.passThrough = 0; return Kind::kSetting;
    case 40: c.alwaysOnTop = 1; return Kind::kSetting;
    case 41: c.alwaysOnTop = 0; return Kind::kSetting;
    case 44: {
      const int32_t a = Value(0);
      // A graphic index outside the rows of database type 8 is ignored.
      if (a >= 0 && a < gSystemDatabase.GetDataCount(8)) c.SetGraphic(gSystemDatabase.GetString(8, a, 0));
      return Kind::kSetting;
    }
    case 45: c.opacity = static_cast<int16_t>(std::clamp(Value(0), 0, 255)); return Kind::kSetting;
    case 46: gSoundManager.Play(SoundKind::kSe, Value(0), 1, 0, -1); return Kind::kSetting;
    // A positive waitCount ends RunRoute's loop before the next command.
    case 47: c.waitCount = Value(0); return Kind::kSetting;
    case 48: c.stepSize = 1; return Kind::kSetting;
    case 49: c.stepSize = 2; return Kind::kSetting;
    case 50: SetRestPattern(c, 0); return Kind::kSetting;
    case 51: SetRestPattern(c, 1); return Kind::kSetting;
    case 52: SetRestPattern(c, 2); return Kind::kSetting;
    case 53: c.MoveTowardCharacter(true, Value(0), 0); return Kind::kMovement;
    case 54: c.MoveTowardCharacter(false, Value(0), Value(1)); return Kind::kMovement;
    case 55:
      if (!gBound.empty()) {
        // Wraps as the variable operation's add does, never undefined.
        const uint32_t sum = static_cast<uint32_t>(gVariables.GetNumber(gBound[0])) + static_cast<uint32_t>(Value(1));
        gVariables.SetNumber(gBound[0], static_cast<int32_t>(sum));
      }
      gEventsNeedRefresh = true;
      return Kind::kSetting;
    case 56: SetRestPattern(c, 3); return Kind::kSetting;
    case 57: SetRestPattern(c, 4); return Kind::kSetting;
    case 58: c.height = Value(0); return Kind::kSetting;
    // Unknown codes count as settings: skipped, and the route goes on.
    default: return Kind::kSetting;
  }
}

void RunRoute(Game_Character& c, bool eventRoute) {
  // Page routes, and others when moveRouteOption is 0, wait until the character stops jumping and
  // moving; otherwise a route may go on during a move.
  if ((eventRoute || gSystemState.moveRouteOption == 0) && (c.IsJumping() || c.UpdateMovingFlag())) return;
  const size_t count = c.moveRoute.commands.size();
  // An index beyond the list runs nothing; an index equal to its size means the end.
  if (c.routeIndex < 0 || static_cast<size_t>(c.routeIndex) > count) return;
  // One pass over the list at most: a route of nothing but settings cannot hold the frame.
  for (size_t ran = 0; c.waitCount <= 0 && ran <= count; ++ran) {
    if (static_cast<size_t>(c.routeIndex) == count) {
      EndOfRoute(c);
      return;
    }
    const MoveCommand& command = c.moveRoute.commands[static_cast<size_t>(c.routeIndex)];
    gBound.clear();
    // Arguments are bound afresh for each command; the self-variable error for the player or a
    // follower is raised only outside event page routes.
    for (int32_t v : command.args) gBound.push_back(BindArgument(c, v, !eventRoute));
    const Kind kind = Dispatch(c, command, eventRoute);
    if (kind == Kind::kSetting) {
      ++c.routeIndex;
      continue;
    }
    if (kind == Kind::kFacing) {
      ++c.routeIndex;
      return;
    }
    // A movement advances only when the route is skippable or the move actually began (jumping or
    // moving); a blocked step is retried next frame.
    if (c.moveRoute.Skippable() || c.IsJumping() || c.UpdateMovingFlag()) ++c.routeIndex;
    return;
  }
}

}  // namespace

void RunMoveRoute(Game_Character& character) { RunRoute(character, false); }

void RunEventMoveRoute(Game_Event& event) { RunRoute(event, true); }
