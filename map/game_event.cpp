// Game_Event: construction from its record, the page choice, start flags and the per-frame
// update.
#include "map/game_event.h"

#include <algorithm>
#include <functional>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"

namespace {

// The map whose self variables the page conditions being tested read.
int gConditionMapId = -1;

// Each read names the event's map, and the override is put back so no later direct read of the
// store meets it.
int32_t ReadPageNumber(int32_t id) {
  gVariables.mapOverride = gConditionMapId;
  const int32_t value = gVariables.GetNumber(id);
  gVariables.mapOverride = -1;
  return value;
}

bool MainInterpreterIdle() { return gMainInterpreter.IsIdle(); }

}  // namespace

// Rebuilds the event from its map record, and the order of steps matters: the base is reset first,
// then the record position is placed, the half-tile shift is applied, and only then is the page
// chosen.
void Game_Event::Construct(int eventMapId, const MapEventRecord& eventRecord) {
  // Assigning a freshly built base wipes every character field, including forcedRoute, so the
  // Refresh call at the end installs the page route as the active route.
  static_cast<Game_Character&>(*this) = Game_Character();
  mapId = eventMapId;
  record = eventRecord;
  id = record.id;
  erased = 0;
  starting = 0;
  passThrough = 1;
  pageIndex = -1;
  triggerType = 0;
  interpreters.clear();
  // A value of -1 means no fade is running; StartIfHasCommands, Update and the parallel
  // interpreter all check for it.
  fadeRemaining = fadeLength = -1;
  PlaceAt(record.x, record.y, false);
  if (!record.pages.empty()) {
    const MoveRoute& route = record.pages[0].moveRoute;
    // The shift follows the route of the first page only, moving one precise unit (half a tile).
    // The real position is snapped to the new target so the event does not glide there from its
    // old spot; the 64-bit subtraction cannot overflow.
    if (route.HalfTileShiftUp()) {
      y = SaturateInt(int64_t{y} - 1);
      realY = TargetRealY();
    }
    if (route.HalfTileShiftLeft()) {
      x = SaturateInt(int64_t{x} - 1);
      realX = TargetRealX();
    }
  }
  Refresh();
}

void Game_Event::Refresh() {
  int n = -1;
  // This has to be set before any test, so that ReadPageNumber reads this event's map.
  gConditionMapId = mapId;
  if (!erased) {
    // Pages are scanned from last to first and the first one whose conditions pass wins, so higher
    // pages take priority. An erased event always ends up with n = -1.
    for (size_t i = record.pages.size(); i-- > 0;) {
      if (TestPageConditions(record.pages[i].conditions, id, ReadPageNumber)) {
        n = static_cast<int>(i);
        break;
      }
    }
  }
  // If the same page is still valid, nothing is reset, so the running route, facing and
  // interpreter carry on untouched.
  if (n == pageIndex) return;
  if (n >= 0) page = record.pages[static_cast<size_t>(n)];
  pageIndex = n;
  ClearStarting();
  if (n == -1) {
    tileGraphic = -1;
    SetGraphic("");
    SetExtraGraphic(1, "");
    passThrough = 1;
    moveType = 0;
    triggerType = 0;
    commands.clear();
    interpreters.clear();
    return;
  }
  const MoveRoute& route = page.moveRoute;
  tileGraphic = page.tileGraphicId;
  // After a load, the graphic, speeds and opacity come from the save, so the page values must not
  // overwrite them.
  if (!gRestoringAfterLoad) {
    SetGraphic(page.graphicFile);
    walkAnime = route.WalkAnimation();
    stepAnime = route.StepAnimation();
    opacity = page.opacity;
    blendMode = page.blend;
    moveType = route.MoveType();
    animSpeed = route.AnimSpeed();
    moveSpeed = route.MoveSpeed();
    moveFrequency = route.MoveFrequency();
  }
  if (page.direction != direction) {
    direction = initialDirection = page.direction;
    lockedDirection = 0;
  }
  if (page.pattern != pattern) pattern = restPattern = page.pattern;
  // While a forced route is running, the page route is put aside as the suspended route and
  // resumed after the forced one.
  if (forcedRoute) {
    suspendedRoute = route;
    suspendedRouteIndex = 0;
  } else {
    moveRoute = route;
    routeIndex = 0;
    forcedRoute = 0;
  }
  fadeRemaining = fadeLength = -1;
  halfTileShift = route.HalfTileShift();
  directionFix = route.DirectionFix();
  passThrough = route.PassThrough();
  alwaysOnTop = route.AlwaysOnTop();
  triggerType = page.conditions.triggerType;
  commands = page.commands;
  chipSettings = page.triggerBytes;
  stepSize = gBasicData.Setting(8) == 1 ? 2 : 1;
  interpreters.clear();
  // Trigger type 2 gets exactly one parallel interpreter; Update starts it and runs it every
  // frame.
  if (triggerType == 2) {
    interpreters.emplace_back();
    interpreters.back().SetupMain(0);
    interpreters.back().isParallel = 1;
  }
  // This check runs last so that a newly chosen page with trigger 1 or 4 can start on the same
  // frame.
  CheckAutoStart();
}

