// Movement during events, chip settings, tile sets, map chips and the party.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "data/tile_set.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "map/game_map.h"
#include "map/tile_map_renderer.h"
#include "present/screen/screen_object.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "state/system_state.h"

namespace {

// Compared with the raw chip argument before any variable read, so only this literal restores
// every flag.
constexpr int32_t kRestoreAllFlags = -1000000;
// The player plus five followers.
constexpr int kPartySize = 6;

// Party member 1..6: the player, then followers 0..4; null for a follower the party lacks (a save
// may hold fewer than five).
Game_Character* Member(int m) {
  // For m below 2, m - 2 wraps to a huge size_t and fails the size check, so members 0 and below
  // give null as well.
  if (m == 1) return &gPlayer;
  const size_t f = static_cast<size_t>(m - 2);
  return f < gPlayer.followers.size() ? &gPlayer.followers[f] : nullptr;
}

// A member the party lacks reads as an empty name, and writes to it are dropped below.
std::string MemberGraphic(int m) {
  const Game_Character* c = Member(m);
  return c ? c->graphicName : std::string();
}

void SetMemberGraphic(int m, const std::string& name) {
  if (Game_Character* c = Member(m)) c->SetGraphic(name);
}

// A graphic name from a script: the literal-backslash code becomes "\", and every run of
// backslashes shrinks to one. One pass: a long run of backslashes costs no more than its length.
std::string CleanGraphicName(const std::string& name) {
  static constexpr char kLiteralBackslash[] = "\x01\x02\x01";
  auto literalAt = [&](size_t i) { return name.compare(i, 3, kLiteralBackslash) == 0; };
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    // The scan jumps straight to the next backslash or 0x01 byte, and the plain text between them
    // is copied in one append.
    const size_t next = name.find_first_of("\\\x01", i);
    if (next == std::string::npos) {
      out.append(name, i, std::string::npos);
      break;
    }
    out.append(name, i, next - i);
    i = next;
    // A 0x01 byte that does not start the three-byte literal code is copied unchanged.
    if (name[i] == '\x01' && !literalAt(i)) {
      out.push_back(name[i++]);
      continue;
    }
    out.push_back('\\');
    // Swallows a mixed run of backslashes and literal codes, so backslash, code, backslash, all in
    // a row, leaves a single backslash.
    while (i < name.size()) {
      // find_first_not_of gives npos when the run reaches the end; the min turns that into the
      // string's size.
      if (name[i] == '\\') i = std::min(name.size(), name.find_first_not_of('\\', i));
      else if (literalAt(i)) i += 3;
      else break;
    }
  }
  return out;
}

}  // namespace

bool EventInterpreter::CmdSetMoveDuringEvents() {
  gSystemState.moveDuringEvents = 1;
  return true;
}

bool EventInterpreter::CmdClearMoveDuringEvents() {
  gSystemState.moveDuringEvents = 0;
  return true;
}

bool EventInterpreter::CmdChangeChipSetting() {
  const EventCommand& command = *currentCommand;
  GameMap& map = gGameMap;
  const int32_t chipArg = command.Arg(1);
  // The restore case copies the base flags and requests a tile-set reload without reading any
  // variable.
  if (chipArg == kRestoreAllFlags) {
    map.tileFlags = map.baseTileFlags;
    gScreen.tileSetReloadRequested = true;
    return true;
  }
  // Raw arguments below 1000000 are converted as chip numbers, and the rest as chip indices.
  const int32_t chip = ReadVariable(chipArg);
  int64_t index = chipArg < 1000000 ? ConvertChipNumber(chip) : ConvertChipIndex(chip, 1);
  // The image list keeps entry 0 for itself, so its chips sit one index further. A negative index
  // names no chip, also there (a conversion that overflowed gives -1).
  if (index >= 0 && gSystemState.tileOption == 1) ++index;
  // An index outside the flag table changes nothing, yet the tile-set reload is still requested.
  if (index >= 0 && static_cast<uint64_t>(index) < map.tileFlags.size())
    map.tileFlags[static_cast<size_t>(index)] = command.Arg(2);
  gScreen.tileSetReloadRequested = true;
  return true;
}

bool EventInterpreter::CmdChangeTileset() {
  // An unknown tile set leaves the map and screen flags untouched.
  const TileSet* set = gTileSets.Find(ReadVariable(currentCommand->Arg(1)));
  if (!set) return true;
  gGameMap.UseTileSet(*set);
  gScreen.eventGraphicsReload = true;
  gScreen.tileSetReloadRequested = true;
  if (gSystemState.tileOption == 1) gTileSkipTableDirty = true;
  return true;
}

