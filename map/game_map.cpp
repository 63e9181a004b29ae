// The current map: set-up, the cell queries every moving character asks, scrolling, the map
// shake, the view tween and the per-frame update.
#include "map/game_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "present/picture/picture_list.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/map_math.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "state/system_state.h"
#include "present/sound/sound_manager.h"

// The map object every other part reads: the shake functions, ReloadGameData and the picture
// callback all work on this global rather than on a passed map.
GameMap gGameMap;
TransferRequest gTransferRequest;
Game_Player gPlayer;
// Consumed at the start of the next Update through RefreshEvents; Setup and Reset clear it without
// refreshing.
bool gEventsNeedRefresh = false;
bool gRestoringAfterLoad = false;
VisibleTileRange gVisibleTileRange;

namespace {

// The leading decimal number of a line (sign allowed), saturated; 0 when there is none.
int LeadingNumber(const std::string& line) {
  size_t i = 0;
  bool negative = false;
  // Only one sign is taken, so "--5" stops at the second sign and gives 0, as does a line with no
  // digits.
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  int64_t v = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    v = v * 10 + (line[i] - '0');
    // The value is capped at 2^32 inside the loop so long digit runs cannot overflow the 64-bit
    // value; SaturateInt then brings it into int range, so "99999999999" ends at the int maximum.
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;
  }
  return SaturateInt(negative ? -v : v);
}

// An integer field of the map's settings row; 0 for a field the type does not have (the editor
// adds fields over time).
int MapSettingInt(int id, int field) {
  // Field counts are read for type 0, the settings table, so a field past the end yields 0 instead
  // of reading out of range.
  return field < gSystemDatabase.GetFieldCount(0) ? gSystemDatabase.GetInt(0, id, field) : 0;
}

int QuarterBit(int64_t px, int64_t py) {
  static constexpr int kBits[2][2] = {{0x8, 0x2}, {0x4, 0x1}};  // [x % 2][y % 2]
  // Each map cell is two points per axis, and the parity of each coordinate selects one of four
  // bits, one per quarter of the cell: px 3, py 4 gives kBits[1][0], which is 0x4.
  return kBits[WrapInto(px, 2)][WrapInto(py, 2)];
}

}  // namespace

// The record's own defaults; the globals that go with the map are reset by Reset only, so that
// building the global map at start-up touches no other global.
void GameMap::Construct() {
  mapId = -1;
  displayX = displayY = 0;
  viewTargetX = viewStartX = viewTargetY = viewStartY = 0;
  // 100 is the unzoomed value, and StartViewTween tests for it.
  viewTargetZoom = viewStartZoom = 100;
  viewDuration = viewRemaining = 0;
  viewX = viewY = 0;
  viewZoom = 100;
  frameCounter = 0;
  shakeWaveX = MapShakeWave();
  shakeWaveY = MapShakeWave();
  mapShakeX = mapShakeY = 0;
  events.clear();
  savedInts.clear();
}

void GameMap::Reset() {
  Construct();
  gEventsNeedRefresh = false;
  // An empty slot list makes the next Setup build the common event slots again.
  gCommonEventSlots.clear();
}

