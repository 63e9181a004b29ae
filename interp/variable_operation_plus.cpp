// The variable operation plus (124): one fact of a character, a map position, the system or a
// picture, combined with a variable through the assignment operators of the variable operation.
#include "interp/variable_operation_plus.h"
#include "interp/variable_store.h"

#include <algorithm>
#include <cstdint>

#include "data/basic_data.h"
#include "data/database.h"
#include "data/tile_set.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/variable_assign.h"
#include "map/character_sprite.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "map/tile_map_renderer.h"
#include "platform/dx_sound.h"
#include "platform/system_services.h"
#include "present/picture/picture_range.h"
#include "present/sound/midi_adapter.h"
#include "present/sound/sound_manager.h"
#include "services/error_report.h"
#include "services/input_state.h"
#include "services/safe_arithmetic.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "state/system_state.h"

bool gPositionWarningShown = false;

namespace {

enum : int32_t { kPreciseCoordinates = 0x20 };
enum FactKind : int { kCharacterFact = 1, kPositionFact = 2, kSystemFact = 3, kPictureFact = 4 };
constexpr int32_t kNormalVariableBase = 2000000;
// The highest assignment operator that stores.
constexpr int kLastStoringOperator = 8;


// The current map's width and height in tiles; 0 while no map is set up, so that every fact
// taken modulo the map's size can tell "no map" apart instead of dividing by zero.
int MapWidth() { return gGameMap.mapId < 0 ? 0 : std::max(0, gGameMap.GetWidth()); }
int MapHeight() { return gGameMap.mapId < 0 ? 0 : std::max(0, gGameMap.GetHeight()); }

// The tile coordinate of a precise one: (p / 2 truncated + n) mod n, the remainder keeping the
// dividend's sign; -1 without a map.
int32_t TileCoordinate(int p, int n) {
  if (n <= 0) return -1;
  return static_cast<int32_t>((int64_t{p / 2} + n) % n);
}

// A precise coordinate brought into one lap: (p + 2n) mod 2n in 64 bits; -1 without a map.
int32_t PreciseCoordinate(int p, int n) {
  if (n <= 0) return -1;
  const int64_t span = 2 * int64_t{n};
  return static_cast<int32_t>((int64_t{p} + span) % span);
}

// --- Character facts ----------------------------------------------------------------------------

bool OnScreen(const Game_Character& c) {
  const int64_t t = gScreenFacts.tileSize;
  const int64_t spanX = int64_t{MapWidth()} * t;
  const int64_t spanY = int64_t{MapHeight()} * t;
  if (spanX <= 0 || spanY <= 0) return false;
  const int64_t sx = c.ScreenX(true) % spanX;
  const int64_t sy = c.ScreenY(true) % spanY;
  const int64_t scale = std::max(1, gScreenFacts.drawScale);
  return -t < sx && sx < gScreenFacts.width / scale + t && -t < sy && sy < gScreenFacts.height / scale + 2 * t;
}

// The cell the character's sheet shows now.
int32_t ShownCell(const Game_Character& c) {
  switch (c.sheetKind) {
    case 0: return c.pattern;
    case 1: return c.IsBusy() ? c.pattern + 1 : 0;
    case 2: return c.IsBusy() ? c.pattern + gBasicData.Setting(7) : c.pattern;
    default: return 0;
  }
}

bool IsMoving(Game_Character& c) {
  if (c.isPlayer)
    return c.IsBusy() || c.slideMovedPrevX != 0 || c.slideMovedOlderX != 0 || c.slideMovedPrevY != 0 ||
           c.slideMovedOlderY != 0;
  return c.UpdateMovingFlag() || c.slideMovedPrevX != 0 || c.slideMovedPrevY != 0;
}

// The facts only map events have; the player and the followers give 0.
int32_t EventFact(const Game_Event& e, int fact) {
  switch (fact) {
    case 12: return e.pageIndex + 1;
    case 13: return e.pageIndex < 0 && gBasicData.DataVersion() >= 230 ? -1 : e.triggerType;
    case 14: return e.GetTriggerByte(false);
    case 15: return e.GetTriggerByte(true);
    default: return 0;
  }
}

int32_t CharacterFact(Game_Character* c, int32_t fact) {
  if (!c) return -1;
  const bool mapEvent = !c->isPlayer && !c->isFollower;
  switch (fact) {
    case 0: return TileCoordinate(c->x, MapWidth());
    case 1: return TileCoordinate(c->y, MapHeight());
    case 2: return PreciseCoordinate(c->x, MapWidth());
    case 3: return PreciseCoordinate(c->y, MapHeight());
    case 4: return c->height;
    case 5: return c->direction;
    case 6: return c->ScreenX(gGameMap.loopX != 0);
    case 7: return c->ScreenY(gGameMap.loopY != 0);
    case 8: return c->chipSettings.empty() ? -1 : c->chipSettings[0];
    case 9: return c->GetTerrainTag();
    case 10: return c->id;
    case 11: return OnScreen(*c) ? 1 : 0;
    case 12:
    case 13:
    case 14:
    case 15: return mapEvent ? EventFact(*static_cast<const Game_Event*>(c), fact) : 0;
    case 16:
    case 17:
      // An event without an active page shows nothing and does not move.
      if (mapEvent && static_cast<const Game_Event*>(c)->pageIndex < 0) return 0;
      return fact == 16 ? ShownCell(*c) : (IsMoving(*c) ? 1 : 0);
    case 18:
    case 19:
    case 20:
      if (!c->sprite) return 0;
      c->sprite->LoadChip();
      return c->sprite->GetChipInfo(fact - 18);
    case 21: return c->sprite ? c->pixelOffsetX : 0;
    case 22: return c->sprite ? c->pixelOffsetY : 0;
    default: return 0;
  }
}

// --- Position facts -----------------------------------------------------------------------------

// Tile flags recoded for scripts: 1 above everything (0x10), 2 with the characters (0x100),
// 4 see-through (0x200), 8 semi-transparent floor (0x40), 16 counter (0x80).
int32_t RecodedFlags(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gGameMap.tileFlags.size()) return -1;
  const int32_t f = gGameMap.tileFlags[static_cast<size_t>(index)];
  return ((f & 0x10) ? 1 : 0) | ((f & 0x100) ? 2 : 0) | ((f & 0x200) ? 4 : 0) | ((f & 0x40) ? 8 : 0) |
         ((f & 0x80) ? 16 : 0);
}