bool EventInterpreter::CmdSetMapChips() {
  const EventCommand& command = *currentCommand;
  // Scripts number layers 1..3; here they become 0..2.
  const int64_t layer = int64_t{ReadVariable(command.Arg(1))} - 1;
  const int64_t x = ReadVariable(command.Arg(2));
  const int64_t y = ReadVariable(command.Arg(3));
  const int64_t w = ReadVariable(command.Arg(4));
  const int64_t h = ReadVariable(command.Arg(5));
  const int32_t chip = ReadVariable(command.Arg(6));
  const int64_t index = command.Arg(6) < 1000000 ? ConvertChipNumber(chip) : ConvertChipIndex(chip, 1);
  GameMap& map = gGameMap;
  MapData& data = map.mapData;
  const int64_t mapW = map.GetWidth();
  const int64_t mapH = map.GetHeight();
  // Only the start corner is checked against the map; the width and height are cut below.
  if (layer < 0 || layer > 2 || index < 0 || static_cast<uint64_t>(index) >= map.tileFlags.size() || x < 0 ||
      x >= mapW || y < 0 || y >= mapH)
    return true;
  const int L = static_cast<int>(layer);
  // All in 64 bits and cut at the map's edge first: a width near INT_MIN or INT_MAX stays exact.
  const int64_t xEnd = x + std::min(w, mapW - x);
  const int64_t yEnd = y + std::min(h, mapH - y);
  // Indices 32 and up store index - 32. Lower indices store an autotile id, so index 3 gives 4 *
  // 100000 + 4444 = 404444, whose group (the hundred-thousands part) is 4.
  const int32_t tile = index >= 32 ? static_cast<int32_t>(index - 32) : static_cast<int32_t>((index + 1) * 100000 + 4444);
  for (int64_t i = x; i < xEnd; ++i)
    for (int64_t j = y; j < yEnd; ++j) data.SetTile(L, static_cast<int32_t>(i), static_cast<int32_t>(j), tile);

  // The border and the ring around it take their shapes again; inner cells stay joined all round.
  for (int64_t i = std::max<int64_t>(0, x - 1); i < std::min(mapW, xEnd + 1); ++i) {
    for (int64_t j = std::max<int64_t>(0, y - 1); j < std::min(mapH, yEnd + 1); ++j) {
      // Skips cells strictly inside the rectangle, which are those with x < i < xEnd - 1 and y < j
      // < yEnd - 1.
      if (!(i <= x || i >= xEnd - 1 || j <= y || j >= yEnd - 1)) continue;
      const int32_t id = data.GetTile(L, static_cast<int32_t>(i), static_cast<int32_t>(j));
      const int32_t n = id / 100000;
      // Ids with a group below 2 are not reshaped; index 0 gives group 1 and so keeps its id.
      if (n < 2) continue;
      // The 3×3 neighbourhood is in row order: k % 3 is the column offset, k / 3 the row offset,
      // and entry 4 is the cell itself. Cells off the map count as joined.
      uint8_t joins[9];
      for (int k = 0; k < 9; ++k) {
        const int64_t ni = i + k % 3 - 1;
        const int64_t nj = j + k / 3 - 1;
        const bool outside = ni < 0 || ni >= mapW || nj < 0 || nj >= mapH;
        joins[k] = outside || data.GetTile(L, static_cast<int32_t>(ni), static_cast<int32_t>(nj)) / 100000 == n;
      }
      joins[4] = 1;
      // Keeps the cell's group and replaces the lower digits with the computed pattern.
      data.SetTile(L, static_cast<int32_t>(i), static_cast<int32_t>(j), n * 100000 + ComputeAutotilePattern(joins));
    }
  }
  if (gSystemState.tileOption == 1) gTileSkipTableDirty = true;
  return true;
}