void GameMap::Setup(int id) {
  mapId = id;
  const std::string fileName = gSystemDatabase.GetString(0, id, 0);
  // A failed load sets the scene state to -1 and skips the rest, leaving tile set, events and
  // scrolling as they were; ReloadGameData checks that state after calling Setup.
  if (!LoadMapFile(mapData, fileName)) {
    gScene.state = -1;
    return;
  }
  const TileSet* found = gTileSets.Find(mapData.header.tileSetNumber);
  if (!found) {
    // A tile-set number outside the list: reported, and the map is walked with an empty set.
    ShowErrorOverlay(false, LookupMessage("タイルセットデータの読み込みに失敗しました"),
                     "TileSet " + FormatInt(mapData.header.tileSetNumber) + " / " + FormatInt(gTileSets.GetCount()),
                     "Map " + FormatInt(id));
  }
  if (found) {
    UseTileSet(*found);
  } else {
    // The default-built set is destroyed and then installed, so flags and tags are empty and
    // FlagsAt and TagAt answer 0 for every tile.
    TileSet empty;
    empty.Destroy();
    UseTileSet(empty);
  }
  displayX = displayY = 0;
  gEventsNeedRefresh = false;

  events.clear();
  events.reserve(mapData.events.size());
  // Events are rebuilt in record order, and FindEvent's binary search depends on that order being
  // ascending by id; the reserve keeps the vector from reallocating while it is filled.
  for (const MapEventRecord& record : mapData.events) events.emplace_back(id, record);

  // Slots are built only when the list is empty, so a plain map change keeps the running common
  // event slots.
  if (gCommonEventSlots.empty()) BuildCommonEventSlots();

  // Scrolling is stopped, with the directions reset to 4 and 8, the values StartScroll uses for a
  // zero or negative distance.
  scrollDirX = 4;
  scrollDirY = 8;
  scrollRemainX = scrollRemainY = 0;
  scrollStepX = scrollStepY = 4;

  const int fields = gSystemDatabase.GetFieldCount(0);
  // Field 4 chooses the panorama: -1 or more is stored as an image number, -3 reads a text block
  // from field 7 (only when at least 8 fields exist), and any other value leaves the panorama as
  // it was.
  if (fields > 4) {
    const int v = MapSettingInt(id, 4);
    if (v >= -1) {
      gSystemState.panoramaImage = v;
    } else if (v == -3 && fields >= 8) {
      std::string s = gSystemDatabase.GetString(0, id, 7);
      // Carriage returns are dropped, and empty lines are kept so that line positions hold:
      // "a\n\n5" gives "a", "", "5".
      std::erase(s, '\r');
      std::vector<std::string> lines;
      size_t start = 0;
      for (;;) {
        size_t end = s.find('\n', start);
        lines.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      // An empty text clears the file name and all three numbers.
      if (s.empty()) {
        gSystemState.panoramaFileName.clear();
        gSystemState.panoramaScrollX = gSystemState.panoramaScrollY = gSystemState.panoramaParallax = 0;
      } else {
        // Lines the text leaves out give 0.
        auto line = [&](size_t i) { return i < lines.size() ? LeadingNumber(lines[i]) : 0; };
        gSystemState.panoramaFileName = lines[0];
        gSystemState.panoramaScrollX = line(1);
        gSystemState.panoramaScrollY = line(2);
        gSystemState.panoramaParallax = line(3);
      }
      // A text whose first line is empty still keeps its numbers, but the image is set to -1 and
      // no change is flagged.
      if (gSystemState.panoramaFileName.empty()) {
        gScreen.panoramaChanged = false;
        gSystemState.panoramaImage = -1;
      } else {
        gScreen.panoramaChanged = true;
      }
    }
  }

  // 1 loops horizontally, 2 vertically, 3 both; any other value, including 0 for a missing field,
  // loops neither way.
  const int loop = MapSettingInt(id, 3);
  loopX = loop == 1 || loop == 3;
  loopY = loop == 2 || loop == 3;

  eventIdByName.clear();
  // When two records share a name, the later one in the list wins.
  for (const MapEventRecord& record : mapData.events) eventIdByName[record.name] = record.id;
}

void GameMap::LoadMapData(int id) {
  // The id is stored before the load, so it changes even when the load then fails.
  mapId = id;
  MapData fresh;
  if (!LoadMapFile(fresh, gSystemDatabase.GetString(0, id, 0))) {
    gScene.state = -1;
    return;
  }
  // Only the size and the three tile layers are replaced; events, tile set and the rest of the
  // header stay from the earlier Setup.
  mapData.header.width = fresh.header.width;
  mapData.header.height = fresh.header.height;
  for (int layer = 0; layer < 3; ++layer) mapData.tiles[layer] = std::move(fresh.tiles[layer]);
}

int GameMap::GetSettingIndex(int px, int py, int layer) const {
  // Coordinates are in points, two per tile, so the tile grid is doubled here and halved after
  // wrapping; a map with no width or height gives -1.
  const int64_t w2 = 2 * int64_t{GetWidth()};
  const int64_t h2 = 2 * int64_t{GetHeight()};
  if (w2 <= 0 || h2 <= 0) return -1;
  // Both axes wrap whatever the loop flags say, so callers check bounds themselves first.
  const int64_t cx = WrapInto(px, w2);
  const int64_t cy = WrapInto(py, h2);
  const int32_t id = mapData.GetTile(layer, static_cast<int32_t>(cx / 2), static_cast<int32_t>(cy / 2));
  // An id of exactly kEmptyTileId gives 0, which the layer scans below read as nothing on that
  // layer and pass to the next lower layer.
  return id < kEmptyTileId ? id + 32 : id / kEmptyTileId - 1;
}

void GameMap::UseTileSet(const TileSet& set) {
  tileSet = set;
  tileImageNames.assign(tileSet.images.begin(), tileSet.images.end());
  tileFlags.assign(tileSet.flags.begin(), tileSet.flags.end());
  // A second copy is taken at this point, so baseTileFlags holds the set's flags as loaded.
  baseTileFlags = tileFlags;
  terrainTags = tileSet.terrainTags;
}

int32_t GameMap::FlagsAt(int index) const {
  // -1 from GetSettingIndex and any index past the table give 0, a tile with no flag bits.
  return index >= 0 && static_cast<size_t>(index) < tileFlags.size() ? tileFlags[static_cast<size_t>(index)] : 0;
}

int GameMap::TagAt(int index) const {
  return index >= 0 && static_cast<size_t>(index) < terrainTags.size() ? terrainTags[static_cast<size_t>(index)] : 0;
}

namespace {

// The map sets the level of its music itself after starting it: the base volume B becomes the
// recorded one, and the corrected level takes effect at the next fade update.
void RestartMapSoundVolume(int kind, int base) {
  SystemState& st = gSystemState;
  // Kind 0 uses the music volume and kind 1 the background sound volume: base 80 at volume 50
  // gives 40.
  const int64_t corrected = int64_t{base} * (kind == 0 ? st.bgmVolume : st.bgsVolume) / 100;
  // The uncorrected base is what is recorded, both in the music settings and in the first file
  // value.
  if (kind == 0) gMusicSettings.bgmSetting = st.bgmFileValues[0] = base;
  else gMusicSettings.bgsSetting = st.bgsFileValues[0] = base;
  gSoundManager.ChangeMusicLevel(static_cast<SoundKind>(kind), SaturateInt(corrected),
                                 SoundManager::LevelChange::kNextUpdate);
}

}  // namespace

void GameMap::PlayMapSound() {
  const int fields = gSystemDatabase.GetFieldCount(0);
  for (int kind = 0; kind < 2; ++kind) {
    // Fields 1 and 2 hold the music and background sound settings; a table without the field acts
    // as kSoundIdKeep.
    const int v = fields > 1 + kind ? MapSettingInt(mapId, 1 + kind) : kSoundIdKeep;
    // The volume PlaySoundFile read when the same file already plays (it then starts nothing).
    bool fileKept = false;
    if (v == -3) {
      if (fields >= 6 + kind) {
        // For -3 the file named in field 5 or 6 is played, which needs at least 6 or 7 fields; a
        // result other than kSoundFileApplied is then passed to Play as a sound number.
        const int played = gSoundManager.PlaySoundFile(static_cast<SoundKind>(kind), 5, 0, 100, 100, 0,
                                                       gSystemDatabase.GetString(0, mapId, 5 + kind));
        if (played != kSoundFileApplied) gSoundManager.Play(static_cast<SoundKind>(kind), played, 5, 0, -1);
        fileKept = played == kSoundFileApplied;
      }
    } else if (v >= kSoundIdStop) {
      gSoundManager.Play(static_cast<SoundKind>(kind), v, 5, 0, -1);
    }
    const int recorded = kind == 0 ? gMusicSettings.bgmSetting : gMusicSettings.bgsSetting;
    // The volume is restarted for each kind, whether or not anything was started; a kept file uses
    // the volume PlaySoundFile read.
    RestartMapSoundVolume(kind, fileKept ? gMusicSettings.lastSoundFileVolume : recorded);
  }
}

void GameMap::RefreshEvents() {
  if (mapId >= 0) {
    // The override holds only while map events refresh and is back at -1 before the common slots
    // refresh; with no map loaded nothing refreshes, but the flag is still cleared.
    gVariables.mapOverride = mapId;
    for (size_t i = 0; i < events.size(); ++i) events[i].Refresh();
    gVariables.mapOverride = -1;
    for (CommonEventSlot& slot : gCommonEventSlots) slot.Refresh();
  }
  gEventsNeedRefresh = false;
}

// --- Scrolling ----------------------------------------------------------------------------------
namespace {

int64_t LargestOrigin(int tiles, int screenPixels) {
  // The result is in quarter-pixels, as displayX is: 20 tiles of 16 pixels on a 640-pixel screen
  // at scale 2 give (320 - 320) * 4 = 0; smaller maps give a negative value, and callers then pin
  // the origin at 0.
  return (int64_t{tiles} * gScreenFacts.tileSize - screenPixels / std::max(1, gScreenFacts.drawScale)) * 4;
}

}  // namespace

void GameMap::ScrollRight(int n) {
  const int64_t v = int64_t{displayX} + n;
  // A looping axis only saturates here and is not wrapped, unlike ScrollLeft and ScrollUp.
  if (loopX) {
    displayX = SaturateInt(v);
    return;
  }
  const int64_t mx = LargestOrigin(GetWidth(), gScreenFacts.width);
  displayX = mx < 0 ? 0 : static_cast<int>(std::clamp<int64_t>(v, 0, mx));
}

void GameMap::ScrollDown(int n) {
  const int64_t v = int64_t{displayY} + n;
  if (loopY) {
    displayY = SaturateInt(v);
    return;
  }
  const int64_t my = LargestOrigin(GetHeight(), gScreenFacts.height);
  displayY = my < 0 ? 0 : static_cast<int>(std::clamp<int64_t>(v, 0, my));
}

void GameMap::ScrollLeft(int n) {
  const int64_t span = int64_t{GetWidth()} * gScreenFacts.tileSize * 4;
  // The span is added before subtracting so the value handed to WrapInto is not negative: span
  // 1280, origin 2, n 10 gives 1272.
  if (loopX && span > 0) displayX = static_cast<int>(WrapInto(int64_t{displayX} + span - n, span));
  else displayX = static_cast<int>(std::max<int64_t>(0, int64_t{displayX} - n));
}

void GameMap::ScrollUp(int n) {
  const int64_t span = int64_t{GetHeight()} * gScreenFacts.tileSize * 4;
  if (loopY && span > 0) displayY = static_cast<int>(WrapInto(int64_t{displayY} + span - n, span));
  else displayY = static_cast<int>(std::max<int64_t>(0, int64_t{displayY} - n));
}

void GameMap::StartScroll(int dx, int dy, int speed) {
  // A zero or negative distance selects 4 or 8, the directions Update passes to ScrollLeft and
  // ScrollUp.
  scrollDirX = dx > 0 ? 6 : 4;
  scrollDirY = dy > 0 ? 2 : 8;
  const int64_t remainX = std::llabs(int64_t{dx});
  const int64_t remainY = std::llabs(int64_t{dy});
  if (remainX == 0 && remainY == 0) {
    scrollRemainX = scrollRemainY = 0;
    return;
  }
  scrollRemainX = SaturateInt(remainX);
  scrollRemainY = SaturateInt(remainY);
  // The speed applies along the straight path, and each axis gets its share of it: dx 300, dy 400
  // and speed 3 give base 16, r 500, steps 9 and 12.
  const double r = std::sqrt(static_cast<double>(remainX) * remainX + static_cast<double>(remainY) * remainY);
  const double tile2 = 2.0 * gScreenFacts.tileSize;
  auto base = [&](int64_t remain) {
    // Speed 8 scales with the distance itself: tile 16 and dy 100 give base 3200 and a step of
    // 3200, so Update covers the whole distance in one frame.
    if (speed == 8) return tile2 * std::min<double>(2000000000 / (2 * gScreenFacts.tileSize), static_cast<double>(remain));
    // A script speed of any size: the power saturates long before it could overflow.
    const int exponent = std::clamp(speed < 8 ? speed + 1 : speed, -64, 64);
    return std::ldexp(1.0, exponent);
  };
  auto step = [&](int64_t remain) {
    const double s = base(remain) * static_cast<double>(remain) / r;
    // A step is never below 1, so a short axis still moves each frame.
    return s >= INT_MAX ? INT_MAX : std::max(1, static_cast<int>(s));
  };
  scrollStepX = step(remainX);
  scrollStepY = step(remainY);
}

// --- Cell queries -------------------------------------------------------------------------------
bool GameMap::IsInside(int px, int py) const {
  const int64_t w2 = 2 * int64_t{GetWidth()};
  const int64_t h2 = 2 * int64_t{GetHeight()};
  // Horizontally the last point is excluded, leaving room for px + 1, the second column IsPassable
  // also checks.
  return (loopX || (px >= 0 && px < w2 - 1)) && (loopY || (py >= 0 && py < h2));
}

bool GameMap::IsPassable(int px, int py, int d, int stepSize) const {
  // The guard keeps py + 1 from overflowing; the check itself is made on row py + 1.
  if (py == INT_MAX) return false;
  const int fy = py + 1;
  if (!IsInside(px, fy)) return false;
  const int b = d == 2 ? 0x1 : d == 4 ? 0x2 : d == 6 ? 0x4 : d == 8 ? 0x8 : 0;
  const bool xOdd = WrapInto(px, 2) == 1;
  const bool yEven = WrapInto(py, 2) == 0;
  // Both columns the character covers, px and px + 1, must pass.
  for (int i = 0; i < 2; ++i) {
    const int64_t c = int64_t{px} + i;
    if (c > INT_MAX) return false;
    int layer = 2;
    while (layer >= 0) {
      int index = 0;
      int l = layer;
      // From the current layer down, the first layer with a tile decides; if none has one, layer
      // 0's index is used.
      for (; l >= 0; --l) {
        index = GetSettingIndex(static_cast<int>(c), fy, l);
        if (index != 0) break;
      }
      if (l < 0) l = 0;
      if (index < 0 || static_cast<size_t>(index) >= tileFlags.size()) return false;
      const int32_t f = tileFlags[static_cast<size_t>(index)];
      if (f & 0x20) {
        // With bit 0x20 a two-point step is blocked by any of the low four bits, and a one-point
        // step only by the bit of the quarter it enters.
        if (stepSize == 2 ? (f & 0xF) != 0 : (f & QuarterBit(c, fy)) != 0) return false;
      } else {
        // Stepping in direction 6 from an odd column is blocked by the first column's 0x4 bit, and
        // stepping in 4 by the second column's 0x2 bit, whatever the direction bit says.
        if (d == 6 && i == 0 && (f & 0x4) && xOdd) return false;
        if (d == 4 && i == 1 && (f & 0x2) && xOdd) return false;
        if (f & b) {
          // With a one-point step, a set direction bit blocks only at the parity where the
          // half-cell edge is being crossed; larger steps are blocked outright.
          if (stepSize == 1) {
            if (d == 6 && i == 0 && (f & 0x4) && !xOdd) return false;
            if (d == 4 && i == 0 && (f & 0x2) && !xOdd) return false;
            if (d == 2 && yEven && (f & 0x1)) return false;
            if (d == 8 && !yEven && (f & 0x8)) return false;
          } else {
            return false;
          }
        }
        if ((f & 0xF) == 0xF) return false;
      }
      // Without 0x200 the tile found decides; with it the scan goes on below the layer where that
      // tile was found.
      if (!(f & 0x200)) break;
      layer = l - 1;
    }
  }
  return true;
}

bool GameMap::IsPointPassable(int px, int py) const {
  const int64_t w2 = 2 * int64_t{GetWidth()};
  const int64_t h2 = 2 * int64_t{GetHeight()};
  // Unlike IsInside, the last horizontal point counts as inside here.
  if (!loopX && (px < 0 || px >= w2)) return false;
  if (!loopY && (py < 0 || py >= h2)) return false;
  int layer = 2;
  while (layer >= 0) {
    int index = 0;
    int l = layer;
    for (; l >= 0; --l) {
      index = GetSettingIndex(px, py, l);
      if (index != 0) break;
    }
    if (l < 0) l = 0;
    if (index < 0) return false;
    const int32_t f = FlagsAt(index);
    if ((f & 0xF) == 0xF) return false;
    if (!(f & 0x200)) {
      // The first tile without 0x200 decides: with 0x20 its quarter bit, otherwise passable unless
      // 0x10 is set, in which case lower layers are checked too.
      if (f & 0x20) return (f & QuarterBit(px, py)) == 0;
      if (!(f & 0x10)) return true;
    }
    layer = l - 1;
  }
  // Running past layer 0 without a blocking tile counts as passable.
  return true;
}

bool GameMap::IsSemiTransparentFloorAt(int px, int py) const {
  if (mapId < 0 || tileFlags.empty() || py == INT_MAX || px == INT_MAX) return false;
  auto flags = [&](int index) {
    if (index < 0) return 0;
    // An index past the table reads its last entry rather than 0.
    return tileFlags[std::min(static_cast<size_t>(index), tileFlags.size() - 1)];
  };
  for (int layer = 2; layer >= 0; --layer) {
    // Both columns of row py + 1 on the same layer need 0x40.
    if ((flags(GetSettingIndex(px, py + 1, layer)) & 0x40) && (flags(GetSettingIndex(px + 1, py + 1, layer)) & 0x40))
      return true;
  }
  return false;
}

bool GameMap::IsCounterAt(int px, int py) const {
  if (mapId < 0) return false;
  // With basic setting 8 equal to 1 only the point itself is checked, on any layer.
  if (gBasicData.Setting(8) == 1) {
    for (int layer = 2; layer >= 0; --layer)
      if (FlagsAt(GetSettingIndex(px, py, layer)) & 0x80) return true;
    return false;
  }
  for (int layer = 2; layer >= 0; --layer) {
    bool allTiles = true;
    bool counter = false;
    // Otherwise a layer counts only when all six points from px - 1 to px + 1 on rows py and py +
    // 1 hold a tile and at least one carries 0x80; an empty point ends that layer's scan early.
    for (int64_t cy = int64_t{py}; cy <= int64_t{py} + 1 && allTiles; ++cy) {
      for (int64_t cx = int64_t{px} - 1; cx <= int64_t{px} + 1; ++cx) {
        const int index = (cx < INT_MIN || cx > INT_MAX || cy > INT_MAX)
                              ? -1 : GetSettingIndex(static_cast<int>(cx), static_cast<int>(cy), layer);
        if (index <= 0) {
          allTiles = false;
          break;
        }
        if (FlagsAt(index) & 0x80) counter = true;
      }
    }
    if (allTiles && counter) return true;
  }
  return false;
}

int GameMap::GetTerrainTag(int px, int py) const {
  if (mapId < 0 || py == INT_MAX || px == INT_MAX) return 0;
  for (int layer = 2; layer >= 0; --layer) {
    // The larger tag of the two columns on row py + 1 is taken, and the topmost layer with a
    // nonzero tag wins.
    const int tag = std::max(TagAt(GetSettingIndex(px, py + 1, layer)), TagAt(GetSettingIndex(px + 1, py + 1, layer)));
    if (tag != 0) return tag;
  }
  return 0;
}

// --- Shake and view -----------------------------------------------------------------------------
namespace {

int PowerOfTwo(int exponent) {
  // Level 3 gives 8; 31 and above saturate and negatives give 0.
  if (exponent >= 31) return INT_MAX;
  if (exponent < 0) return 0;
  return 1 << exponent;
}

void StepWave(MapShakeWave& w) {
  // An idle wave, with no frames left and at rest, is not stepped.
  if (w.framesLeft <= 0 && w.wave == 0) return;
  int64_t product = int64_t{w.strength} * w.speed;  // both below 2^31
  product = product > INT64_MAX / 64 ? INT64_MAX / 64 : product < INT64_MIN / 64 ? INT64_MIN / 64 : product;
  // Strength 8, speed 4 and divisor 1 give a step of 8 * 4 * 64 / 10 = 204 per frame in the
  // current direction.
  const int64_t step = product * w.direction * 64 / std::max(1, gScreenFacts.frameDivisor) / 10;
  const int64_t next = int64_t{w.wave} + step;
  // Signs compared, not multiplied: the product overflows for strong shakes.
  const bool keepsSign = (w.wave > 0 && next > 0) || (w.wave < 0 && next < 0);
  // Once the frames are used up the wave finishes its current swing and is set to 0 as soon as it
  // would cross or reach zero.
  w.wave = (w.framesLeft > 1 || keepsSign) ? SaturateInt(next) : 0;
  // A wave held at the end of the int range turns as well: its limit may lie beyond that range.
  const int64_t limit = int64_t{w.strength} * 128;
  // The wave turns after passing strength * 128: with strength 8 it climbs 204, 408 and so on up
  // to 1224, past 1024, then falls.
  if (w.wave > limit || w.wave == INT_MAX) w.direction = -1;
  else if (w.wave < -limit || w.wave == INT_MIN) w.direction = 1;
  // A count above 99999 is never decremented, so such a shake runs until stopped.
  if (w.framesLeft >= 1 && w.framesLeft <= 99999) --w.framesLeft;
}

}  // namespace

void StartMapShake(int level, int speed, int axis, int frames) {
  // Axis 0 drives the vertical wave; any other value drives the horizontal one. The wave itself is
  // not reset, so a new shake continues from the current offset.
  MapShakeWave& w = axis == 0 ? gGameMap.shakeWaveY : gGameMap.shakeWaveX;
  w.strength = PowerOfTwo(level);
  w.speed = PowerOfTwo(speed);
  w.framesLeft = SaturateInt(int64_t{frames} + 1);
  w.direction = 1;
}

void StopMapShake() {
  // Only the frame counts are cleared; each wave swings back to 0 on its own through StepWave.
  gGameMap.shakeWaveX.framesLeft = 0;
  gGameMap.shakeWaveY.framesLeft = 0;
}

void GameMap::UpdateShake() {
  StepWave(shakeWaveX);
  StepWave(shakeWaveY);
  // A wave of 1224 with 16-pixel tiles gives 1224 * 16 / 2048 = 9 pixels.
  mapShakeX = static_cast<int>(int64_t{gScreenFacts.tileSize} * shakeWaveX.wave / 2048);
  mapShakeY = static_cast<int>(int64_t{gScreenFacts.tileSize} * shakeWaveY.wave / 2048);
}

namespace {

int Shown(int target, int start, int64_t remaining, int duration) {
  // Linear from start to target as remaining falls: target 200, start 100, 5 of 10 frames left
  // gives 150.
  return SaturateInt(int64_t{target} - remaining * (int64_t{target} - start) / std::max(1, duration));
}

}  // namespace

void GameMap::StartViewTween(int tx, int ty, int zoom, int frames) {
  const int k = viewRemaining;
  // The new tween starts from what is shown now, so interrupting one does not jump.
  viewStartZoom = Shown(viewTargetZoom, viewStartZoom, k, viewDuration);
  // At zoom 100 the start position is set to the new target, so only the zoom animates.
  if (viewStartZoom == 100) {
    viewStartX = tx;
    viewStartY = ty;
  } else {
    viewStartX = Shown(viewTargetX, viewStartX, k, viewDuration);
    viewStartY = Shown(viewTargetY, viewStartY, k, viewDuration);
  }
  viewTargetX = tx;
  viewTargetY = ty;
  viewTargetZoom = zoom;
  viewRemaining = viewDuration = frames;
}

Game_Event* GameMap::FindEvent(int eventId) {
  // Records are kept in ascending id.
  auto it = std::lower_bound(events.begin(), events.end(), eventId,
                             [](const Game_Event& e, int value) { return e.id < value; });
  return it != events.end() && it->id == eventId ? &*it : nullptr;
}

void GameMap::Update() {
  // The per-frame command count is reset before any event runs.
  gCommandsThisFrame = 0;
  if (gEventsNeedRefresh) RefreshEvents();
  if (scrollRemainX > 0) {
    const int n = std::min(scrollStepX, scrollRemainX);
    if (scrollDirX == 4) ScrollLeft(n);
    else ScrollRight(n);
    // The full step is taken off even when the last step was shorter, so the count ends at 0.
    scrollRemainX = std::max(0, scrollRemainX - scrollStepX);
  }
  if (scrollRemainY > 0) {
    const int n = std::min(scrollStepY, scrollRemainY);
    if (scrollDirY == 2) ScrollDown(n);
    else ScrollUp(n);
    scrollRemainY = std::max(0, scrollRemainY - scrollStepY);
  }
  UpdateShake();
  if (viewRemaining <= 0) {
    viewX = viewTargetX;
    viewY = viewTargetY;
    viewZoom = viewTargetZoom;
  } else {
    viewRemaining -= 1;
    // On the last frame the zoom's start is set to its target.
    if (viewRemaining == 0) viewStartZoom = viewTargetZoom;
    // A save may restore a duration of 0.
    viewX = Shown(viewTargetX, viewStartX, viewRemaining, viewDuration);
    viewY = Shown(viewTargetY, viewStartY, viewRemaining, viewDuration);
    viewZoom = Shown(viewTargetZoom, viewStartZoom, viewRemaining, viewDuration);
  }
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].Update();
    // A load request ends the frame at once: later events are not updated and the frame counter
    // does not advance.
    if (gLoadRequested) return;
  }
  // The counter wraps at 2400000.
  frameCounter = (frameCounter + 1) % 2400000;
}