bool IsAutotileIndex(int index) { return index >= 1 && index <= 31; }

// A setting index as scripts number chips (older data numbers them apart).
int32_t ScriptChip(int index) { return ConvertChipIndex(index, -1); }

struct Place {
  int32_t x, y;    // as read
  int px, py;      // precise
  bool precise;
};

bool Outside(const Place& p) {
  const int64_t w2 = 2 * int64_t{MapWidth()};
  const int64_t h2 = 2 * int64_t{MapHeight()};
  return p.px < 0 || p.py < 0 || p.px >= w2 || p.py >= h2;
}

// Whether the tile (or the precise point) stops a walker, without the characters.
bool Blocked(const Place& p) {
  const GameMap& map = gGameMap;
  if (p.precise) return !map.IsPointPassable(p.px, p.py);
  bool passable = map.IsPassable(p.px, p.py, 0, 0);
  if (passable && gBasicData.Setting(9) == 1) passable = map.IsPassable(p.px, SaturateInt(int64_t{p.py} - 1), 0, 0);
  return !passable;
}

int32_t LayerTag(const Place& p, int layer) {
  const GameMap& map = gGameMap;
  if (p.precise) return map.TagAt(map.GetSettingIndex(p.px, p.py, layer));
  const int footY = SaturateInt(int64_t{p.py} + 1);
  return std::max(map.TagAt(map.GetSettingIndex(p.px, footY, layer)),
                  map.TagAt(map.GetSettingIndex(SaturateInt(int64_t{p.px} + 1), footY, layer)));
}

