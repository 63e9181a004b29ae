// The save blocks of characters, the map and the player, each described once for writing and
// reading (Sync). Every reader accepts the older save versions: a field added in version v is
// read only from saves of version v and later, and the stream's version picks the layout written,
// so older saves can be written as well as read.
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
  SaveFields fields = SaveFields::Writing(s, s.version);
  // Writing only reads the fields.
  const_cast<Game_Character&>(*this).Sync(fields);
}

bool Game_Character::Read(SaveStream& s) {
  SaveFields fields = SaveFields::Reading(s);
  Sync(fields);
  return fields.Ok();
}

void Game_Character::Sync(SaveFields& f) {
  f.Int32s({&id, &x, &y});
  if (f.Reading() && f.Ok()) {
    realX = static_cast<int>(2 * int64_t{x} * gScreenFacts.tileSize);
    realY = static_cast<int>(2 * int64_t{y} * gScreenFacts.tileSize);
  }
  f.Int32(height);
  f.Byte(erased);
  f.Int32(tileGraphic);
  if (f.Reading()) {
    // The sheet is loaded for the name read.
    std::string name;
    f.ShortText(name);
    if (f.Ok()) SetGraphic(name);
  } else {
    f.ShortText(graphicName);
  }
  for (int16_t* v : {&opacity, &blendMode, &direction, &pattern}) f.Int16(*v);
  f.Byte(forcedRoute);
  f.Byte(passThrough);
  for (MoveRoute* route : {&moveRoute, &suspendedRoute})
    f.Item([route](SaveStream& s) { route->Write(s); }, [route](SaveStream& s) { return ReadMoveRoute(*route, s); });
  for (int16_t* v : {&moveType, &moveSpeed, &moveFrequency, &animSpeed}) f.Int16(*v);
  // Indexes are stored as 16 unsigned bits: a route may hold up to 65535 commands.
  f.UInt16(routeIndex);
  f.UInt16(suspendedRouteIndex);
  for (uint8_t* v : {&directionFix, &alwaysOnTop, &locked}) f.Byte(*v);
  f.FreshList(reservedInts, 4, [&](int& v) { f.Int32(v); });
  if (f.Since(112)) {
    f.Byte(walkAnime);
    f.Byte(stepAnime);
  }
  if (f.Since(115)) f.Int32s({&blinkColor, &blinkPeriod, &blinkPhase, &blinkMode});
  if (f.Since(120)) f.Int32(stepSize);
  if (f.Since(133)) f.Int32s({&zoomTarget, &zoomDuration, &zoomRemaining});
  if (f.Since(138)) {
    int16_t extra = static_cast<int16_t>(extraGraphics.size());
    f.Int16(extra);
    if (f.Reading()) {
      // Names of any length are read whole; a count past the five sheets lands on the last one.
      const int extraCount = static_cast<uint16_t>(extra);
      for (int i = 0; i < extraCount && f.Ok(); ++i) {
        std::string extraName;
        f.ShortText(extraName);
        if (f.Ok()) SetExtraGraphic(i + 1, extraName);
      }
    } else {
      for (std::string& name : extraGraphics) f.ShortText(name);
    }
    f.Int32(fixedPattern);
    f.Byte(masked);
    f.Int32s({&pixelOffsetX, &pixelOffsetY});
    if (f.Reading() && f.Ok()) {
      realX = static_cast<int>(realX + 4 * int64_t{pixelOffsetX});
      realY = static_cast<int>(realY + 4 * int64_t{pixelOffsetY});
    }
  }
  if (f.Since(139)) f.Int32(animateAlways);
}

