// The save blocks of characters, the map and the player. Every reader accepts the older save
// versions: a field added in version v is read only from saves of version v and later.
#include <algorithm>

#include "data/save_stream.h"
#include "data/tile_set.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "services/error_report.h"
#include "services/startup_facts.h"
#include "dict/message_dictionary.h"
#include "state/system_state.h"

void Game_Character::Write(SaveStream& s) const {
  s.WriteInt32(id);
  s.WriteInt32(x);
  s.WriteInt32(y);
  s.WriteInt32(height);
  s.WriteByte(erased);
  s.WriteInt32(tileGraphic);
  s.WriteShortText(graphicName);
  s.WriteInt16(opacity);
  s.WriteInt16(blendMode);
  s.WriteInt16(direction);
  s.WriteInt16(pattern);
  s.WriteByte(forcedRoute);
  s.WriteByte(passThrough);
  moveRoute.Write(s);
  suspendedRoute.Write(s);
  s.WriteInt16(moveType);
  s.WriteInt16(moveSpeed);
  s.WriteInt16(moveFrequency);
  s.WriteInt16(animSpeed);
  s.WriteInt16(static_cast<int16_t>(routeIndex));
  s.WriteInt16(static_cast<int16_t>(suspendedRouteIndex));
  s.WriteByte(directionFix);
  s.WriteByte(alwaysOnTop);
  s.WriteByte(locked);
  s.WriteInt32(static_cast<int32_t>(reservedInts.size()));
  for (int v : reservedInts) s.WriteInt32(v);
  // The stream's version picks the layout, so older saves can be written as well as read.
  const int version = s.version;
  if (version >= 112) {
    s.WriteByte(walkAnime);
    s.WriteByte(stepAnime);
  }
  if (version >= 115)
    for (int v : {blinkColor, blinkPeriod, blinkPhase, blinkMode}) s.WriteInt32(v);
  if (version >= 120) s.WriteInt32(stepSize);
  if (version >= 133)
    for (int v : {zoomTarget, zoomDuration, zoomRemaining}) s.WriteInt32(v);
  if (version >= 138) {
    s.WriteInt16(static_cast<int16_t>(extraGraphics.size()));
    for (const std::string& name : extraGraphics) s.WriteShortText(name);
    s.WriteInt32(fixedPattern);
    s.WriteByte(masked);
    s.WriteInt32(pixelOffsetX);
    s.WriteInt32(pixelOffsetY);
  }
  if (version >= 139) s.WriteInt32(animateAlways);
}

bool Game_Character::Read(SaveStream& s) {
  const int version = s.version;
  auto i32 = [&](int& v) {
    int32_t t = 0;
    if (!s.ReadInt32(t)) return false;
    v = t;
    return true;
  };
  auto u16 = [&](int16_t& v) { return s.ReadInt16(v); };
  // Indexes are stored as 16 unsigned bits: a route may hold up to 65535 commands.
  auto index16 = [&](int& v) {
    int16_t t = 0;
    if (!s.ReadInt16(t)) return false;
    v = static_cast<uint16_t>(t);
    return true;
  };
  if (!i32(id) || !i32(x) || !i32(y)) return false;
  realX = static_cast<int>(2 * int64_t{x} * gScreenFacts.tileSize);
  realY = static_cast<int>(2 * int64_t{y} * gScreenFacts.tileSize);
  std::string name;
  if (!i32(height) || !s.ReadByte(erased) || !i32(tileGraphic) || !s.ReadShortText(name)) return false;
  SetGraphic(name);
  if (!u16(opacity) || !u16(blendMode) || !u16(direction) || !u16(pattern) || !s.ReadByte(forcedRoute) ||
      !s.ReadByte(passThrough) || !ReadMoveRoute(moveRoute, s) || !ReadMoveRoute(suspendedRoute, s) ||
      !u16(moveType) || !u16(moveSpeed) || !u16(moveFrequency) || !u16(animSpeed) || !index16(routeIndex) ||
      !index16(suspendedRouteIndex) || !s.ReadByte(directionFix) || !s.ReadByte(alwaysOnTop) || !s.ReadByte(locked))
    return false;
  int32_t count = 0;
  if (!s.ReadInt32(count) || !s.CheckCount(count, 4)) return false;
  reservedInts.assign(static_cast<size_t>(count), 0);
  for (int& v : reservedInts)
    if (!i32(v)) return false;
  if (version >= 112 && (!s.ReadByte(walkAnime) || !s.ReadByte(stepAnime))) return false;
  if (version >= 115 && (!i32(blinkColor) || !i32(blinkPeriod) || !i32(blinkPhase) || !i32(blinkMode))) return false;
  if (version >= 120 && !i32(stepSize)) return false;
  if (version >= 133 && (!i32(zoomTarget) || !i32(zoomDuration) || !i32(zoomRemaining))) return false;
  if (version >= 138) {
    int16_t extra = 0;
    if (!s.ReadInt16(extra)) return false;
    const int extraCount = static_cast<uint16_t>(extra);
    // Names of any length are read whole; a count past the five sheets lands on the last one.
    for (int i = 0; i < extraCount; ++i) {
      std::string extraName;
      if (!s.ReadShortText(extraName)) return false;
      SetExtraGraphic(i + 1, extraName);
    }
    if (!i32(fixedPattern) || !s.ReadByte(masked) || !i32(pixelOffsetX) || !i32(pixelOffsetY)) return false;
    realX = static_cast<int>(realX + 4 * int64_t{pixelOffsetX});
    realY = static_cast<int>(realY + 4 * int64_t{pixelOffsetY});
  }
  if (version >= 139 && !i32(animateAlways)) return false;
  return true;
}