int32_t PositionFact(const Place& p, int fact) {
  const GameMap& map = gGameMap;
  auto index = [&](int layer) { return map.GetSettingIndex(p.px, p.py, layer); };
  switch (fact) {
    case 0:
      if (Outside(p)) return 0;
      if (p.precise && gBasicData.DataVersion() <= 202) {
        for (int layer = 2; layer >= 0; --layer)
          if (const int tag = map.TagAt(index(layer)); tag != 0) return tag;
        return 0;
      }
      return map.GetTerrainTag(p.px, p.py);
    case 1:
      for (const Game_Event& e : map.events) {
        if (e.fadeLength != -1) continue;
        if (p.precise ? (e.x == p.x && e.y == p.y) : (e.x / 2 == p.x && e.y / 2 == p.y)) return e.id;
      }
      return -1;
    case 2: return Blocked(p) ? 1 : 0;
    case 3: return Blocked(p) || !IsTileFreeOfCharacters(p.px, p.py) ? 1 : 0;
    case 4: {
      int top = index(2);
      if (top == 0) top = index(1);
      if (top == 0) top = index(0);
      return ScriptChip(top);
    }
    case 5:
    case 6:
    case 7: return ScriptChip(index(fact - 5));
    case 8:
    case 9:
    case 10: return Outside(p) ? 0 : LayerTag(p, fact - 8);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      int layer = 2;
      while (layer > 0 && !IsAutotileIndex(index(layer))) --layer;
      const int autotile = index(layer);
      if (!gCurrentTileMapRenderer || !IsAutotileIndex(autotile)) return -1;
      const int info = gCurrentTileMapRenderer->GetTileInfo(fact - 11, autotile, p.px, p.py, layer, p.precise);
      return fact == 16 ? ScriptChip(info) : info;
    }
    case 17:
    case 18:
    case 19: return RecodedFlags(index(fact - 17));
    default: return 0;
  }
}

// The test-play report of a position outside the map: once per run, never when the author asked
// position errors to be left alone.
void WarnOutsideOnce(const Place& p) {
  if (!gStartup.testPlay || gPositionWarningShown || gStartup.positionErrorStop) return;
  const int k = p.precise ? 2 : 1;
  const int64_t limitX = int64_t{MapWidth()} * k;
  const int64_t limitY = int64_t{MapHeight()} * k;
  if (p.x >= 0 && p.y >= 0 && p.x < limitX && p.y < limitY) return;
  gPositionWarningShown = true;
  if (gBasicData.DataVersion() < 230) return;
  ShowErrorOverlay(true,
                   LookupMessage("【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                   FormatText(LookupMessage("指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"),
                              {FormatInt(p.x), FormatInt(p.y), std::to_string(limitX), std::to_string(limitY)}),
                   DescribeProcessingPoint());
}

// --- System facts -------------------------------------------------------------------------------

int32_t PlayingMusicId(int32_t id, int databaseType) {
  return id >= 0 && id < gSystemDatabase.GetDataCount(databaseType) ? id : -1;
}

// Play position (length: false) or length (true) of the music or sound on a channel, in ms.
int32_t MusicTime(SoundKind kind, bool length) {
  const MusicChannel& channel = gSoundManager.Music(kind);
  const int32_t id = kind == SoundKind::kBgm ? gSystemState.currentBgmId : gSystemState.currentBgsId;
  if (id < 0) return 0;
  if (channel.midi) {
    if (length) {
      MidiSmfInformation info;
      MidiGetSmfInformation(&info, channel.midiListNumber);
      return info.LengthMs();
    }
    MidiPlayerStatus status;
    MidiGetPlayerStatus(&status);
    return status.PositionMs();
  }
  if (channel.handle == 0) return 0;
  return length ? DxGetSoundLength(channel.handle) : DxGetSoundPosition(channel.handle);
}

int32_t MouseButton(uint8_t held, uint8_t pressed) { return pressed ? 2 : held ? 1 : 0; }

// The smallest id among the map events whose box holds the mouse pointer: the lower half of the
// event's cell, or the whole cell with the half-tile shift. -1 for none (and without a map).
int32_t EventUnderMouse() {
  const int64_t t = gScreenFacts.tileSize;
  const int64_t spanX = int64_t{MapWidth()} * t;
  const int64_t spanY = int64_t{MapHeight()} * t;
  if (spanX <= 0 || spanY <= 0) return -1;
  const int64_t mx = (int64_t{gGameMap.displayX / 4} + gInput.mouseX + spanX) % spanX;
  const int64_t my = (int64_t{gGameMap.displayY / 4} + gInput.mouseY + spanY) % spanY;
  int32_t found = -1;
  for (const Game_Event& e : gGameMap.events) {
    const int64_t dx = mx - e.realX / 4;
    const int64_t dy = my - e.realY / 4;
    const int64_t top = t / 2 - (e.halfTileShift ? t / 2 : 0);
    if (dx >= 0 && dx < t && dy >= top && dy < t && (found < 0 || e.id < found)) found = e.id;
  }
  return found;
}

