#include "interp/map_links.h"

#include "map/game_map.h"

Game_Event* FindMapEvent(int) { return nullptr; }
Game_Character* FindFollower(int) { return nullptr; }
bool UnlockMapEvent(int) { return false; }
const std::vector<EventCommand>* TakeStartingMapEvent(int&) { return nullptr; }
bool HasForcedRoute(const Game_Character*) { return false; }
bool AnyForcedRoute() { return false; }
void ClearForcedRoutes() {}
bool MapIsScrolling() { return false; }
void RefreshMapEvents() { gEventsNeedRefresh = false; }

int32_t ReadCharacterFact(const Game_Character&, int) { return 0; }
void WriteCharacterFact(Game_Character&, int, int32_t, bool) {}
const std::string& CharacterGraphicName(const Game_Character& character) { return character.graphic; }
void SetCharacterGraphic(Game_Character& character, const std::string& name) { character.SetGraphic(name); }

int FaceableDirection(int32_t value, bool diagonalGraphics, bool isMapEvent) {
  int v = value < 1 ? 1 : value > 9 ? 9 : value;
  if (diagonalGraphics) return v == 5 ? 2 : v;
  if (v % 2 == 0) return v;
  if (isMapEvent) return 2;
  return v <= 5 ? 2 : 8;
}
int CharacterIdOf(const Game_Character&) { return -2; }