namespace {

// The next int32 without taking it; 0 when fewer than four bytes are left.
int32_t PeekInt32(const SaveStream& s) {
  if (s.Remaining() < 4) return 0;
  const uint8_t* p = s.Buffer().data() + s.Position();
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

}  // namespace

void GameMap::WriteState(SaveStream& s) const {
  SaveFields fields = SaveFields::Writing(s, s.version);
  // Writing only reads the fields.
  const_cast<GameMap&>(*this).SyncState(fields, false, nullptr);
}

bool GameMap::ReadState(SaveStream& s, bool apply, bool* noSavedTiles) {
  SaveFields fields = SaveFields::Reading(s);
  SyncState(fields, apply, noSavedTiles);
  return fields.Ok();
}

void GameMap::WriteTiles(SaveStream& s) const {
  const int32_t w = mapData.header.width;
  const int32_t h = mapData.header.height;
  s.WriteInt32(w);
  s.WriteInt32(h);
  if (savedTilesInMapFile.value_or(gSystemState.mapStateOption == 1)) {
    s.WriteInt32(-1);
    return;
  }
  const int64_t cells = std::max<int64_t>(0, int64_t{w} * h);
  for (const std::vector<int32_t>& layer : mapData.tiles)
    for (int64_t i = 0; i < cells; ++i)
      s.WriteInt32(i < static_cast<int64_t>(layer.size()) ? layer[static_cast<size_t>(i)] : kEmptyTileId);
}

bool GameMap::ReadTiles(SaveStream& s, bool apply, bool* noSavedTiles) {
  int32_t w = 0, h = 0;
  if (!s.ReadInt32(w) || !s.ReadInt32(h)) return false;
  if (w < 0 || h < 0) {
    s.overrun = true;
    return false;
  }
  const int64_t cells = int64_t{w} * h;
  bool tilesInMapFile = false;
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
  if (apply) {
    savedTilesInMapFile.reset();
  } else {
    savedTilesInMapFile = tilesInMapFile;
  }
  if (!tilesInMapFile)
    for (std::vector<int32_t>& layer : mapData.tiles)
      for (int32_t& cell : layer)
        if (!s.ReadInt32(cell)) return false;
  return true;
}

void GameMap::SyncState(SaveFields& f, bool apply, bool* noSavedTiles) {
  if (f.Reading() && noSavedTiles) *noSavedTiles = false;
  int32_t id = mapId;
  f.Int32(id);
  if (f.Reading()) {
    if (!f.Ok()) return;
    mapId = id;
    if (apply) Setup(id);
  }
  f.Int32s({&displayX, &displayY});
  // Saves before tiles were kept leave them all to the map file; the running game's option may
  // leave them there too (a lone -1 in place of the cells).
  if (f.Since(105))
    f.Item([this](SaveStream& s) { WriteTiles(s); },
           [this, apply, noSavedTiles](SaveStream& s) { return ReadTiles(s, apply, noSavedTiles); });
  if (f.Stopped()) return;
  const size_t names = f.Since(138) ? 32 : f.Since(115) ? 16 : 8;
  if (f.Reading()) tileImageNames.resize(32);
  for (size_t i = 0; i < names; ++i) {
    if (i < tileImageNames.size()) {
      f.Text(tileImageNames[i]);
    } else {
      std::string none;
      f.Text(none);
    }
  }
  // Flags are bytes before version 100.
  const bool byteFlags = !f.Since(100);
  f.FreshList(tileFlags, byteFlags ? 1 : 4, [&](int32_t& flag) {
    if (!byteFlags) return f.Int32(flag);
    uint8_t b = static_cast<uint8_t>(flag);
    f.Byte(b);
    if (f.Reading() && f.Ok()) flag = b;
  });
  if (f.Stopped()) return;
  if (f.Reading() && !f.Since(138) && tileFlags.size() > 16) tileFlags.resize(16);
  // The smallest character block is well over 64 bytes; the bound keeps a forged count from sizing.
  int32_t n = static_cast<int32_t>(events.size());
  if (!f.Count(n, 64)) return;
  if (f.Reading() && events.size() < static_cast<size_t>(n)) {
    events.resize(static_cast<size_t>(n));
    if (apply)
      ShowErrorOverlay(true,
                       LookupMessage("【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                       LookupMessage("安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                       LookupMessage("このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
  }
  for (int32_t i = 0; i < n && !f.Stopped(); ++i) events[static_cast<size_t>(i)].Sync(f);
  if (f.Since(114))
    f.Int32s({&viewTargetX, &viewStartX, &viewTargetY, &viewStartY, &viewTargetZoom, &viewStartZoom, &viewDuration,
              &viewRemaining, &viewX, &viewY, &viewZoom});
  f.List(savedInts, 4, [&](int& v) { f.Int32(v); });
  // Saves before the flags were kept take them from the map's tile set.
  if (f.Reading() && f.Ok() && !f.Since(115)) {
    const TileSet* found = gTileSets.Find(mapData.header.tileSetNumber);
    tileSet = found ? *found : TileSet();
    tileFlags.assign(tileSet.flags.begin(), tileSet.flags.end());
  }
}

void Game_Player::WriteState(SaveStream& s) const {
  SaveFields fields = SaveFields::Writing(s, s.version);
  // Writing only reads the fields.
  const_cast<Game_Player&>(*this).SyncState(fields);
}

bool Game_Player::ReadState(SaveStream& s) {
  SaveFields fields = SaveFields::Reading(s);
  SyncState(fields);
  return fields.Ok();
}

void Game_Player::SyncState(SaveFields& f) {
  Game_Character::Sync(f);
  // Five followers are always written, blank ones for places not taken; a reader takes the count
  // saved, five at most: a larger count is damage.
  int32_t count = kSavedFollowers;
  f.Int32(count);
  if (f.Reading()) {
    if (!f.Ok()) return;
    if (count < 0 || count > kSavedFollowers) {
      f.Refuse();
      return;
    }
    followers.resize(static_cast<size_t>(count));
    for (Game_Character& follower : followers) follower.Sync(f);
  } else {
    for (size_t i = 0; i < static_cast<size_t>(kSavedFollowers); ++i) {
      if (i < followers.size()) {
        followers[i].Sync(f);
      } else {
        Game_Character blank;
        blank.Sync(f);
      }
    }
  }
  f.Byte(followersMoveTogether);
  f.Byte(stepRecorded);
  f.FreshList(stepHistory, 4, [&](int& v) { f.Int32(v); });
  if (!f.Since(138)) return;
  // The tracks are saved in (x, y) pairs; a missing y is written as 0.
  int32_t n = static_cast<int32_t>(followerTrackX.size());
  if (!f.Count(n, 8)) return;
  if (f.Reading()) {
    followerTrackX.assign(static_cast<size_t>(n), 0);
    followerTrackY.assign(static_cast<size_t>(n), 0);
  }
  for (size_t i = 0; i < static_cast<size_t>(n) && (!f.Reading() || f.Ok()); ++i) {
    int32_t tx = followerTrackX[i];
    int32_t ty = i < followerTrackY.size() ? followerTrackY[i] : 0;
    f.Int32(tx);
    f.Int32(ty);
    if (f.Reading() && f.Ok()) {
      followerTrackX[i] = tx;
      followerTrackY[i] = ty;
    }
  }
}