void Game_Event::StartIfHasCommands() {
  // A page without a script still holds the end command.
  if (commands.size() > 1 && fadeLength == -1) starting = 1;
}

void Game_Event::StartErase(int frames) {
  fadeOpacity = opacity;
  fadeRemaining = fadeLength = frames;
  // The result is opacity*frames/frames, which leaves the opacity as it is. Only frames = 0 gives
  // 0 at once, for example 200*0/1 = 0.
  opacity = static_cast<int16_t>(int64_t{opacity} * frames / (frames != 0 ? frames : 1));
}

bool Game_Event::IsPassableUnder() const {
  const bool hasGraphic = !graphicName.empty() || tileGraphic != -1;
  if (hasGraphic && !passThrough) return false;
  return gGameMap.IsPassable(x, y, 0, 1 + gBasicData.Setting(8));
}

int Game_Event::GetTriggerByte(bool vertical) const {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= record.pages.size()) return 0;
  const std::vector<uint8_t>& bytes = record.pages[static_cast<size_t>(pageIndex)].triggerBytes;
  if (bytes.size() < 3) return 0;
  return bytes[vertical ? 2 : 1];
}

// The checks work on the map's own instance found by id rather than on this object. For example,
// with h = v = s = 0 and a target of (5,3), the player must be at x 4..6 and y 3. Only a solid
// event (not IsPassableUnder) starts.
void Game_Event::CheckTouchPlayer(int tx, int ty) {
  if (!MainInterpreterIdle()) return;
  Game_Event* self = gGameMap.FindEvent(id);
  if (!self) return;
  const int64_t px = gPlayer.x;
  const int64_t py = gPlayer.y;
  const int64_t s = gPlayer.halfTileShift ? 1 : 0;
  const int64_t h = self->GetTriggerByte(false);
  const int64_t v = self->GetTriggerByte(true);
  if (self->triggerType == 4 && ty - v - s <= py && py - s <= ty + v && tx - h - 1 <= px && px <= tx + h + 1 &&
      !self->IsJumping() && !self->IsPassableUnder())
    self->StartIfHasCommands();
}

void Game_Event::CheckAutoStart() {
  if (triggerType == 4 && MainInterpreterIdle()) {
    const int64_t px = gPlayer.x;
    const int64_t py = gPlayer.y;
    const int64_t s = gPlayer.halfTileShift ? 1 : 0;
    // When the event itself is half-tile shifted, the player's shift is left out of the lower
    // vertical bound. Unlike the touch check, this one requires IsPassableUnder to be true.
    const int64_t sOwn = halfTileShift ? 0 : s;
    const int64_t h = GetTriggerByte(false);
    const int64_t v = GetTriggerByte(true);
    if (y - v - s <= py && py - sOwn <= y + v && x - h - 1 <= px && px <= x + h + 1 && !IsJumping() &&
        IsPassableUnder())
      StartIfHasCommands();
  }
  if (triggerType == 1) StartIfHasCommands();
}