void GameMap::WriteState(SaveStream& s) const {
  s.WriteInt32(mapId);
  s.WriteInt32(displayX);
  s.WriteInt32(displayY);
  const int version = s.version;
  const int32_t w = mapData.header.width;
  const int32_t h = mapData.header.height;
  if (version < 105) {
    // Saves before tiles were kept leave them all to the map file.
  } else if (gSystemState.mapStateOption == 1) {
    s.WriteInt32(w);
    s.WriteInt32(h);
    s.WriteInt32(-1);
  } else {
    s.WriteInt32(w);
    s.WriteInt32(h);
    const int64_t cells = std::max<int64_t>(0, int64_t{w} * h);
    for (const std::vector<int32_t>& layer : mapData.tiles)
      for (int64_t i = 0; i < cells; ++i)
        s.WriteInt32(i < static_cast<int64_t>(layer.size()) ? layer[static_cast<size_t>(i)] : kEmptyTileId);
  }
  const size_t names = version < 115 ? 8 : version < 138 ? 16 : 32;
  for (size_t i = 0; i < names; ++i) s.WriteText(i < tileImageNames.size() ? tileImageNames[i] : std::string());
  s.WriteInt32(static_cast<int32_t>(tileFlags.size()));
  for (int32_t f : tileFlags) version <= 99 ? s.WriteByte(static_cast<uint8_t>(f)) : s.WriteInt32(f);
  s.WriteInt32(static_cast<int32_t>(events.size()));
  for (const Game_Event& event : events) event.Write(s);
  if (version >= 114)
    for (int v : {viewTargetX, viewStartX, viewTargetY, viewStartY, viewTargetZoom, viewStartZoom, viewDuration,
                  viewRemaining, viewX, viewY, viewZoom})
      s.WriteInt32(v);
  s.WriteInt32(static_cast<int32_t>(savedInts.size()));
  for (int v : savedInts) s.WriteInt32(v);
}