void ReloadGameData() {
  // Setup resets the origin to 0, so the current scroll is kept here and restored at the end.
  const int keepX = gGameMap.displayX;
  const int keepY = gGameMap.displayY;
  // Nothing may run on the lists about to be replaced; the map's set-up builds the slots again.
  gCommonEventSlots.clear();
  // The main interpreter is set up both before the lists are replaced and again once everything is
  // loaded and linked.
  gMainInterpreter.SetupMain(1);
  gCommonEvents = CommonEventList();
  gCommonEventIdsByName.clear();
  LoadCommonEvents("BasicData/CommonEvent.dat");
  RebuildCommonEventNameIndex();
  gSystemState.panoramaImage = -1;
  LoadDatabases(true);
  BuildDatabaseIndexes();
  PrecompileCommonEvents();
  LoadTileSets(gTileSets);
  gSoundManager.Reset();
  gMainInterpreter.SetupMain(1);
  LinkAllDatabases();
  gGameMap.Setup(gGameMap.mapId);
  // On a failed map load the sound is not restarted and the scroll is not restored.
  if (gScene.state == -1) return;
  gGameMap.PlayMapSound();
  gGameMap.displayX = keepX;
  gGameMap.displayY = keepY;
}

void ConnectMapToPictures() {
  // The callback reads the live globals each time it is called; the origins are divided by 4 to
  // give pixels.
  SetPictureMapSource([](PictureMapFacts* facts) {
    facts->scrollX = gGameMap.displayX / 4;
    facts->scrollY = gGameMap.displayY / 4;
    facts->loopX = gGameMap.loopX != 0;
    facts->loopY = gGameMap.loopY != 0;
    facts->widthTiles = gGameMap.GetWidth();
    facts->heightTiles = gGameMap.GetHeight();
    facts->mapId = gGameMap.mapId;
  });
}