void Game_Event::Update() {
  const int div = gScreenFacts.frameDivisor;
  if (fadeLength != -1 && !erased) {
    if (fadeRemaining <= 0) {
      // The fade stops here: counting on would take the opacity below 0.
      erased = 1;
      Refresh();
      opacity = 0;
    } else {
      // The fade counts down by the frame divisor. For example, with fadeOpacity 255, fadeLength
      // 30 and 15 frames remaining, the opacity is 255*15/30 = 127.
      fadeRemaining = std::max(0, fadeRemaining - div);
      const int64_t shown = int64_t{fadeOpacity} * fadeRemaining / std::max(1, fadeLength);
      opacity = static_cast<int16_t>(std::clamp<int64_t>(shown, 0, 255));
    }
  }
  UpdateMovement();
  if (gSystemState.moveDuringEvents || MainInterpreterIdle()) {
    const int64_t f = moveFrequency;
    // The threshold grows with the square of the frequency: f = 6 waits for a stopCount above 720.
    // The 64-bit math keeps large raw values from overflowing.
    if (stopCount > 20 * f * f) {
      if (moveType == 1) RunEventMoveRoute(*this);
      else if (moveType == 2) MoveRandomAuto();
      else if (moveType == 3) ApproachPlayerAuto();
    }
  }
  // Only a diagonal slide request triggers a touch check, on the diagonal tile ahead. In a
  // negative direction, a pixel offset of 1 or more puts back the one tile that was subtracted.
  if (slideRequestX != 0 && slideRequestY != 0) {
    const int tx = slideRequestX > 0 ? x + 1 : x - 1 + (pixelOffsetX >= 1 ? 1 : 0);
    const int ty = slideRequestY > 0 ? y + 1 : y - 1 + (pixelOffsetY >= 1 ? 1 : 0);
    CheckTouchPlayer(tx, ty);
  }
  const GameMap& map = gGameMap;
  // Positions are counted in half tiles, so one lap of the map is twice its width or height.
  const int64_t lapX = 2 * int64_t{map.GetWidth()};
  const int64_t lapY = 2 * int64_t{map.GetHeight()};
  if (map.loopX && lapX > 0) {
    const int64_t target = 2 * int64_t{x} * gScreenFacts.tileSize;
    // The wrap waits until the glide has reached or passed the target beyond the edge. x and realX
    // then move by the same number of laps, so the glide that is still in progress keeps its
    // offset.
    if ((x >= lapX && realX <= target) || (x < 0 && realX >= target)) {
      const int64_t laps = (x - WrapInto(x, lapX)) / lapX;
      x = static_cast<int>(x - laps * lapX);
      realX = SaturateInt(realX - laps * lapX * 2 * gScreenFacts.tileSize);
    }
  }
  if (map.loopY && lapY > 0) {
    const int64_t target = 2 * int64_t{y} * gScreenFacts.tileSize;
    if ((y >= lapY && realY <= target) || (y < 0 && realY >= target)) {
      const int64_t laps = (y - WrapInto(y, lapY)) / lapY;
      y = static_cast<int>(y - laps * lapY);
      realY = SaturateInt(realY - laps * lapY * 2 * gScreenFacts.tileSize);
    }
  }
  CheckAutoStart();
  if (!interpreters.empty() && fadeLength == -1) {
    EventInterpreter& parallel = interpreters[0];
    // Restarting the interpreter whenever it goes idle makes the page script loop; it stays paused
    // while a fade is running.
    if (parallel.IsIdle()) parallel.Start(&commands, id, -1);
    parallel.RunFrame();
  }
  // Slide requests and movements last for only one frame.
  sliding = slideCrossed = 0;
  slideRequestX = slideRequestY = 0;
  slideMovedX = slideMovedY = 0;
}

void Game_Event::RelinkParallel(const std::vector<EventCommand>* sourceList, const EventCommand* sourceData,
                                size_t sourceSize) {
  if (interpreters.empty()) return;
  EventInterpreter& parallel = interpreters[0];
  if (parallel.commands == sourceList) parallel.commands = &commands;
  // The command it waits on, by its place in the list (a moved list keeps its storage).
  const std::less<const EventCommand*> before;
  const EventCommand* at = parallel.currentCommand;
  if (at && sourceData && !before(at, sourceData) && before(at, sourceData + sourceSize)) {
    const size_t index = static_cast<size_t>(at - sourceData);
    parallel.currentCommand = index < commands.size() ? &commands[index] : nullptr;
  }
}

void Game_Event::DrawTextInput() {
  if (!interpreters.empty()) interpreters[0].DrawTextInput();
}

void Game_Event::Destroy() {
  commands.clear();
  record = MapEventRecord();
  page = EventPage();
  interpreters.clear();
  // The base is reset last, after the event's own containers have been emptied.
  static_cast<Game_Character&>(*this) = Game_Character();
}
