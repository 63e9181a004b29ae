// The three databases of one shape (user, system, changeable): types (tables) of data entries
// (rows) with integer and text fields, read from a ".dat" with the type definitions of the
// ".project" beside it; the guarded cell access that scripts go through; the name indexes.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class DataFileCursor;
class SaveStream;

// One row. ints[kind - 1000] and texts[kind - 2000] are the slots named by the field kinds.
struct DataEntry {
  std::vector<int32_t> ints;
  std::vector<std::string> texts = std::vector<std::string>(1);
  std::vector<std::u16string> textsWide;

  // Save form: the type's number of integers, then of texts (save texts); missing slots are
  // written as 0 and "".
  void Write(SaveStream& stream, int32_t intCount, int32_t textCount) const;
};

// One table. Entries live in a deque: growing or cutting a type never moves the other entries,
// so a cell address taken earlier stays valid while its entry exists.
struct DatabaseType {
  std::vector<int32_t> fieldKinds = std::vector<int32_t>(1, 2000);
  std::deque<DataEntry> entries = std::deque<DataEntry>(1);
  int32_t layoutTag = -2;
  int32_t nameSource = 0;

  // Kinds 1000..1999 and 2000..2999; after a load they are exactly 1000 + i and 2000 + j.
  int32_t IntFieldCount() const;
  int32_t TextFieldCount() const;
  // Save form: the ".dat" layout with the tag -2 and the name source.
  void Write(SaveStream& stream) const;
};

struct TypeDefinition {
  std::string name;
  std::string memo;
  std::u16string nameWide, memoWide;
  std::vector<std::string> dataNames = std::vector<std::string>(1);
  std::vector<std::u16string> dataNamesWide;
  std::vector<std::string> fieldNames = std::vector<std::string>(1);
  std::vector<std::u16string> fieldNamesWide;
  std::vector<uint8_t> fieldAttributes = std::vector<uint8_t>(100, 0);
  std::vector<std::string> fieldTexts = std::vector<std::string>(1);
  std::vector<std::u16string> fieldTextsWide;
  std::vector<std::vector<std::string>> fieldTextLists = std::vector<std::vector<std::string>>(1);
  std::vector<std::vector<std::u16string>> fieldTextListsWide;
  std::vector<std::vector<int32_t>> fieldNumberLists = std::vector<std::vector<int32_t>>(1);
  std::vector<int32_t> fieldDefaults = std::vector<int32_t>(1, 0);

  // The default of a field, 0 when the definition has none for it.
  int32_t DefaultOf(int32_t field) const;
};

enum DatabaseKind : int32_t { kUserDb = 0, kChangeableDb = 1, kSystemDb = 2 };

class Database {
 public:
  Database();

  uint8_t namesKept = 1;
  int32_t kind = kChangeableDb;
  Database* systemDb = nullptr;
  Database* userDb = nullptr;
  Database* changeableDb = nullptr;
  // Deques: a type added later (or entries added to one) never moves the cells of the others.
  std::deque<DatabaseType> types;
  std::deque<TypeDefinition> definitions;
  uint8_t projectSeed = 0;

  void CopyAssign(const Database& other) { *this = other; }
  // The changeable database's block of a save.
  void WriteToSave(SaveStream& stream) const;
  // Gives the type the field classes (1 integer, 2 text) and lays every entry out again: a
  // field whose class stays keeps its value, the others get `defaults` (0 without) or "".
  void SetFieldLayout(int32_t type, const std::vector<uint8_t>& classes, int32_t count,
                      const std::vector<int32_t>& defaults);

  int32_t GetTypeCount() const { return static_cast<int32_t>(types.size()); }
  // -1 when the type does not exist or has no entry.
  int32_t GetDataCount(int32_t type) const;
  // 0 for a type that does not exist.
  int32_t GetFieldCount(int32_t type) const;
  // The class of the field (1 integer, 2 text), -1 when type or field does not exist.
  int32_t GetFieldKind(int32_t type, int32_t field) const;
  std::string GetTypeName(int32_t type) const;
  std::string GetFieldName(int32_t type, int32_t field) const;
  std::string GetDataName(int32_t type, int32_t data, int depth = 0) const;

  // Address of an integer cell; null when a number is out of range or the field holds text.
  int32_t* GetIntFieldAddress(int32_t type, int32_t data, int32_t field);
  // Guarded reads: errors go to the error overlay and set gDbReadPastEnd.
  int32_t GetInt(int32_t type, int32_t data, int32_t field) const;
  std::string GetString(int32_t type, int32_t data, int32_t field, std::string* extra = nullptr) const;
  // Store when the field is of the matching class; false otherwise and for cells that do not
  // exist (callers check first; nothing is written out of bounds).
  bool SetInt(int32_t type, int32_t data, int32_t field, int32_t value);
  bool SetString(int32_t type, int32_t data, int32_t field, const std::string& value);
  // Sets the number of entries of a type (capped at kMaxDataEntries); new entries take defaults.
  void ResizeType(int32_t type, int32_t count);