bool EventInterpreter::CmdPartyOperation() {
  const EventCommand& command = *currentCommand;
  const int32_t flags = command.Arg(1);
  const int kind = flags & 0xF;
  const int operation = (flags >> 4) & 0xF;
  // Every party command makes the followers' sprites load their shadow again.
  for (Game_Character& f : gPlayer.followers) {
    f.loadedChipSetting = -1;
    if (f.chipSettings.empty()) f.chipSettings.resize(1);
    f.chipSettings[0] = static_cast<uint8_t>(gSystemState.partyValue & 0xFF);
  }
  int m = 0;
  // Kinds 0..2 need a member 1..6. Anything else shows an error and ends the command without
  // changing the party.
  if (kind <= 2) {
    m = ReadVariable(command.Arg(2));
    if (m < 1 || m > kPartySize) {
      const bool low = m < 1;
      ShowErrorOverlay(true,
                       LookupMessage(low ? "キャラ操作エラー：「0」人目以下の値が指定されました"
                                         : "キャラ操作エラー：「7」人目以上の値が指定されました"),
                       LookupMessage(low ? "この指定は「1」人目以上でなければなりません"
                                         : "この指定は「6」人目以下でなければなりません"),
                       DescribeProcessingPoint());
      return true;
    }
  }
  std::string name;
  // Flag 0x100 takes the name from a string variable; otherwise it comes from the command's own
  // first string.
  if (kind >= 1 && kind <= 3) {
    if (flags & 0x100) {
      name = ReadString(command.Arg(3));
      // The argument may also be a variable holding the id of the text.
      if (name == "<<ERROR>>") name = ReadString(ReadVariable(command.Arg(3)));
      name = CleanGraphicName(name);
    } else {
      name = CleanGraphicName(command.String(0));
    }
  }
  switch (kind) {
    case 0: SetMemberGraphic(m, ""); break;
    case 1:
      // Insertion shifts members m..5 one place down, starting from the end so each copy reads a
      // slot not yet overwritten; member 6's graphic is lost. For example, m = 2 copies 5 to 6, 4
      // to 5, 3 to 4 and 2 to 3.
      for (int j = kPartySize - 1; j >= m; --j) SetMemberGraphic(j + 1, MemberGraphic(j));
      SetMemberGraphic(m, name);
      break;
    case 2: SetMemberGraphic(m, name); break;
    case 3:
      for (int j = 1; j <= kPartySize; ++j)
        if (Member(j) && Member(j)->graphicName == name) SetMemberGraphic(j, "");
      break;
    case 4:
      switch (operation) {
        case 0: {
          // Packs the non-empty graphics to the front in party order and clears the rest. For
          // example, "", "A", "", "B" becomes "A", "B", "", "". An all-empty party is left alone.
          std::array<std::string, kPartySize> kept;
          size_t count = 0;
          for (int j = 1; j <= kPartySize; ++j)
            if (const Game_Character* c = Member(j); c && !c->graphicName.empty()) kept[count++] = c->graphicName;
          if (count == 0) break;
          for (int j = 1; j <= kPartySize; ++j) SetMemberGraphic(j, kept[static_cast<size_t>(j - 1)]);
          break;
        }
        case 1:
          for (int j = 1; j <= kPartySize; ++j) SetMemberGraphic(j, "");
          break;
        case 2: gPlayer.SyncFollowers(); break;
        case 3:
        case 4:
          // Operation 3 sets moving together and 4 clears it; both drop any pending follower step.
          gPlayer.followersMoveTogether = operation == 3 ? 1 : 0;
          gPlayer.pendingFollowerStep = 0;
          break;
        case 5:
        case 6:
          for (int j = 1; j <= kPartySize; ++j)
            if (Game_Character* c = Member(j)) c->opacity = operation == 5 ? 0 : 255;
          break;
        case 7: {
          std::vector<std::string>& saved = gSystemState.partyMemberTexts;
          // Always saves six entries, with members the party lacks saved as empty names.
          saved.assign(kPartySize, std::string());
          for (int j = 1; j <= kPartySize; ++j) saved[static_cast<size_t>(j - 1)] = MemberGraphic(j);
          break;
        }
        case 8: {
          const std::vector<std::string>& saved = gSystemState.partyMemberTexts;
          for (int j = 1; j <= kPartySize; ++j) {
            const size_t e = static_cast<size_t>(j - 1);
            // A saved list shorter than six leaves the remaining members empty.
            SetMemberGraphic(j, e < saved.size() ? saved[e] : std::string());
          }
          break;
        }
        // Operation 9 sets the follower option and 10 clears it; unknown operations do nothing.
        case 9: gSystemState.followerOption = 1; break;
        case 10: gSystemState.followerOption = 0; break;
        default: break;
      }
      break;
    default: break;
  }
  return true;
}
