// Decoding of variable ids and the storage behind them. Number reads of existing variables
// allocate nothing and build no text; every report goes through the error overlay and leaves the
// variable unchanged.
#include "interp/variable_store.h"
#include "interp/script_text.h"

#include <algorithm>

#include "services/error_report.h"
#include "services/random.h"
#include "services/text_utils.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"
#include "interp/map_links.h"
#include "present/text/message_parser.h"
#include "map/game_map.h"
#include "state/system_state.h"

// Built with the Unsized tag, whose constructor only binds systemState and skips Reset, so every
// list starts empty until Reset is called.
VariableStore gVariables{VariableStore::Unsized{}};

namespace {

using namespace VariableIds;

// Reset creates this many variable sets and sizes set i from system database type 14 + i, so types
// 14..23 cover all ten.
constexpr int kSetCount = 10;
// Number slots each common event gets from Reset, and on a save read for common events past the
// saved count.
constexpr int kCommonSelfSlots = 100;
// System database types 14..23 give the sizes of the variable sets.
constexpr int kFirstSetSizeType = 14;
// Counts a save may give, beyond which the block is damaged.
constexpr uint32_t kMaxSavedSets = 9999;
// The player's and the followers' chip settings as the system variables show them.
constexpr int kPlayerChipVariable = 36;
// Follower member m mirrors its chip setting into system variable 87 + m - 1, so member 2 writes
// variable 88.
constexpr int kFirstFollowerChipVariable = 87;

// Returned by GetString for ids that hold no text.
const char kErrorText[] = "<<ERROR>>";

// Inclusive at both ends.
inline bool In(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// A cell of a database id: which database, type, data and field.
struct DatabaseCell {
  Database* db = nullptr;  // null: the range holds no database
  // data and field come from the id's low six digits; type is the offset from the range start in
  // millions.
  int32_t type = 0, data = 0, field = 0;
  // Whether the changeable database may grow on a read (no database was given).
  bool growsOnRead = false;
};

// Worked example: an id whose last six digits are 012345 gives rest 12345, data 123 and field 45.
// Ids outside the three ranges leave db null, and callers treat that as "no database".
DatabaseCell DecodeDatabaseId(int32_t id, Database* given) {
  DatabaseCell cell;
  int32_t rest = id % 1000000;
  cell.data = rest / 100;
  cell.field = rest % 100;
  if (In(id, kUserDatabase, 1099999999)) {
    cell.db = &gUserDatabase;
    cell.type = (id - kUserDatabase) / 1000000;
  } else if (In(id, kChangeableDatabase, 1199999999)) {
    // A given database replaces the changeable one and turns growth on read off.
    cell.db = given ? given : &gChangeableDatabase;
    cell.growsOnRead = given == nullptr;
    cell.type = (id - kChangeableDatabase) / 1000000;
  } else if (In(id, kSystemDatabase, 1399999999)) {
    cell.db = &gSystemDatabase;
    cell.type = (id - kSystemDatabase) / 1000000;
  }
  return cell;
}

// Grows the type so that the data number exists (types that do not exist are left to the
// access, which reports them).
void GrowToData(const DatabaseCell& cell) {
  // Types past the count are left for the access itself to report; otherwise data 7 in a type with
  // 5 data resizes it to 8.
  if (cell.type >= cell.db->GetTypeCount()) return;
  if (cell.db->GetDataCount(cell.type) <= cell.data) cell.db->ResizeType(cell.type, cell.data + 1);
}

// The message naming the database a number or text write was refused by.
std::string RefusedWriteMessage(const Database& db, bool text) {
  // The message is chosen by the database kind (user, system, otherwise changeable) and by whether
  // a text or a number write was refused.
  if (db.kind == kUserDb)
    return text ? "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                : "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
  if (db.kind == kSystemDb)
    return text ? "システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                : "システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
  return text ? "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
              : "可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
}

// Shared by GetNumber and GetString; both then return a placeholder (0 or kErrorText).
void ReportOldCommonSelfRead() {
  ShowErrorOverlay(true, LookupMessage("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
         DescribeProcessingPoint(), "");
}

void ReportTextStoreToNumber(int32_t id, const std::string& text) {
  ShowErrorOverlay(true, FormatText(LookupMessage("格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                    {FormatInt(id), text}),
         DescribeProcessingPoint(), "");
}

// The character a facts id names: a map event on the current map or a party member.
Game_Character* FactCharacter(int32_t id, bool& isMapEvent, bool& missingMember) {
  // Each character spans ten ids whose last digit is the field; ids below kPartyFact are map
  // events. For example, kPartyFact + 25 is member 2, field 5, and member 0 is the player. Only a
  // missing follower sets missingMember, which makes GetNumber give -1 instead of 0.
  isMapEvent = id < kPartyFact;
  missingMember = false;
  if (isMapEvent) return FindMapEvent((id - kMapEventFact) / 10);
  int member = (id - kPartyFact) / 10;
  if (member == 0) return &gPlayer;
  Game_Character* follower = FindFollower(member);
  missingMember = follower == nullptr;
  return follower;
}

// Numbers of the save block; a slot count is one byte.
// A list of number slots with its byte count (255 slots at most are saved). A reader checks the
// count against the bytes left; `fresh` slots start at 0, else the first ones keep their values
// until read.
void SyncSlots(SaveFields& f, std::vector<int32_t>& slots, bool fresh) {
  // On a write the count is capped at 255, so slots past that are never saved.
  uint8_t n = static_cast<uint8_t>(std::min<size_t>(slots.size(), 255));
  if (!f.Count(n, 4)) return;
  if (f.Reading()) {
    if (fresh) slots.assign(n, 0);
    else slots.resize(n, 0);
  }
  // Each of the n slots goes through the same call in both directions, in list order.
  for (size_t i = 0; i < n; ++i) f.Int32(slots[i]);
}

// A saved text: 16-bit lengths before version 111; older saves get their display codes rewritten.
void SyncSavedText(SaveFields& f, std::string& text) {
  // The store being written keeps the cut text, as the save does.
  if (!f.Reading() && text.size() > kMaxSavedTextBytes) text.resize(Utf8CutLength(text, kMaxSavedTextBytes));
  // The 32-bit length form from version 111 on matches the 4-byte minimum in MinSavedTextBytes;
  // older saves use 2.
  if (f.Since(111)) f.Text(text, true);
  else f.ShortText(text, true);
}

// Smallest saved text: its length field.
int64_t MinSavedTextBytes(const SaveFields& f) { return f.Since(111) ? 4 : 2; }

}  // namespace

// The result never exceeds limit. Example: bytes 61 C3 A9 with limit 2: byte 2 is a continuation
// byte, so the cut backs up to 1 and only the first character is kept. A text made only of
// continuation bytes cuts to 0.
size_t Utf8CutLength(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t cut = limit;
  // Back up over continuation bytes to the start of the character the limit falls into.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// Unlike the Unsized constructor, this one sizes every list through Reset.
VariableStore::VariableStore() : systemState(&gSystemState) { Reset(); }

VariableStore::VariableStore(Unsized) : systemState(&gSystemState) {}

// Clears every list and the map override. It then gives each current common event kCommonSelfSlots
// zeros and kCommonSelfTexts empty texts, and creates ten empty sets. Sets are sized only when the
// system database has more than 15 types; a count of 0 or less leaves that set empty.
void VariableStore::Reset() {
  mapOverride = -1;
  savedRandomState.reset();
  mapSelf.clear();
  variableSets.clear();
  stringVariables.clear();
  commonSelfInts.assign(gCommonEvents.size(), std::vector<int32_t>(kCommonSelfSlots, 0));
  commonSelfStrings.assign(gCommonEvents.size(), std::vector<std::string>(kCommonSelfTexts));
  variableSets.resize(kSetCount);
  if (gSystemDatabase.GetTypeCount() > 15) {
    for (int i = 0; i < kSetCount; ++i) {
      int32_t count = gSystemDatabase.GetDataCount(kFirstSetSizeType + i);
      if (count > 0) variableSets[static_cast<size_t>(i)].assign(static_cast<size_t>(count), 0);
    }
  }
}

void VariableStore::Assign(const VariableStore& other) {
  // Self-assignment would otherwise copy lists onto themselves.
  if (this == &other) return;
  mapOverride = other.mapOverride;
  mapSelf = other.mapSelf;
  // Element-wise where the shapes match, so that addresses handed out stay valid.
  if (variableSets.size() == other.variableSets.size()) {
    for (size_t i = 0; i < variableSets.size(); ++i) variableSets[i] = other.variableSets[i];
  } else {
    variableSets = other.variableSets;
  }
  stringVariables = other.stringVariables;
  commonSelfInts = other.commonSelfInts;
  commonSelfStrings = other.commonSelfStrings;
  // An image's pending random state goes along, so its own save writes the same state.
  savedRandomState = other.savedRandomState;
}

// The override is used by one access only. After mapOverride is set to 3, the next call returns 3
// and the one after returns gGameMap.mapId.
int VariableStore::TakeMap() {
  int map = mapOverride >= 0 ? mapOverride : gGameMap.mapId;
  mapOverride = -1;
  return map;
}

int32_t VariableStore::GetNumber(int32_t id, Database* database) {
  // Database ids are handled before TakeMap, so they leave a pending map override in place.
  if (id >= kUserDatabase) {
    DatabaseCell cell = DecodeDatabaseId(id, database);
    if (!cell.db) return 0;
    if (cell.growsOnRead) GrowToData(cell);
    return cell.db->GetInt(cell.type, cell.data, cell.field);
  }
  // Every other number read consumes the override, even for ids that do not use it.
  int map = TakeMap();
  // Ids below kMapSelf are literal numbers and read as themselves.
  if (id < kMapSelf) return id;
  if (id < kOldCommonSelf) {
    // Example: an id ending in 00123 is event 12, slot 3 of the taken map. Missing maps, events or
    // slots read as 0 without growing anything.
    int32_t event = (id % 100000) / 10;
    int32_t slot = id % 10;
    if (map < 0 || static_cast<size_t>(map) >= mapSelf.size()) return 0;
    const auto& events = mapSelf[static_cast<size_t>(map)];
    if (static_cast<size_t>(event) >= events.size()) return 0;
    const auto& slots = events[static_cast<size_t>(event)];
    return static_cast<size_t>(slot) < slots.size() ? slots[static_cast<size_t>(slot)] : 0;
  }
  if (id < kThisCommonSelf) {
    ReportOldCommonSelfRead();
    return 0;
  }
  if (In(id, kCommonSelf, 15999999)) {
    size_t common = static_cast<size_t>((id % 1000000) / 100);
    size_t slot = static_cast<size_t>(id % 100);
    // Slots 5..9 are the text slots, so as numbers they read 0.
    if (slot >= 5 && slot <= 9) return 0;
    if (common < commonSelfInts.size() && slot < commonSelfInts[common].size()) return commonSelfInts[common][slot];
    return 0;
  }
  if (In(id, kVariableSet, 2999999)) return ReadSetValue(static_cast<uint32_t>(id - kVariableSet));
  if (In(id, kStringVariable, 3999999)) {
    ShowErrorOverlay(true, FormatText(LookupMessage("「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), {FormatInt(id)}),
           DescribeProcessingPoint(), "");
    return -1;
  }
  if (In(id, kRandom, 8999999)) {
    uint32_t r = GenerateRandom(0);
    // The remainder gives 0..n inclusive, where n = id - kRandom; kRandom + 5 yields 0 to 5.
    return static_cast<int32_t>(r % (static_cast<uint32_t>(id - kRandom) + 1u));
  }
  if (In(id, kSystemVariable, 9099999)) return GetSystemVariable(id % 1000000);
  if (In(id, kMapEventFact, 9189999)) {
    bool isMapEvent = false, missingMember = false;
    Game_Character* character = FactCharacter(id, isMapEvent, missingMember);
    // A missing follower gives -1, while a missing map event or a null player gives 0.
    if (!character) return missingMember ? -1 : 0;
    return ReadCharacterFact(*character, id % 10);
  }
  return 0;
}

std::string VariableStore::GetString(int32_t id, Database* database) {
  // Checked before the 0..999999 range so that old common self ids get their report.
  if (In(id, kOldCommonSelf, 1599999)) {
    ReportOldCommonSelfRead();
    return kErrorText;
  }
  if (In(id, 0, 999999)) return kErrorText;
  if (In(id, kCommonSelf, 15999999)) {
    size_t common = static_cast<size_t>((id % 1000000) / 100);
    size_t slot = static_cast<size_t>(id % 100);
    // Text slots 5..9 map to indices 0..4, and a missing one reads as an empty text, not
    // kErrorText.
    if (slot < 5 || slot > 9) return kErrorText;
    if (common < commonSelfStrings.size() && slot - 5 < commonSelfStrings[common].size())
      return commonSelfStrings[common][slot - 5];
    return "";
  }
  if (In(id, kStringVariable, 3999999)) {
    size_t index = static_cast<size_t>(id % 1000000);
    // String variables past the stored list read as empty.
    return index < stringVariables.size() ? stringVariables[index] : std::string();
  }
  if (In(id, kSystemString, 9999999)) return GetSystemString(id % 100000);
  if (id >= kUserDatabase) {
    DatabaseCell cell = DecodeDatabaseId(id, database);
    if (!cell.db) return kErrorText;
    if (cell.growsOnRead) GrowToData(cell);
    return cell.db->GetString(cell.type, cell.data, cell.field);
  }
  // Only field 9 of a character's ten ids is text: its graphic name.
  if (In(id, kMapEventFact, 9189999) && id % 10 == 9) {
    bool isMapEvent = false, missingMember = false;
    Game_Character* character = FactCharacter(id, isMapEvent, missingMember);
    return character ? CharacterGraphicName(*character) : std::string(kErrorText);
  }
  return kErrorText;
}

// Unlike reads, database writes always grow the type to the data number, even with a given
// database.
void VariableStore::SetNumber(int32_t id, int32_t value, Database* database) {
  if (id >= kUserDatabase) {
    DatabaseCell cell = DecodeDatabaseId(id, database);
    if (!cell.db) {
      ShowErrorOverlay(true, FormatText(LookupMessage("格納先 %d 代入値 %d  変数処理:エラー、代入できません"),
                        {FormatInt(id), FormatInt(value)}),
             DescribeProcessingPoint(), "");
      return;
    }
    GrowToData(cell);
    if (!cell.db->SetInt(cell.type, cell.data, cell.field, value))
      ShowErrorOverlay(true, LookupMessage(RefusedWriteMessage(*cell.db, false)), DescribeProcessingPoint(),
             FormatText(LookupMessage("格納先 %d"), {FormatInt(id)}));
    return;
  }
  // Number writes outside the databases consume the map override, as reads do.
  int map = TakeMap();
  if (In(id, kMapSelf, 1499999)) {
    // Without a map the write is dropped without a report.
    if (map < 0) return;
    size_t event = static_cast<size_t>((id % 100000) / 10);
    size_t slot = static_cast<size_t>(id % 10);
    // Map, event and slot lists grow on demand, so writing event 12, slot 3 of map 5 leaves the
    // earlier entries default.
    if (mapSelf.size() <= static_cast<size_t>(map)) mapSelf.resize(static_cast<size_t>(map) + 1);
    auto& events = mapSelf[static_cast<size_t>(map)];
    if (events.size() <= event) events.resize(event + 1);
    auto& slots = events[event];
    if (slots.size() <= slot) slots.resize(slot + 1, 0);
    slots[slot] = value;
    return;
  }
  if (In(id, kCommonSelf, 15999999)) {
    size_t common = static_cast<size_t>((id % 1000000) / 100);
    size_t slot = static_cast<size_t>(id % 100);
    // Integer writes into the text slots 5..9 are reported and dropped.
    if (slot >= 5 && slot <= 9) {
      ShowErrorOverlay(true, LookupMessage("整数をコモンセルフの文字列域に代入しようとしました"), DescribeProcessingPoint(), FormatInt(id));
      return;
    }
    // A common event or slot past the lists is ignored silently here, whereas SetString grows the
    // text lists.
    if (common < commonSelfInts.size() && slot < commonSelfInts[common].size()) commonSelfInts[common][slot] = value;
    return;
  }
  if (In(id, kVariableSet, 2999999)) {
    uint32_t offset = static_cast<uint32_t>(id - kVariableSet);
    // SetCell gives null when the set is too small. The report names the size needed: offset
    // 300042 is set 3 and asks for 43 slots, and set 0 is worded as the normal variables.
    if (int32_t* cell = SetCell(offset)) {
      *cell = value;
      return;
    }
    int set = static_cast<int>(offset / 100000u);
    int needed = static_cast<int>(offset % 100000u) + 1;
    std::string size =
        set == 0 ? FormatText(LookupMessage("エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"),
                              {FormatInt(needed)})
                 : FormatText(LookupMessage("エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                              {FormatInt(set), FormatInt(needed)});
    ShowErrorOverlay(true, DescribeProcessingPoint(), size, FormatInt(id));
    return;
  }
  if (In(id, kSystemVariable, 9099999)) {
    SetSystemVariable(id % 1000000, value);
    return;
  }
  if (In(id, kMapEventFact, 9189999)) {
    bool isMapEvent = false, missingMember = false;
    Game_Character* character = FactCharacter(id, isMapEvent, missingMember);
    if (!character) return;
    int field = id % 10;
    // Field 9 is the graphic name and takes only texts.
    if (field == 9) return;
    WriteCharacterFact(*character, field, value, isMapEvent);
    // Field 5 of a party member is mirrored into system variables; the player's copy is truncated
    // to 16 bits first.
    if (field == 5 && !isMapEvent) {
      int member = (id - kPartyFact) / 10;
      // The party's chip settings live where the system variables read them.
      if (member == 0)
        SetSystemVariable(kPlayerChipVariable, static_cast<int16_t>(value));
      else
        SetSystemVariable(kFirstFollowerChipVariable + member - 1, value);
    }
  }
}

void VariableStore::SetString(int32_t id, std::string&& text) {
  // Only string variables take the moved text; every other id goes to the copying overload with no
  // database.
  if (!In(id, kStringVariable, 3999999)) return SetString(id, static_cast<const std::string&>(text));
  mapOverride = -1;
  size_t index = static_cast<size_t>(id % 1000000);
  if (stringVariables.size() <= index) stringVariables.resize(index + 1);
  stringVariables[index] = std::move(text);
}

void VariableStore::SetString(int32_t id, const std::string& text, Database* database) {
  // Every string write clears a pending map override, as number accesses consume it.
  mapOverride = -1;
  if (In(id, kOldCommonSelf, 1599999)) {
    ShowErrorOverlay(true, LookupMessage("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"),
           DescribeProcessingPoint(), "");
    return;
  }
  if (In(id, kCommonSelf, 15999999)) {
    size_t common = static_cast<size_t>((id % 1000000) / 100);
    size_t slot = static_cast<size_t>(id % 100);
    if (slot < 5 || slot > 9) {
      ShowErrorOverlay(true, LookupMessage("文字列をコモンセルフの整数域に代入しようとしました"), DescribeProcessingPoint(),
             FormatText(LookupMessage("格納先 %d"), {FormatInt(id)}));
      return;
    }
    // Both lists grow on demand: slot 7 needs index 2, so the texts are resized to at least 3.
    if (commonSelfStrings.size() <= common) commonSelfStrings.resize(common + 1);
    auto& texts = commonSelfStrings[common];
    if (texts.size() < slot - 4) texts.resize(slot - 4);
    texts[slot - 5] = text;
    return;
  }
  if (In(id, kStringVariable, 3999999)) {
    size_t index = static_cast<size_t>(id % 1000000);
    if (stringVariables.size() <= index) stringVariables.resize(index + 1);
    stringVariables[index] = text;
    return;
  }
  if (In(id, kSystemString, 9999999)) {
    SetSystemString(id % 100000, text);
    return;
  }
  if (id >= kUserDatabase) {
    DatabaseCell cell = DecodeDatabaseId(id, database);
    if (!cell.db) {
      // Ids in no database range are reported as a text stored into a number.
      ReportTextStoreToNumber(id, text);
      return;
    }
    GrowToData(cell);
    if (!cell.db->SetString(cell.type, cell.data, cell.field, text))
      ShowErrorOverlay(true, LookupMessage(RefusedWriteMessage(*cell.db, true)), DescribeProcessingPoint(),
             FormatText(LookupMessage("格納先 %d"), {FormatInt(id)}));
    return;
  }
  if (In(id, kMapEventFact, 9189999)) {
    // Only field 9 takes text; the other character fields ignore string writes silently.
    if (id % 10 != 9) return;
    bool isMapEvent = false, missingMember = false;
    if (Game_Character* character = FactCharacter(id, isMapEvent, missingMember)) SetCharacterGraphic(*character, text);
    return;
  }
  // Any id not matched above is reported the same way.
  ReportTextStoreToNumber(id, text);
}

// Ranges are tested in ascending order. Numeric are: this-common-self ids below 1600005, fact ids
// whose last digit is not 9, common self slots outside 5..9, and database fields of kind 1. Ids
// with no database and any id not in a text range also count as numeric.
bool VariableStore::IsNumeric(int32_t id) const {
  if (id < kThisCommonSelf) return true;
  if (id <= 1600009) return id < 1600005;
  if (id < kStringVariable) return true;
  if (id <= 3999999) return false;
  if (id < kMapEventFact) return true;
  if (id <= 9199999) return id % 10 != 9;
  if (id < kSystemString) return true;
  if (id <= 9999999) return false;
  if (In(id, kCommonSelf, 15999999)) {
    int slot = id % 100;
    return slot < 5 || slot > 9;
  }
  if (id >= kUserDatabase) {
    DatabaseCell cell = DecodeDatabaseId(id, nullptr);
    return !cell.db || cell.db->GetFieldKind(cell.type, cell.field) == 1;
  }
  return true;
}

int32_t* VariableStore::GetAddress(int32_t id, int commonEventIndex) {
  // Above 16000000 only database fields have addresses.
  if (id > 16000000) {
    if (id < kUserDatabase) return nullptr;
    DatabaseCell cell = DecodeDatabaseId(id, nullptr);
    return cell.db ? cell.db->GetIntFieldAddress(cell.type, cell.data, cell.field) : nullptr;
  }
  if (In(id, kVariableSet, 2999999)) return SetCell(static_cast<uint32_t>(id - kVariableSet));
  // Without a common event index only sets and database fields resolve; this-common-self text
  // slots 1600005..1600009 never do.
  if (commonEventIndex < 0 || In(id, 1600005, 1600009)) return nullptr;
  size_t common = 0;
  size_t slot = 0;
  // 1600000..1600099 address the given common event's own slots; full common self ids name the
  // common event themselves.
  if (In(id, kThisCommonSelf, 1600099)) {
    common = static_cast<size_t>(commonEventIndex);
    slot = static_cast<size_t>(id % 100);
  } else if (In(id, kCommonSelf, 15999999) && !In(id % 100, 5, 9)) {
    common = static_cast<size_t>((id % 1000000) / 100);
    slot = static_cast<size_t>(id % 100);
  } else {
    return nullptr;
  }
  // Common self addresses always point into the live store.
  auto& lists = gVariables.commonSelfInts;
  // Out-of-range common events or slots give null rather than growing the lists.
  if (common >= lists.size() || slot >= lists[common].size()) return nullptr;
  return &lists[common][slot];
}

// --- Save block -------------------------------------------------------------------------------

void VariableStore::Write(SaveStream& stream) {
  // Written in the stream's own version, so version checks in Sync pick the same text formats.
  SaveFields fields = SaveFields::Writing(stream, stream.version);
  Sync(fields, false);
}

bool VariableStore::Read(SaveStream& stream, bool restoreRandomState) {
  SaveFields fields = SaveFields::Reading(stream);
  Sync(fields, restoreRandomState);
  // The result tells whether every field was read; on a failure the store may already be partly
  // changed.
  return fields.Ok();
}

// One routine serves both directions, so both keep the same field order: random state, map self
// slots, sets, string variables, common number slots and common texts. A read stops at the first
// failure or refusal, keeping what it has set by then.
void VariableStore::Sync(SaveFields& f, bool restoreRandomState) {
  int32_t randomState = 0;
  // A store with a saved state writes it back unchanged; otherwise the state comes from
  // GenerateRandom(1).
  if (!f.Reading()) randomState = static_cast<int32_t>(savedRandomState ? *savedRandomState : GenerateRandom(1));
  f.Int32(randomState);
  if (f.Reading()) {
    if (!f.Ok()) return;
    // The live store hands the state to the generator; an image's store keeps it for its writes.
    if (restoreRandomState) GenerateRandom(2, static_cast<uint32_t>(randomState));
    else savedRandomState = static_cast<uint32_t>(randomState);
  }

  // Every count is checked against the bytes left before a list is sized by it.
  f.FreshList(mapSelf, 4, [&](std::vector<std::vector<int32_t>>& events) {
    // Each map holds a list of events, each read into fresh slots, with at least one byte per
    // event.
    f.FreshList(events, 1, [&](std::vector<int32_t>& slots) { SyncSlots(f, slots, true); });
  });

  int32_t sets = static_cast<int32_t>(variableSets.size());
  f.Int32(sets);
  if (f.Reading()) {
    if (!f.Ok()) return;
    // More than 9999 sets refuses the block; Fits then checks four bytes per set against what is
    // left.
    if (static_cast<uint32_t>(sets) > kMaxSavedSets) return f.Refuse();
    if (!f.Fits(sets, 4)) return;
    // Resizing to fewer sets keeps the first ones where they are (their addresses stay valid).
    variableSets.resize(static_cast<size_t>(sets));
  }
  for (std::vector<int32_t>& set : variableSets) {
    int32_t count = static_cast<int32_t>(set.size());
    // Each set's count is checked like the other lists before any slot is read.
    if (!f.Count(count, 4)) return;
    // A set keeps its size; values past those read are 0.
    if (f.Reading() && set.size() < static_cast<size_t>(count)) set.resize(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) f.Int32(set[static_cast<size_t>(i)]);
    // Example: a set of 100 read from a save holding 60 keeps its size 100, with the first 60 read
    // and the other 40 set to 0.
    if (f.Reading() && f.Ok()) std::fill(set.begin() + count, set.end(), 0);
  }

  int32_t strings = static_cast<int32_t>(stringVariables.size());
  // Each saved text needs at least its length field, 4 or 2 bytes by version.
  if (!f.Count(strings, MinSavedTextBytes(f))) return;
  if (f.Reading() && stringVariables.size() < static_cast<size_t>(strings))
    stringVariables.resize(static_cast<size_t>(strings));
  // String variables past the saved count are cleared but kept, so the list never shrinks on a
  // read.
  for (size_t i = 0; i < stringVariables.size() && !f.Stopped(); ++i) {
    if (f.Reading() && i >= static_cast<size_t>(strings)) stringVariables[i].clear();
    else SyncSavedText(f, stringVariables[i]);
  }

  // The common events' slots: a reader sizes them to the larger of the saved count and the
  // current common events, those past the saved ones getting fresh slots.
  int32_t commons = static_cast<int32_t>(commonSelfInts.size());
  f.Int32(commons);
  if (f.Reading()) {
    if (!f.Ok()) return;
    // Counts outside 0..kMaxSavedCommonEvents refuse the block.
    if (commons < 0 || commons > kMaxSavedCommonEvents) return f.Refuse();
    if (!f.Fits(commons, 1)) return;
    commonSelfInts.resize(std::max(static_cast<size_t>(commons), commonSelfInts.size()));
  }
  for (size_t c = 0; c < commonSelfInts.size() && !f.Stopped(); ++c) {
    if (f.Reading() && c >= static_cast<size_t>(commons)) commonSelfInts[c].assign(kCommonSelfSlots, 0);
    else SyncSlots(f, commonSelfInts[c], false);
  }

  int32_t textCommons = static_cast<int32_t>(commonSelfStrings.size());
  f.Int32(textCommons);
  if (f.Reading()) {
    if (!f.Ok()) return;
    if (textCommons < 0 || textCommons > kMaxSavedCommonEvents) return f.Refuse();
    if (!f.Fits(textCommons, 1)) return;
    commonSelfStrings.resize(std::max(static_cast<size_t>(textCommons), commonSelfStrings.size()));
  }
  for (size_t c = 0; c < commonSelfStrings.size() && !f.Stopped(); ++c) {
    std::vector<std::string>& texts = commonSelfStrings[c];
    if (f.Reading() && c >= static_cast<size_t>(textCommons)) {
      texts.assign(kCommonSelfTexts, std::string());
      continue;
    }
    // On a write at most 255 texts of a common event are saved; a read sizes the list to exactly
    // the saved count.
    uint8_t n = static_cast<uint8_t>(std::min<size_t>(texts.size(), 255));
    if (!f.Count(n, MinSavedTextBytes(f))) return;
    if (f.Reading()) texts.resize(n);
    for (size_t i = 0; i < n; ++i) SyncSavedText(f, texts[i]);
  }
}

// Hooks the text side to the live store. Its map override is taken by the next number access or
// cleared by the next string write.
void ConnectVariablesToText() {
  TextVariableSource source;
  source.getNumber = [](int32_t id) { return gVariables.GetNumber(id); };
  source.getString = [](int32_t id) { return gVariables.GetString(id); };
  source.setNumber = [](int32_t id, int32_t value) { gVariables.SetNumber(id, value); };
  source.setMapOverride = [](int mapId) { gVariables.mapOverride = mapId; };
  SetTextVariableSource(source);
}
