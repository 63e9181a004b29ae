// What the interpreter asks of the current map and its characters.
#include "interp/map_links.h"

#include <algorithm>

#include "map/game_map.h"
#include "map/game_player.h"

// The map's index is checked against the live event vector, so a negative or stale index gives
// null instead of an out-of-range access.
Game_Event* FindMapEvent(int id) {
  int index = gGameMap.mapData.FindEvent(id);
  if (index < 0 || static_cast<size_t>(index) >= gGameMap.events.size()) return nullptr;
  return &gGameMap.events[static_cast<size_t>(index)];
}

// k is 1-based: follower 1 is element 0.
Game_Character* FindFollower(int k) {
  if (k < 1 || static_cast<size_t>(k) > gPlayer.followers.size()) return nullptr;
  return &gPlayer.followers[static_cast<size_t>(k) - 1];
}

bool UnlockMapEvent(int id) {
  Game_Event* event = FindMapEvent(id);
  if (!event) return false;
  event->Unlock();
  return true;
}

// Events are scanned in map order and the first match wins. `eventId` is written only when an
// event is found.
const std::vector<EventCommand>* TakeStartingMapEvent(int& eventId) {
  for (Game_Event& event : gGameMap.events) {
    if (!event.starting || event.fadeLength != -1) continue;
    // An automatic event keeps its flag (it starts again when its run ends) and is not turned.
    if (event.triggerType != 1) {
      event.ClearStarting();
      event.Lock();
    }
    eventId = event.id;
    return &event.commands;
  }
  return nullptr;
}

// A null character counts as having no forced route.
bool HasForcedRoute(const Game_Character* character) { return character && character->forcedRoute != 0; }

// Checks the player, then the followers, then the map events, and stops at the first forced route.
bool AnyForcedRoute() {
  if (gPlayer.forcedRoute) return true;
  for (const Game_Character& follower : gPlayer.followers)
    if (follower.forcedRoute) return true;
  for (const Game_Event& event : gGameMap.events)
    if (event.forcedRoute) return true;
  return false;
}

void ClearForcedRoutes() {
  gPlayer.forcedRoute = 0;
  for (Game_Character& follower : gPlayer.followers) follower.forcedRoute = 0;
  for (Game_Event& event : gGameMap.events) event.forcedRoute = 0;
}

bool MapIsScrolling() { return gGameMap.IsScrolling(); }

void RefreshMapEvents() { gGameMap.RefreshEvents(); }

int CharacterIdOf(const Game_Character& character) { return character.id; }

// Examples: with diagonal graphics, 5 becomes 2 and every other value stays. Without them, even
// values stay; odd values give 2 for map events; otherwise 1, 3 and 5 give 2, and 7 and 9 give 8.
// A value of 0 clamps to 1 and gives 2.
int FaceableDirection(int32_t value, bool diagonalGraphics, bool isMapEvent) {
  int v = std::clamp<int32_t>(value, 1, 9);
  if (diagonalGraphics) return v == 5 ? 2 : v;
  if (v % 2 == 0) return v;
  if (isMapEvent) return 2;
  return v <= 5 ? 2 : 8;
}

// Fields 0 and 1 halve the stored coordinate with truncating division, so x = 7 reads 3 and x = -3
// reads -1. Unknown fields read 0.
int32_t ReadCharacterFact(const Game_Character& character, int field) {
  switch (field) {
    case 0: return character.x / 2;
    case 1: return character.y / 2;
    case 2: return character.x;
    case 3: return character.y;
    case 4: return character.height;
    case 5: return character.chipSettings.empty() ? 0 : character.chipSettings[0];
    case 6: return character.direction;
    case 7: return character.pixelOffsetX;
    case 8: return character.pixelOffsetY;
    default: return 0;
  }
}

// Field 5 keeps only the low byte and first creates the entry when none exists. Fields 7 and 8
// pass the difference between the value and the current offset to SlideByPixels. Unknown fields
// are ignored.
void WriteCharacterFact(Game_Character& character, int field, int32_t value, bool isMapEvent) {
  // Tile positions and slides are computed wide: a value near the 32-bit bounds must not wrap.
  auto toInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  switch (field) {
    case 0: character.x = toInt(int64_t{value} * 2); break;
    case 1: character.y = toInt(int64_t{value} * 2); break;
    case 2: character.x = value; break;
    case 3: character.y = value; break;
    case 4: character.height = value; break;
    case 5:
      if (character.chipSettings.empty()) character.chipSettings.resize(1);
      character.chipSettings[0] = static_cast<uint8_t>(value & 0xFF);
      break;
    case 6:
      character.direction = static_cast<int16_t>(FaceableDirection(value, character.diagonalGraphics != 0, isMapEvent));
      break;
    case 7: character.SlideByPixels(toInt(int64_t{value} - character.pixelOffsetX), 0); break;
    case 8: character.SlideByPixels(0, toInt(int64_t{value} - character.pixelOffsetY)); break;
    default: break;
  }
}

// Returns a reference into the character, so it is valid only while that character lives.
const std::string& CharacterGraphicName(const Game_Character& character) { return character.graphicName; }

// The sprite compares the name with what it loaded, so a new name reloads the sheet.
void SetCharacterGraphic(Game_Character& character, const std::string& name) { character.SetGraphic(name); }
