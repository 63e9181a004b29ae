// The game scene: the map view, the message and choice windows, frame pacing, and the frame loop
// that runs the frame body.
#pragma once
#include <vector>

#include "app/frame_pacing.h"
#include "map/character_sprite.h"
#include "map/panorama_fog.h"
#include "map/tile_map_renderer.h"
#include "present/text/message_window.h"

// What the draw order needs to know of one character.
struct DrawOrderCharacter {
  int sortY = 0;        // screen sort position in pixels
  int chipHeight = 0;   // the character sheet cell's height in pixels
  bool passThrough = false;
  bool alwaysOnTop = false;
};

struct DrawOrderInput {
  std::vector<DrawOrderCharacter> events;  // by event index
  DrawOrderCharacter player;
  DrawOrderCharacter followers[5];
  int mapHeight = 0;  // tiles
  bool loopsVertically = false;
  int zoomMode = 0;   // 0 none, 1 zoom-range mode (A), 2 image-list mode (B)
  int zoom = 100;     // the map's view zoom in percent
  int rowShift = -1;  // first row of the drawn tile window
};

// Orders characters and upper tile rows for drawing. Draw codes: an event index (0 and up), -10
// the player, -11..-15 the followers, -1000 - n the upper layers of tile row n (n = -2 above the
// map), -1 the end.
struct DrawOrderList {
  std::vector<std::vector<int>> buckets[3];
  int bucket = 0;
  int subRow = 0;
  int position = 0;
  int rowUnit = 4;     // pixels per sub-row
  int rowOffset = 0;   // sub-rows in front of the rows (map zoom)
  int subRows = 8;     // sub-rows per tile row
  int tileCode = 32;   // the basic data's tile-size code
  int visibleRows = 0;
  int mapHeight = 0;
  bool loopsVertically = false;
  int zoomMode = 0;
  int zoom = 100;

  void Build(const DrawOrderInput& input);
  int Next(int dy);
};

struct MapView {
  CharacterSprite playerSprite;
  std::vector<CharacterSprite> followerSprites = std::vector<CharacterSprite>(5);
  TileMapRenderer tileMap;
  int displayX = 0;  // pixels
  int displayY = 0;
  PanoramaState panorama;
  FogState fog;
  std::vector<CharacterSprite> eventSprites;  // one per event of gGameMap, in the same order
  DrawOrderList drawOrder;
  DrawOrderInput drawInput;  // refilled every frame; kept to reuse its storage

  void Rebuild();
  void Draw();
  void UpdateScroll();
  void Destroy();
  // The draw code's target: event index, -10 player, follower 0..4 for -11..-15; false for a code
  // that names nothing.
  static bool IsFollowerCode(int code) { return code <= -11 && code >= -15; }
};

class GameScene {
 public:
  GameScene();
  void Init();
  void Destroy();
  void RunCurrentScene();
  void RunFrameLoop();
  void UpdateFrame();
  void TransferMap();

  MapView mapView;
  MessageWindow messageWindow;
  ChoiceWindow choiceWindow;
  FramePacer pacer;
  bool presentPending = false;
};

// The scene while it exists (constructed at the end of start-up).
extern GameScene* gGameScene;
// The clock of the frame loop; tests replace it.
extern PacingClock* gPacingClock;
// The id under which a BGM or BGS of a loaded state plays again: an id played by file name
// (-3) or beyond the list's `entryCount` entries gets a new entry at `entryCount` when the state
// holds its file name, else -1; other negative ids are -1.
int ChooseReloadedSoundId(int id, int entryCount, bool hasFileName);
// Map-view vertical offset for the draw order: display y modulo the map's pixel height, raised
// to 0 or more; 0 for a map without height.
int MapViewRowPhase(int displayYPixels, int mapHeightTiles, int tileSize);
