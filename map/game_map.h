// The current map with its events, and the player.
#pragma once
#include <string>
#include <vector>

struct Game_Character {
  virtual ~Game_Character() = default;
  int x = 0;  // half tiles
  int y = 0;
  bool passThrough = false;
  bool alwaysOnTop = false;
  void StopAnimation() {}
  void ApplySystemSettings() {}
  void SetGraphic(const std::string& name) { graphic = name; }
  std::string graphic;
};

struct Game_Event : Game_Character {
  void DrawTextInput() {}
};

struct Game_Player : Game_Character {
  void Update(bool inputOn, bool movementOn);
  void TransferTo(int x, int y);
  void SyncFollowers() {}
};

struct GameMap {
  int mapId = -1;  // -1: no map
  int width = 0;   // tiles
  int height = 0;
  int displayX = 0;  // quarter pixels
  int displayY = 0;
  std::vector<Game_Event> events;

  // Sets up the map; on failure reports it and sets the scene state to -1.
  void Setup(int id);
  void Update();
  void PlayMapSound() {}
  void LoadMapData(int id);
};

extern GameMap gGameMap;
extern Game_Player gPlayer;
extern bool gEventsNeedRefresh;
extern bool gRestoringAfterLoad;
