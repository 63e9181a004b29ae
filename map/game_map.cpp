// Least body until the map lands: an empty map of one screen, no events.
#include "map/game_map.h"

GameMap gGameMap;
Game_Player gPlayer;
bool gEventsNeedRefresh = false;
bool gRestoringAfterLoad = false;

void Game_Player::Update(bool, bool) {}
void Game_Player::TransferTo(int tx, int ty) {
  x = tx;
  y = ty;
}

void GameMap::Setup(int id) {
  mapId = id;
  width = 20;
  height = 15;
  events.clear();
}
void GameMap::Update() {}
void GameMap::LoadMapData(int id) { Setup(id); }