  // The name of this database in messages ("ユーザDB", "可変DB", "システムDB", "Error DB").
  std::string DisplayName() const;

 private:
  // Check 1 of every cell access: a changeable database without types (a save written from
  // nothing). True when it reported the error.
  bool ReportMissingChangeable() const;
};

extern Database gUserDatabase;
extern Database gChangeableDatabase;
extern Database gSystemDatabase;

// Each of the three databases gets its links to the system, user and changeable database.
void LinkAllDatabases();
// The database an event command names by number (0 changeable, 1 system, 2 user); null otherwise.
Database* DatabaseByCommandNumber(int number);
extern int32_t gDatabaseVersion;
extern uint8_t gChangeableProjectSeed;
extern int32_t gChangeableDataVersion;
extern uint8_t gChangeableStreaming;
extern int32_t gDbReadPastEnd;
// Indexed 0 changeable, 1 system, 2 user.
extern std::map<std::string, int32_t> gTypeNameIndex[3];
extern std::vector<std::map<std::string, int32_t>> gDataNameIndex[3];
extern std::vector<std::map<std::string, int32_t>> gFieldNameIndex[3];
extern std::vector<std::vector<int32_t>> gChangeableFieldClasses;
extern std::vector<std::vector<int32_t>> gChangeableFieldDefaults;
extern std::vector<int32_t> gChangeableInitialDataCounts;

// Largest entry count a script may give a type, and largest field count of a type.
constexpr int32_t kMaxDataEntries = 1 << 20;
constexpr int32_t kMaxFieldsPerType = 100;
// A type without fields takes no bytes per entry, so its entry count has a fixed bound.
constexpr int32_t kMaxEntriesWithoutFields = 65536;
// Entries a script may bring a type to by inserting, copying or importing.
constexpr int32_t kMaxScriptDataEntries = 10000;

// The entry operations of the data commands; they act on gChangeableDatabase. Reset reports a
// type past the end or a negative data number on the overlay; the others give false and change
// nothing for a negative number, a type at or past the type count, or a result above 10000
// entries. Insertion and removal move the entries after the run, which moves their cells: the
// caller prepares the common events again.
void ResetChangeableData(int32_t type, int32_t data);
// Grows the type to `at` entries first when it has fewer; inserts `count` entries (with their
// defaults) and as many empty data names before `at`.
bool InsertChangeableData(int32_t type, int32_t at, int32_t count);
// Removes at most `count` entries from `first` on (the run is cut at the end); the data names stay.
bool RemoveChangeableData(int32_t type, int32_t first, int32_t count);
// Entry `to` (0..9999; the type grows to to + 1 entries when needed) := a copy of entry `from`.
bool CopyChangeableData(int32_t type, int32_t to, int32_t from);

void LoadDatabases(bool skipChangeable);
// gStartup.dataRoot + baseName + ".dat" and ".project". False for a wrong version, a damaged type or
// definition record; a missing file ends the program after its message.
bool LoadDatabaseFiles(Database& database, const std::string& baseName);
bool ReadDatabaseType(DatabaseType& type, DataFileCursor& cursor);
bool ReadDataEntry(DataEntry& entry, int32_t intCount, int32_t textCount, DataFileCursor& cursor);
// The same records in the save form (the changeable database's block of a save); a shortfall
// or a damaged record sets the stream's overrun flag.
bool ReadDatabaseType(DatabaseType& type, SaveStream& stream);
bool ReadDataEntry(DataEntry& entry, int32_t intCount, int32_t textCount, SaveStream& stream);
bool ReadTypeDefinition(TypeDefinition& definition, DataFileCursor& cursor);
// Reads the changeable database's block of a save into `database`, then brings a save with
// types up to the current layout (types and fields the data added since). False when the block
// ran short (the stream's overrun flag is set).
bool ReadChangeableDatabase(Database& database, SaveStream& stream);
// Appends default types (one entry each) up to `count`, or cuts the list to it.
void AddChangeableTypes(Database& database, int32_t count);
void BuildDatabaseIndexes();
void ShiftDataNumberIndex(int index, int32_t type, int32_t from, int32_t delta);
// The base count of a system sound list (types 1, 2, 3: which = 0, 1, 2): its entries less 10.
int32_t SystemSoundListBaseCount(int which);
// Stores the three base counts (BGM, BGS, SE) into `counts`.
void StoreSystemListBaseCounts(int (&counts)[3]);
