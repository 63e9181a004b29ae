// The current map with its events, and the player.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/map_data.h"
#include "data/tile_set.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_player.h"

// One axis of the map shake.
struct MapShakeWave {
  int strength = 0;
  int speed = 0;
  int framesLeft = 0;
  int wave = 0;
  int direction = 1;
};

struct GameMap {
  GameMap() { Construct(); }

  TileSet tileSet;
  MapData mapData;
  // Whether the save this map was read from left its tiles to the map file, kept by a map read
  // into a save image so that the image written again keeps them the same way (an image of a lean
  // save holds no tiles to write). None for the running game's map: its tiles follow the game's
  // option when written.
  std::optional<bool> savedTilesInMapFile;
  int mapId = -1;  // -1: no map
  int displayX = 0;  // quarter pixels
  int displayY = 0;
  int scrollDirX = 4;  // 4 or 6
  int scrollDirY = 8;  // 8 or 2
  int scrollRemainX = 0;
  int scrollRemainY = 0;
  int scrollStepX = 4;
  int scrollStepY = 4;
  std::vector<std::string> tileImageNames;  // base image, then the 31 autotile images
  std::vector<uint8_t> terrainTags;          // by setting index
  std::vector<int32_t> tileFlags;            // by setting index; changed by the chip setting
  std::vector<int32_t> baseTileFlags;        // as the tile set gave them
  std::vector<Game_Event> events;            // ascending id
  int frameCounter = 0;
  uint8_t loopX = 0;
  uint8_t loopY = 0;
  int mapShakeX = 0;  // pixels
  int mapShakeY = 0;
  MapShakeWave shakeWaveX;  // drives mapShakeX
  MapShakeWave shakeWaveY;
  std::vector<int> savedInts;
  int viewTargetX = 0;
  int viewStartX = 0;
  int viewTargetY = 0;
  int viewStartY = 0;
  int viewTargetZoom = 100;
  int viewStartZoom = 100;
  int viewDuration = 0;
  int viewRemaining = 0;
  int viewX = 0;
  int viewY = 0;
  int viewZoom = 100;
  std::map<std::string, int> eventIdByName;

  void Construct();
  // Back to the defaults, with the refresh flag cleared and no common-event slots; keeps the
  // loop flags, the tile set and the map data.
  void Reset();
  // Sets map `id` up; a map file that cannot be read sets the scene state to -1.
  void Setup(int id);
  // The tile set's images, flags and tags become the map's (the flags also its base flags).
  void UseTileSet(const TileSet& set);
  // Reads only the three tile layers of map `id` again.
  void LoadMapData(int id);
  int GetWidth() const { return mapData.header.width; }
  int GetHeight() const { return mapData.header.height; }
  // -1 outside the map (after wrapping).
  int GetSettingIndex(int px, int py, int layer) const;
  void PlayMapSound();
  void RefreshEvents();
  void ScrollDown(int n);
  void ScrollUp(int n);
  void ScrollLeft(int n);
  void ScrollRight(int n);
  bool IsInside(int px, int py) const;
  bool IsPassable(int px, int py, int d, int stepSize) const;
  bool IsPointPassable(int px, int py) const;
  bool IsSemiTransparentFloorAt(int px, int py) const;
  bool IsCounterAt(int px, int py) const;
  int GetTerrainTag(int px, int py) const;
  void StartScroll(int dx, int dy, int speed);
  bool IsScrolling() const { return scrollRemainX > 0 || scrollRemainY > 0; }
  void UpdateShake();
  void StartViewTween(int tx, int ty, int zoom, int frames);
  void Update();
  // The event with the id, or null.
  Game_Event* FindEvent(int eventId);
  // The map block of a save. With apply the reader sets the map up from its file as soon as it
  // has the id; *noSavedTiles tells that the save left the tiles in the map file.
  void WriteState(SaveStream& stream) const;
  bool ReadState(SaveStream& stream, bool apply, bool* noSavedTiles);
  // Walks the block's items for both directions (apply and noSavedTiles: reading only).
  void SyncState(SaveFields& fields, bool apply, bool* noSavedTiles);
  // The tile section of the map block: the size, then the three layers or a lone -1.
  void WriteTiles(SaveStream& stream) const;
  bool ReadTiles(SaveStream& stream, bool apply, bool* noSavedTiles);
  // Flags and tag of a setting index: negative is outside, beyond a table 0.
  int32_t FlagsAt(int index) const;
  int TagAt(int index) const;
};

// The first and end column and row of the drawn window; -99999 until a tile pass computed them.
struct VisibleTileRange {
  int firstColumn = -99999;
  int endColumn = -99999;
  int firstRow = -99999;
  int endRow = -99999;
  int columnBias = 1;  // added to a window column / row to index the renderer's 200 x 200 cells
  int rowBias = 2;
};

extern GameMap gGameMap;

// A move of the player to another place, asked for by a script or the start; the frame loop
// carries it out. The position is in half tiles.
struct TransferRequest {
  bool requested = false;
  int mapId = 0;
  int x = 0;
  int y = 0;
};
extern TransferRequest gTransferRequest;

// Makes gGameMap the map that pictures following the map read (present/picture/picture_list.h).
void ConnectMapToPictures();
extern Game_Player gPlayer;
extern bool gEventsNeedRefresh;
extern bool gRestoringAfterLoad;
extern VisibleTileRange gVisibleTileRange;

// axis 0 shakes vertically, 1 horizontally.
void StartMapShake(int level, int speed, int axis, int frames);
void StopMapShake();
// The test-play reload of the edited data, keeping the view.
void ReloadGameData();