namespace {

// The next int32 without taking it; 0 when fewer than four bytes are left.
int32_t PeekInt32(const SaveStream& s) {
  if (s.Remaining() < 4) return 0;
  const uint8_t* p = s.Buffer().data() + s.Position();
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

}  // namespace

bool GameMap::ReadState(SaveStream& s, bool apply, bool* noSavedTiles) {
  const int version = s.version;
  auto i32 = [&](int& v) {
    int32_t t = 0;
    if (!s.ReadInt32(t)) return false;
    v = t;
    return true;
  };
  bool tilesInMapFile = false;
  if (noSavedTiles) *noSavedTiles = false;
  int id = -1;
  if (!i32(id)) return false;
  mapId = id;
  if (apply) Setup(id);
  if (!i32(displayX) || !i32(displayY)) return false;
  if (version >= 105) {
    int32_t w = 0, h = 0;
    if (!s.ReadInt32(w) || !s.ReadInt32(h)) return false;
    if (w < 0 || h < 0) {
      s.overrun = true;
      return false;
    }
    const int64_t cells = int64_t{w} * h;
    // A lone -1 stands for tiles left in the map file; the next item is never -1 otherwise (a
    // map of no cells is followed by a text length, which counts its terminating 0).
    if (PeekInt32(s) == -1) {
      int32_t skipped = 0;
      s.ReadInt32(skipped);
      if (cells > kMaxCellsWithoutTileData) {
        s.overrun = true;
        return false;
      }
      tilesInMapFile = true;
    } else if (!s.CheckCount(cells, 12)) {  // three layers of int32 per cell
      return false;
    }
    mapData.header.width = w;
    mapData.header.height = h;
    for (std::vector<int32_t>& layer : mapData.tiles) layer.assign(static_cast<size_t>(cells), kEmptyTileId);
    if (noSavedTiles) *noSavedTiles = tilesInMapFile;
    if (!tilesInMapFile)
      for (std::vector<int32_t>& layer : mapData.tiles)
        for (int32_t& cell : layer)
          if (!s.ReadInt32(cell)) return false;
  }
  tileImageNames.resize(32);
  if (!s.ReadText(tileImageNames[0])) return false;
  const int autotiles = version < 115 ? 7 : version < 138 ? 15 : 31;
  for (int i = 1; i <= autotiles; ++i)
    if (!s.ReadText(tileImageNames[static_cast<size_t>(i)])) return false;
  int32_t n = 0;
  if (!s.ReadInt32(n) || !s.CheckCount(n, version <= 99 ? 1 : 4)) return false;
  tileFlags.assign(static_cast<size_t>(n), 0);
  for (int32_t& f : tileFlags) {
    if (version <= 99) {
      uint8_t b = 0;
      if (!s.ReadByte(b)) return false;
      f = b;
    } else if (!s.ReadInt32(f)) {
      return false;
    }
  }
  if (version < 138 && tileFlags.size() > 16) tileFlags.resize(16);
  // The smallest character block is well over 64 bytes; the bound keeps a forged count from sizing.
  if (!s.ReadInt32(n) || !s.CheckCount(n, 64)) return false;
  if (events.size() < static_cast<size_t>(n)) {
    const bool fewer = apply;
    events.resize(static_cast<size_t>(n));
    if (fewer)
      ShowErrorOverlay(true,
                       LookupMessage("【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                       LookupMessage("安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                       LookupMessage("このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
  }
  for (int32_t i = 0; i < n; ++i)
    if (!events[static_cast<size_t>(i)].Read(s)) return false;
  if (version >= 114) {
    for (int* v : {&viewTargetX, &viewStartX, &viewTargetY, &viewStartY, &viewTargetZoom, &viewStartZoom,
                   &viewDuration, &viewRemaining, &viewX, &viewY, &viewZoom})
      if (!i32(*v)) return false;
  }
  if (!s.ReadInt32(n) || !s.CheckCount(n, 4)) return false;
  if (savedInts.size() < static_cast<size_t>(n)) savedInts.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    if (!i32(savedInts[static_cast<size_t>(i)])) return false;
  if (version < 115) {
    const TileSet* found = gTileSets.Find(mapData.header.tileSetNumber);
    tileSet = found ? *found : TileSet();
    tileFlags.assign(tileSet.flags.begin(), tileSet.flags.end());
  }
  return true;
}

void Game_Player::WriteState(SaveStream& s) const {
  Game_Character::Write(s);
  s.WriteInt32(5);
  for (size_t i = 0; i < 5; ++i) (i < followers.size() ? followers[i] : Game_Character()).Write(s);
  s.WriteByte(followersMoveTogether);
  s.WriteByte(stepRecorded);
  s.WriteInt32(static_cast<int32_t>(stepHistory.size()));
  for (int v : stepHistory) s.WriteInt32(v);
  if (s.version < 138) return;
  s.WriteInt32(static_cast<int32_t>(followerTrackX.size()));
  for (size_t i = 0; i < followerTrackX.size(); ++i) {
    s.WriteInt32(followerTrackX[i]);
    s.WriteInt32(i < followerTrackY.size() ? followerTrackY[i] : 0);
  }
}

bool Game_Player::ReadState(SaveStream& s) {
  if (!Game_Character::Read(s)) return false;
  int32_t n = 0;
  // The player carries five followers at most: a larger count is damage.
  if (!s.ReadInt32(n)) return false;
  if (n < 0 || n > 5) {
    s.overrun = true;
    return false;
  }
  followers.resize(static_cast<size_t>(n));
  for (Game_Character& follower : followers)
    if (!follower.Read(s)) return false;
  if (!s.ReadByte(followersMoveTogether) || !s.ReadByte(stepRecorded)) return false;
  if (!s.ReadInt32(n) || !s.CheckCount(n, 4)) return false;
  stepHistory.assign(static_cast<size_t>(n), 0);
  for (int& v : stepHistory) {
    int32_t t = 0;
    if (!s.ReadInt32(t)) return false;
    v = t;
  }
  if (s.version >= 138) {
    if (!s.ReadInt32(n) || !s.CheckCount(n, 8)) return false;
    followerTrackX.assign(static_cast<size_t>(n), 0);
    followerTrackY.assign(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) {
      int32_t tx = 0, ty = 0;
      if (!s.ReadInt32(tx) || !s.ReadInt32(ty)) return false;
      followerTrackX[static_cast<size_t>(i)] = tx;
      followerTrackY[static_cast<size_t>(i)] = ty;
    }
  }
  return true;
}
