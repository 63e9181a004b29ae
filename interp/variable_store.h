// The variables of the running game and the decoding of every variable id: literals, self
// variables of map events and common events, the variable sets, string variables, random
// numbers, system variables and strings, character facts and database cells.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;
class SaveFields;
class SaveStream;
struct SystemState;

// Bounds of the id ranges (the first id of each range).
namespace VariableIds {
constexpr int32_t kMapSelf = 1000000;           // .. 1499999
constexpr int32_t kThisMapEventSelf = 1100000;  // .. 1199999, before the interpreter maps it
constexpr int32_t kOldCommonSelf = 1500000;     // .. 1599999, refused
constexpr int32_t kThisCommonSelf = 1600000;    // .. 1999999, before the interpreter maps it
constexpr int32_t kVariableSet = 2000000;       // .. 2999999
constexpr int32_t kStringVariable = 3000000;    // .. 3999999
constexpr int32_t kRandom = 8000000;            // .. 8999999
constexpr int32_t kSystemVariable = 9000000;    // .. 9099999
constexpr int32_t kMapEventFact = 9100000;      // .. 9179999
constexpr int32_t kPartyFact = 9180000;         // .. 9189999
constexpr int32_t kThisMapEventFact = 9190000;  // .. 9199999, before the interpreter maps it
constexpr int32_t kSystemString = 9900000;      // .. 9999999
constexpr int32_t kCommonSelf = 15000000;       // .. 15999999
constexpr int32_t kUserDatabase = 1000000000;   // .. 1099999999
constexpr int32_t kChangeableDatabase = 1100000000;
constexpr int32_t kSystemDatabase = 1300000000;
}  // namespace VariableIds
// Texts of each common event's self slots.
constexpr size_t kCommonSelfTexts = 5;
// An operand below this is a plain number (or a variable number by the command's own rule).
constexpr int32_t kFirstVariableId = VariableIds::kMapSelf;

// System variables 0..142 and system strings 1..67 (interp/system_variables.cpp).
constexpr int kSystemVariableCount = 143;
constexpr int kSystemStringCount = 68;
// What holds system variable `index` (the debug list shows it); "" outside the table.
const char* SystemVariableName(int index);
// A new run: the clipboard question is asked again and system string 57's own text is empty.
void ResetClipboardConsent();
// The title-return mode (system variable 120): 2 after the return-to-title command, 1 after the
// reset key.
extern int gTitleReturnMode;
// The script clock's setting: system variable 75 (1 reads universal time, else local) and 83 (an
// offset in seconds added to the wall clock). Title processing starts it afresh.
struct ClockSetting {
  int mode = 0;
  int value = 0;
};
extern ClockSetting gClockSetting;

struct VariableStore {
  // Links to the live system state, then Reset.
  VariableStore();
  // The live store as static initialisation builds it: linked, empty (the databases and common
  // events it sizes from are not loaded yet; title processing builds the real one).
  struct Unsized {};
  explicit VariableStore(Unsized);

  SystemState* systemState = nullptr;
  // One-shot map for map self variables; -1 none (the current map).
  int mapOverride = -1;
  // map id -> event id -> slot.
  std::vector<std::vector<std::vector<int32_t>>> mapSelf;
  // Set 0 the normal variables, sets 1..9 the reserve variables. Sized at reset; writes never
  // grow them, so addresses handed to the precompiler stay valid.
  std::vector<std::vector<int32_t>> variableSets;
  std::vector<std::string> stringVariables;
  // Per common event: 100 number slots and the 5 text slots (self slots 5..9).
  std::vector<std::vector<int32_t>> commonSelfInts;
  std::vector<std::vector<std::string>> commonSelfStrings;
  // The generator's state the save block carries, kept by a store read from a save into a save
  // image so that the image written again gives the save back. None for the live store and for a
  // store taken from the running game: their block carries the generator's state when written.
  std::optional<uint32_t> savedRandomState;

  void LinkSystemState(SystemState* state) { systemState = state; }
  void Reset();
  // Copies every value of `other` (the save image copies); the link stays.
  void Assign(const VariableStore& other);

  int32_t GetNumber(int32_t id, Database* database = nullptr);
  std::string GetString(int32_t id, Database* database = nullptr);
  void SetNumber(int32_t id, int32_t value, Database* database = nullptr);
  void SetString(int32_t id, const std::string& text, Database* database = nullptr);
  // The same, moving a large text (a download's body) into a string variable without a copy.
  void SetString(int32_t id, std::string&& text);
  bool IsNumeric(int32_t id) const;
  // Address of a number's storage for the precompiler's operand pointers, or null.
  int32_t* GetAddress(int32_t id, int commonEventIndex);

  // System variables and strings: most live in the linked SystemState (so a save image's store
  // changes its own copy), the rest in globals; side effects act on the live game. Index outside
  // 0..142 reads -1; without a SystemState reads give 0 (and "") and writes do nothing. Value
  // -1 restores the variable's default where it has one.
  void SetSystemVariable(int index, int value);
  int32_t GetSystemVariable(int index) const;
  void SetSystemString(int index, const std::string& text);
  std::string GetSystemString(int index) const;

  // The save block. Read gives false (and the stream's overrun flag) at the first shortage.
  void Write(SaveStream& stream);
  bool Read(SaveStream& stream, bool restoreRandomState);
  // Walks the block's items for both directions (restoreRandomState: reading only).
  void Sync(SaveFields& fields, bool restoreRandomState);

  // The inline paths of the interpreter: `offset` is id - 2000000, below 1000000.
  int32_t ReadSetValue(uint32_t offset) const {
    uint32_t set = offset / 100000u;
    uint32_t index = offset % 100000u;
    if (set < variableSets.size() && index < variableSets[set].size()) return variableSets[set][index];
    return 0;
  }
  int32_t* SetCell(uint32_t offset) {
    uint32_t set = offset / 100000u;
    uint32_t index = offset % 100000u;
    if (set < variableSets.size() && index < variableSets[set].size()) return &variableSets[set][index];
    return nullptr;
  }

 private:
  // The map self variables use: mapOverride when set, else the current map; clears the override.
  int TakeMap();
};

extern VariableStore gVariables;

// Makes gVariables the store the text escapes read (present/text/message_parser.h).
void ConnectVariablesToText();

// A saved text is cut to this many bytes (at a character boundary).
constexpr size_t kMaxSavedTextBytes = 32000;
// The longest prefix of `text` of at most `limit` bytes that ends on a UTF-8 character boundary.
size_t Utf8CutLength(const std::string& text, size_t limit);