// The interpreter the main interpreter runs at its deepest call.
const EventInterpreter& DeepestMainInterpreter() {
  const EventInterpreter* e = &gMainInterpreter;
  while (!e->children.empty()) e = &e->children.back();
  return *e;
}

// Settings byte 17 (mod 100) as the language number; bytes the table does not name give 1.
int32_t LanguageNumber() {
  static constexpr int32_t kLanguages[7] = {1, 1, 6, 5, 4, 2, 3};
  const int byte = gBasicData.Setting(17) % 100;
  return byte >= 0 && byte < 7 ? kLanguages[byte] : 1;
}

int32_t SystemFact(const EventInterpreter& self, int32_t fact) {
  switch (fact) {
    case 0: return gTransferRequest.requested ? gTransferRequest.mapId : gGameMap.mapId;
    case 1: return PlayingMusicId(gSystemState.currentBgmId, 1);
    case 2: return PlayingMusicId(gSystemState.currentBgsId, 2);
    case 3: return MusicTime(SoundKind::kBgm, false);
    case 4: return MusicTime(SoundKind::kBgs, false);
    case 5: return MusicTime(SoundKind::kBgm, true);
    case 6: return MusicTime(SoundKind::kBgs, true);
    case 7: return MouseButton(gInput.mouseLeft, gInput.mouseLeftPressed);
    case 8: return MouseButton(gInput.mouseRight, gInput.mouseRightPressed);
    case 9: return MouseButton(gInput.mouseMiddle, gInput.mouseMiddlePressed);
    case 10: return gInput.mouseWheel;
    case 11: return gInput.mouseDx;
    case 12: return gInput.mouseDy;
    case 13: return EventUnderMouse();
    case 14: return self.mapEventId;
    case 15: return MapWidth();
    case 16: return MapHeight();
    case 17: return self.commonEventId;
    case 18:
    case 19: {
      if (gMainInterpreter.IsIdle()) return -1;
      const EventInterpreter& deepest = DeepestMainInterpreter();
      if (fact == 18) return deepest.commonEventId >= 0 ? deepest.commonEventId + 500000 : deepest.mapEventId;
      return deepest.commonEventId >= 0 || deepest.mapEventId >= 0 ? deepest.line : -1;
    }
    case 20: return gInput.mouseX;
    case 21: return gInput.mouseY;
    case 22: return platform::ProcessResidentMiB();
    case 23: return platform::AvailableMemoryMiB();
    case 24: return LanguageNumber();
    case 25: return gGameMap.mapData.header.tileSetNumber;
    case 26: return static_cast<int32_t>(std::min<size_t>(gGameMap.events.size(), INT32_MAX));
    default: return 0;
  }
}

}  // namespace

bool EventInterpreter::CmdVariableOperationPlus() {
  const EventCommand& command = *currentCommand;
  const int32_t flags = command.Arg(2);
  int32_t storeId = command.Arg(1);
  int32_t cur = ReadVariable(storeId);
  if (flags & kIndirectTarget) {
    storeId = cur < kFirstVariableId ? cur + kNormalVariableBase : cur;
    cur = ReadVariable(storeId);
  }

  int32_t v = 0;
  switch ((flags >> 12) & 0xF) {
    case kCharacterFact: v = CharacterFact(FindCharacter(ReadVariable(command.Arg(3))), command.Arg(4)); break;
    case kPositionFact: {
      Place p;
      p.x = ReadVariable(command.Arg(3));
      p.y = ReadVariable(command.Arg(4));
      p.precise = (flags & kPreciseCoordinates) != 0;
      p.px = p.precise ? p.x : SaturateInt(2 * int64_t{p.x});
      p.py = p.precise ? p.y : SaturateInt(2 * int64_t{p.y});
      WarnOutsideOnce(p);
      v = PositionFact(p, (flags >> 16) & 0xFF);
      break;
    }
    case kSystemFact: v = SystemFact(*this, command.Arg(3)); break;
    case kPictureFact: v = GetPictureInfo(ReadVariable(command.Arg(3)), command.Arg(4)); break;
    default: return true;
  }
  gEventsNeedRefresh = true;

  const int op = (flags >> 8) & 0xF;
  int32_t result = 0;
  if (op > kLastStoringOperator || !AssignInteger(op, cur, v, 0, 0, result)) return true;
  StoreVariable(storeId, ApplySixDigitLimit(result, (flags & kSixDigits) != 0));
  return true;
}
