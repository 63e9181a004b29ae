/*
 * Exercises the database loader and its accessors. SampleDatabase builds a three-type database in
 * memory. The fixture writes it with the tool writers into a temporary game folder and reads it
 * back through LoadDatabaseFiles. Tests then check typed cell reads and writes, resizing,
 * data-name resolution, the global name indexes and the save-stream form. Damage tests patch one
 * 32-bit value at a known offset, or cut a file at every length, and expect the loader to refuse
 * the result while each entry's integer array still matches its type. The tests share globals such
 * as gDbReadPastEnd, gStartup and the global databases, so the fixture's SetUp clears the
 * read-past-end counter first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "services/text_utils.h"
#include "data/database.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"
#include "tests/data/map_test_support.h"
#include "tools/writers/database_writer.h"
#include "services/error_report.h"

namespace {

// Type 0: integer, text, integer (kinds 1000, 2000, 1001) with 3 entries; type 1: one text
// field whose first slot names its entries (name source 1); type 2: name source 2.
Database SampleDatabase() {
  Database db;
  AddDatabaseType(db, "Items", {1, 2, 1}, 3);
  AddDatabaseType(db, "Names", {2}, 2);
  AddDatabaseType(db, "Again", {1}, 2);
  DatabaseType& items = db.types[0];
  items.layoutTag = -1;
  for (int d = 0; d < 3; ++d) {
    // Each entry gets two integers for the two integer fields and one text for the text field.
    // Entry d holds d*10 and d*10+1, so GetInt(0, 2, 2) in RoundTrip reads 21: field 2 is the
    // second integer field, and its cell is ints[1].
    items.entries[static_cast<size_t>(d)].ints = {d * 10, d * 10 + 1};
    items.entries[static_cast<size_t>(d)].texts = {"text" + std::to_string(d)};
  }
  // "potion" appears at both 0 and 2, so the index test can check that a duplicate name resolves
  // to the lower number.
  db.definitions[0].dataNames = {"potion", "ether", "potion"};
  // One default per field. CellGuards reads 5 and 7 back for integer fields 0 and 2 when the entry
  // is out of range, and ResizeType gives new entries these values.
  db.definitions[0].fieldDefaults = {5, 0, 7};
  db.definitions[0].fieldAttributes[2] = 9;
  db.definitions[0].fieldTextLists[1] = {"a", "b"};
  db.definitions[0].fieldNumberLists[2] = {3};
  db.definitions[0].memo = "memo";
  db.types[1].nameSource = 1;
  db.types[1].layoutTag = -3;  // any tag below -1 carries a name source
  db.types[1].entries[0].texts = {"alpha"};
  db.types[1].entries[1].texts = {"beta"};
  // Empty names leave the first text slot to supply the data names, so entry 1 resolves to "beta".
  db.definitions[1].dataNames = {"", ""};
  db.types[2].nameSource = 2;
  db.types[2].layoutTag = 0;  // the plain layout: field count first
  db.definitions[2].dataNames = {"", ""};
  return db;
}

// Each test gets its own TempGameFolder for the files it writes. SetUp zeroes gDbReadPastEnd so
// counts from one test cannot leak into the next.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { gDbReadPastEnd = 0; }
  // Saves source as the ".dat" and ".project" pair under the data root, then loads it into a
  // freshly reset user-kind database and returns the loader's result. A failed load can still
  // leave types in into, as TrailingByteMayDifferFromTheVersion checks.
  bool LoadFrom(const Database& source, const DatabaseFileOptions& options, Database& into) {
    SaveDatabaseFiles(gStartup.dataRoot, "BasicData/DataBase", source, options);
    into = Database();
    into.kind = kUserDb;
    return LoadDatabaseFiles(into, "BasicData/DataBase");
  }
  TempGameFolder folder;
};

// One file layout per instance: the version written, the envelope kind, whether texts are written
// as UTF-8, and the protection seed.
struct DatCase {
  uint8_t version;
  EnvelopeKind kind;
  bool utf8;
  uint8_t seed;
};

class DatabaseLayouts : public DatabaseTest, public ::testing::WithParamInterface<DatCase> {};

TEST_P(DatabaseLayouts, RoundTrip) {
  const DatCase& c = GetParam();
  DatabaseFileOptions options;
  options.version = c.version;
  // The trailing byte stays at 0xC1 while the version varies, so most cases also show that the two
  // bytes need not match.
  options.trailing = 0xC1;
  options.envelope.kind = c.kind;
  options.envelope.utf8 = c.utf8;
  options.envelope.protectionSeed = c.seed;
  // A nonzero third seed makes the scrambled and protected bodies actually pass through the
  // scramble.
  if (c.kind != EnvelopeKind::Plain) options.envelope.seeds[2] = 0x5A;
  Database source = SampleDatabase();
  // Non-ASCII text exercises both text encodings. It is read back below through GetString(0, 1,
  // 1).
  source.types[0].entries[1].texts[0] = "日本語";
  Database db;
  ASSERT_TRUE(LoadFrom(source, options, db));
  EXPECT_EQ(gDatabaseVersion, c.version);
  ASSERT_EQ(db.GetTypeCount(), 3);
  EXPECT_EQ(db.types[0].layoutTag, -1);
  EXPECT_EQ(db.types[1].layoutTag, -3);
  EXPECT_EQ(db.types[1].nameSource, 1);
  // Type 2 was saved with tag 0 and loads back as -2.
  EXPECT_EQ(db.types[2].layoutTag, -2);
  EXPECT_EQ(db.types[2].nameSource, 0);  // the plain layout carries no name source
  EXPECT_EQ(db.GetInt(0, 2, 2), 21);
  EXPECT_EQ(db.GetString(0, 1, 1), "日本語");
  EXPECT_EQ(db.GetTypeName(0), "Items");
  EXPECT_EQ(db.GetFieldName(0, 2), "f2");
  EXPECT_EQ(db.definitions[0].memo, "memo");
  // Files of version 0xC0 bring back no defaults, attributes or text lists, so each reads as zero
  // or empty; every other version restores the values SampleDatabase set.
  bool full = c.version != 0xC0;
  EXPECT_EQ(db.definitions[0].DefaultOf(0), full ? 5 : 0);
  EXPECT_EQ(db.definitions[0].fieldAttributes[2], full ? 9 : 0);
  EXPECT_EQ(db.definitions[0].fieldTextLists[1], full ? (std::vector<std::string>{"a", "b"}) : std::vector<std::string>{});
  // projectSeed carries the protection seed only for the protected envelope; the other kinds read
  // 0.
  EXPECT_EQ(db.projectSeed, c.kind == EnvelopeKind::Protected ? c.seed : 0);
  EXPECT_EQ(gDbReadPastEnd, 0);
}

// Covers each version, each envelope kind and both text encodings; the last case pairs the oldest
// version with protection.
INSTANTIATE_TEST_SUITE_P(Versions, DatabaseLayouts,
                         ::testing::Values(DatCase{0xC2, EnvelopeKind::Plain, true, 0},
                                           DatCase{0xC1, EnvelopeKind::Scrambled, false, 0},
                                           DatCase{0xC0, EnvelopeKind::Plain, true, 0},
                                           DatCase{0xC2, EnvelopeKind::Protected, true, 0x9C},
                                           DatCase{0xC0, EnvelopeKind::Protected, false, 0x21}));

// Reading a cell of the other class gives 0 or "<<ERROR>>" without counting as a read past the
// end. A missing type or field raises gDbReadPastEnd once per call. An entry number outside an
// existing type returns the field's default: (0, 3, 0) gives 5 and (0, -1, 2) gives 7 from the
// defaults {5, 0, 7}. GetString also copies its result into the optional out-parameter.
TEST_F(DatabaseTest, CellGuards) {
  Database db = SampleDatabase();
  db.kind = kUserDb;
  struct Case {
    int32_t type, data, field;
    int32_t intResult;
    const char* textResult;
    bool reported;
  };
  const Case cases[] = {
      {0, 1, 0, 10, "<<ERROR>>", false},  // integer field, read as text
      {0, 1, 1, 0, "text1", false},       // text field, read as integer
      {0, 1, 2, 11, "<<ERROR>>", false},
      {0, 3, 0, 5, "<<ERROR>>", true},    // data past the end: the field's default
      {0, 3, 1, 0, "<<ERROR>>", true},    // a default the definition has
      {0, -1, 2, 7, "<<ERROR>>", true},
      {0, 0, 3, 0, "<<ERROR>>", true},    // field past the end
      {0, 0, -1, 0, "<<ERROR>>", true},
      {3, 0, 0, 0, "<<ERROR>>", true},    // type past the end
      {-1, 0, 0, 0, "<<ERROR>>", true},
  };
  for (const Case& c : cases) {
    // Cleared before each call so every expected count reflects that call alone.
    gDbReadPastEnd = 0;
    EXPECT_EQ(db.GetInt(c.type, c.data, c.field), c.intResult) << c.type << "," << c.data << "," << c.field;
    EXPECT_EQ(gDbReadPastEnd, c.reported ? 1 : 0);
    gDbReadPastEnd = 0;
    std::string extra;
    EXPECT_EQ(db.GetString(c.type, c.data, c.field, &extra), c.textResult);
    EXPECT_EQ(extra, c.textResult);
    EXPECT_EQ(gDbReadPastEnd, c.reported ? 1 : 0);
  }
  // A definition without a default for the field reads 0.
  db.definitions[0].fieldDefaults.clear();
  EXPECT_EQ(db.GetInt(0, 9, 0), 0);
  // With no definitions at all, a read beyond the entries still answers 0 rather than failing.
  db.definitions.clear();
  EXPECT_EQ(db.GetInt(0, 9, 0), 0);

  // Writes: matching class stores, the other class and missing cells refuse.
  EXPECT_TRUE(db.SetInt(0, 0, 2, 99));
  // The returned address points at the stored cell, so the value just written is visible through
  // it.
  EXPECT_EQ(*db.GetIntFieldAddress(0, 0, 2), 99);
  EXPECT_FALSE(db.SetInt(0, 0, 1, 1));
  EXPECT_TRUE(db.SetString(0, 0, 1, "new"));
  EXPECT_FALSE(db.SetString(0, 0, 0, "x"));
  // Entry, field and type past the end, and negative type and entry numbers: every one refuses
  // both writes and yields no address.
  for (auto [t, d, f] : {std::tuple{0, 3, 0}, {0, 0, 3}, {5, 0, 0}, {-1, 0, 0}, {0, -1, 0}}) {
    EXPECT_FALSE(db.SetInt(t, d, f, 1));
    EXPECT_FALSE(db.SetString(t, d, f, "x"));
    EXPECT_EQ(db.GetIntFieldAddress(t, d, f), nullptr);
  }
  // A text field never yields an integer address, even though the cell exists.
  EXPECT_EQ(db.GetIntFieldAddress(0, 0, 1), nullptr);
}

// Unlike the user database, the changeable kind answers true to a write with no type to hold it,
// while still counting the access as past the end.
TEST_F(DatabaseTest, ChangeableDatabaseWithoutTypesReportsEveryAccess) {
  Database db;
  db.kind = kChangeableDb;
  EXPECT_EQ(db.GetInt(0, 0, 0), 0);
  EXPECT_EQ(gDbReadPastEnd, 1);
  gDbReadPastEnd = 0;
  EXPECT_TRUE(db.SetInt(0, 0, 0, 5));
  EXPECT_EQ(gDbReadPastEnd, 1);
}

// Growing to 1000 entries keeps entry 1's integer cell at the same address, so pointers taken
// earlier stay valid. New entries take the field defaults: entry 999 reads 5 and 7 for the integer
// fields and "" for the text. dataNames grows and shrinks with the entry count.
TEST_F(DatabaseTest, ResizeKeepsCellAddressesAndAppliesDefaults) {
  Database db = SampleDatabase();
  int32_t* cell = db.GetIntFieldAddress(0, 1, 2);
  ASSERT_NE(cell, nullptr);
  db.ResizeType(0, 1000);
  EXPECT_EQ(db.GetIntFieldAddress(0, 1, 2), cell);
  EXPECT_EQ(db.GetDataCount(0), 1000);
  EXPECT_EQ(db.GetInt(0, 999, 0), 5);
  EXPECT_EQ(db.GetInt(0, 999, 2), 7);
  EXPECT_EQ(db.GetString(0, 999, 1), "");
  EXPECT_EQ(db.definitions[0].dataNames.size(), 1000u);
  db.ResizeType(0, 2);
  EXPECT_EQ(db.GetDataCount(0), 2);
  EXPECT_EQ(db.definitions[0].dataNames.size(), 2u);
  EXPECT_EQ(db.GetIntFieldAddress(0, 1, 2), cell);
  // Requests above kMaxDataEntries are cut down to that limit.
  db.ResizeType(0, 0x7FFFFFFF);  // capped
  EXPECT_EQ(db.GetDataCount(0), kMaxDataEntries);
  // A negative size leaves GetDataCount reporting -1, the value a type with no entries reports in
  // the sound list test.
  db.ResizeType(0, -5);
  EXPECT_EQ(db.GetDataCount(0), -1);
  db.ResizeType(7, 3);  // missing type: reported, nothing changes
  EXPECT_EQ(db.GetTypeCount(), 3);
}

// Names come from a type's own dataNames, or with source 1 from the first text slot. Source 2
// borrows from the nearest earlier type whose source differs. Sources in the 10000 range name a
// type in the linked system database.
TEST_F(DatabaseTest, DataNamesFollowTheirSource) {
  Database db = SampleDatabase();
  // Linking the database to itself makes source 10001 resolve to its own type 1.
  db.systemDb = &db;
  EXPECT_EQ(db.GetDataName(0, 1), "ether");
  EXPECT_EQ(db.GetDataName(1, 1), "beta");
  EXPECT_EQ(db.GetDataName(2, 0), "alpha");  // source 2 walks back to type 1
  db.types[0].nameSource = 2;
  db.types[1].nameSource = 2;
  EXPECT_EQ(db.GetDataName(2, 0), LookupMessage("×NoData"));  // no earlier type with another source
  db.types[0].nameSource = 10005;
  EXPECT_EQ(db.GetDataName(0, 0), LookupMessage("×NoData"));  // system type 5 does not exist
  db.types[0].nameSource = 10001;
  db.types[1].nameSource = 1;
  // Type 0 borrows from linked type 1, which takes its names from its text slots, so entry 1 reads
  // "beta".
  EXPECT_EQ(db.GetDataName(0, 1), "beta");
  db.types[1].nameSource = 10001;
  EXPECT_EQ(db.GetDataName(0, 1), LookupMessage("×NoData"));  // the linked type has the same source
  db.types[0].nameSource = 20001;             // user database not linked
  EXPECT_EQ(db.GetDataName(0, 1), "");
  db.types[0].nameSource = 77;
  EXPECT_EQ(db.GetDataName(0, 1), "");
  // The ".project" may name more entries or types than the ".dat" holds.
  db.types[1].nameSource = 1;
  // Entry 4 exists in the names but not in the type's entries, so there is no text to take.
  db.definitions[1].dataNames.resize(5);
  EXPECT_EQ(db.GetDataName(1, 4), LookupMessage("×NoData"));
  db.types.pop_back();
  EXPECT_EQ(db.GetDataName(2, 0), LookupMessage("×NoData"));
  // A third argument of 51 makes the lookup answer with the loop message instead of a name.
  EXPECT_EQ(db.GetDataName(0, 0, 51), LookupMessage("×LoopError"));
  EXPECT_EQ(db.GetTypeName(9), LookupMessage("×NoData"));
  EXPECT_EQ(db.GetFieldName(0, 9), LookupMessage("×NoData"));
}

// Only gUserDatabase holds types here, so index slot 2 carries all the names checked. Duplicate
// names resolve to their lowest number. ShiftDataNumberIndex takes the slot, the type, the first
// number to move and the amount. Shifting from 1 by 2 moves "ether" from 1 to 3 and leaves
// "potion" at 0. Shifting from 0 by -2 brings "ether" back to 1, while "potion" ends at -1.
TEST_F(DatabaseTest, IndexesPreferTheLowestNumberAndShift) {
  Database db = SampleDatabase();
  gUserDatabase = db;
  gUserDatabase.kind = kUserDb;
  // Emptied so the system and changeable databases add nothing to the indexes.
  gSystemDatabase = Database();
  gChangeableDatabase = Database();
  BuildDatabaseIndexes();
  EXPECT_EQ(gTypeNameIndex[2].at("Names"), 1);
  EXPECT_EQ(gDataNameIndex[2][0].at("potion"), 0);
  EXPECT_EQ(gDataNameIndex[2][1].at("beta"), 1);
  EXPECT_EQ(gFieldNameIndex[2][0].at("f1"), 1);
  ShiftDataNumberIndex(2, 0, 1, 2);
  EXPECT_EQ(gDataNameIndex[2][0].at("ether"), 3);
  EXPECT_EQ(gDataNameIndex[2][0].at("potion"), 0);
  ShiftDataNumberIndex(2, 0, 0, -2);
  EXPECT_EQ(gDataNameIndex[2][0].at("potion"), -1);
  EXPECT_EQ(gDataNameIndex[2][0].at("ether"), 1);
  // Neither an absent type nor an absent slot may throw or change anything.
  ShiftDataNumberIndex(2, 99, 0, 1);  // a type without an index is left alone
  ShiftDataNumberIndex(5, 0, 0, 1);
}

// Offsets in a plain ".dat" of SampleDatabase: header, version, type count, then type 0 with
// the tag -1, its field count, three kinds and its entry count.
constexpr size_t kTypeCount = 11, kFieldCount = 19, kFirstKind = 23, kEntryCount = 35;

// Each patch replaces one 32-bit value. The loader must refuse it: a field count of 101, kinds out
// of order, a kind of no class or outside its class's range, and counts too large or negative.
// Every cut of the file is refused as well. A wrong version leaves no types and, under test play,
// writes the file's path to the error log.
TEST_F(DatabaseTest, DamagedDatFilesAreRefused) {
  Database source = SampleDatabase();
  std::vector<uint8_t> dat = WriteDatabaseDat(source);
  std::vector<uint8_t> project = WriteDatabaseProject(source);
  // Traced offsets: the version byte at 10 (patched at 284), the type count at 11, type 0's tag at
  // 15, its field count at 19, the kinds at 23, 27 and 31, and its entry count at 35.
  ASSERT_EQ(PeekInt32(dat, kFieldCount), 3);
  ASSERT_EQ(PeekInt32(dat, kFirstKind), 1000);
  ASSERT_EQ(PeekInt32(dat, kEntryCount), 3);
  // The ".project" stays valid throughout, so every refusal comes from the damaged ".dat".
  folder.Write("BasicData/DataBase.project", project);
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;
  };
  const Patch patches[] = {
      {"type count", kTypeCount, 1 << 28},     {"negative type count", kTypeCount, -1},
      {"field count", kFieldCount, 101},       {"negative field count", kFieldCount, -4},
      {"kind out of order", kFirstKind, 1001}, {"kind of no class", kFirstKind, 3000},
      {"kind far out", kFirstKind, 1999},      {"entry count", kEntryCount, 1 << 26},
      {"negative entry count", kEntryCount, -1},
  };
  for (const Patch& p : patches) {
    // Each patch starts from an undamaged copy, so only one value differs.
    std::vector<uint8_t> bytes = dat;
    PatchInt32(bytes, p.offset, p.value);
    folder.Write("BasicData/DataBase.dat", bytes);
    Database db;
    EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase")) << p.what;
    // Even a refused load must leave every entry's integer array the size its type expects, so
    // later reads cannot index past it.
    for (const DatabaseType& type : db.types)
      for (const DataEntry& entry : type.entries) EXPECT_EQ(entry.ints.size(), static_cast<size_t>(type.IntFieldCount()));
  }
  for (size_t cut = 0; cut < dat.size(); ++cut) {
    folder.Write("BasicData/DataBase.dat", std::vector<uint8_t>(dat.begin(), dat.begin() + static_cast<std::ptrdiff_t>(cut)));
    Database db;
    EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase")) << "cut at " << cut;
  }
  // A wrong version leaves an empty database, and test play logs why.
  std::vector<uint8_t> bytes = dat;
  bytes[10] = 0xC3;
  folder.Write("BasicData/DataBase.dat", bytes);
  Database db;
  // Saved and restored, because gStartup is shared by every test in the program.
  bool testPlay = gStartup.testPlay;
  gStartup.testPlay = true;
  EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase"));
  gStartup.testPlay = testPlay;
  EXPECT_EQ(db.GetTypeCount(), 0);
  std::ifstream log(ErrorLogPath());
  std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find(folder.DataPath("BasicData/DataBase.dat")), std::string::npos) << logged;
}

// With a sound ".dat", every shorter ".project" is refused. So are per-field lists longer than the
// type's fields: four defaults for three fields, 101 attributes, and three text lists for the
// one-field type 1.
TEST_F(DatabaseTest, DamagedProjectFilesAreRefused) {
  Database source = SampleDatabase();
  folder.Write("BasicData/DataBase.dat", WriteDatabaseDat(source));
  std::vector<uint8_t> project = WriteDatabaseProject(source);
  for (size_t cut = 0; cut < project.size(); ++cut) {
    folder.Write("BasicData/DataBase.project",
                 std::vector<uint8_t>(project.begin(), project.begin() + static_cast<std::ptrdiff_t>(cut)));
    Database db;
    EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase")) << "cut at " << cut;
  }
  // Per-field lists longer than the field count, and more than 100 attributes.
  Database longLists = source;
  longLists.definitions[0].fieldDefaults.resize(4);
  folder.Write("BasicData/DataBase.project", WriteDatabaseProject(longLists));
  Database db;
  EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase"));
  longLists = source;
  longLists.definitions[0].fieldAttributes.resize(101);
  folder.Write("BasicData/DataBase.project", WriteDatabaseProject(longLists));
  EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase"));
  longLists = source;
  longLists.definitions[1].fieldTextLists.resize(3);
  folder.Write("BasicData/DataBase.project", WriteDatabaseProject(longLists));
  EXPECT_FALSE(LoadDatabaseFiles(db, "BasicData/DataBase"));
}

// A trailing byte of 0xC2 after version 0xC0 is accepted, but 0xC3 fails the load.
TEST_F(DatabaseTest, TrailingByteMayDifferFromTheVersion) {
  DatabaseFileOptions options;
  options.version = 0xC0;
  options.trailing = 0xC2;
  Database db;
  EXPECT_TRUE(LoadFrom(SampleDatabase(), options, db));
  options.trailing = 0xC3;
  EXPECT_FALSE(LoadFrom(SampleDatabase(), options, db));
  EXPECT_EQ(db.GetTypeCount(), 3);  // the types read stay
}

// After LoadDatabases, system types 1 and 2 hold ten spare entries: 4 + 10 = 14 and -1 + 10 = 9.
// Type 0 keeps its 4. The base-count queries report the counts before padding, -1 for the empty
// type. The changeable database's field classes, defaults and initial entry counts come from the
// saved CDataBase files, whose contents match SampleDatabase.
TEST_F(DatabaseTest, LoadDatabasesGivesSoundListsTenSpareEntries) {
  Database system;
  for (int t = 0; t < 4; ++t) AddDatabaseType(system, "t" + std::to_string(t), {2}, t == 2 ? 0 : 4);
  SaveDatabaseFiles(gStartup.dataRoot, "BasicData/SysDataBase", system);
  SaveDatabaseFiles(gStartup.dataRoot, "BasicData/DataBase", SampleDatabase());
  Database changeable = SampleDatabase();
  SaveDatabaseFiles(gStartup.dataRoot, "BasicData/CDataBase", changeable);
  LoadDatabases(false);
  EXPECT_EQ(gSystemDatabase.GetDataCount(1), 14);
  EXPECT_EQ(gSystemDatabase.GetDataCount(2), 9);  // no entries: -1 + 10
  EXPECT_EQ(gSystemDatabase.GetDataCount(0), 4);
  EXPECT_EQ(SystemSoundListBaseCount(0), 4);
  int counts[3] = {};
  StoreSystemListBaseCounts(counts);
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(counts[1], -1);
  EXPECT_EQ(counts[2], 4);
  EXPECT_EQ(gUserDatabase.kind, kUserDb);
  ASSERT_EQ(gChangeableFieldClasses.size(), 3u);
  EXPECT_EQ(gChangeableFieldClasses[0], (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(gChangeableFieldDefaults[0], (std::vector<int32_t>{5, 0, 7}));
  EXPECT_EQ(gChangeableInitialDataCounts, (std::vector<int32_t>{3, 2, 2}));
}

// A type with no fields still has its entry count bounded: 3 loads, but kMaxEntriesWithoutFields +
// 1 is refused.
TEST_F(DatabaseTest, TypeWithoutFieldsHasABoundedEntryCount) {
  Database db;
  AddDatabaseType(db, "empty", {}, 3);
  Database loaded;
  ASSERT_TRUE(LoadFrom(db, {}, loaded));
  EXPECT_EQ(loaded.GetDataCount(0), 3);
  db.types[0].entries.resize(kMaxEntriesWithoutFields + 1);
  EXPECT_FALSE(LoadFrom(db, {}, loaded));
}

// The loader ends the process with code 1 when the files are absent, so the load runs in a child
// process.
TEST(DatabaseDeathTest, MissingFileEndsTheProgram) {
  TempGameFolder folder;
  EXPECT_EXIT(
      {
        Database db;
        LoadDatabaseFiles(db, "BasicData/DataBase");
      },
      ::testing::ExitedWithCode(1), "");
}

// Both files are damaged protected files. The first is cut at 12 bytes, inside the protection
// block. The second has a block of zero counted bytes with its seed byte omitted; its body is a
// version byte, a zero type count and a trailing byte. Each ends the process with code 1 and
// renames the ".dat" with a ".broken" suffix, which the parent sees once the child exits.
TEST(DatabaseDeathTest, ProtectedFileWithoutItsSeedIsDamaged) {
  DatabaseFileOptions options;
  options.envelope.kind = EnvelopeKind::Protected;
  std::vector<uint8_t> cutInTheBlock = WriteDatabaseDat(Database(), options);
  cutInTheBlock.resize(12);
  // A protection block with no counted bytes: no ".project" seed.
  ByteWriter body;
  body.Byte(0xC2);
  body.Int32(0);
  body.Byte(0xC2);
  options.envelope.omitProtectionSeed = true;
  std::vector<uint8_t> noSeedByte = WrapDataFile(body.bytes, HeaderForm::DataFile, options.envelope);
  for (const std::vector<uint8_t>& dat : {cutInTheBlock, noSeedByte}) {
    TempGameFolder folder;
    folder.Write("BasicData/DataBase.dat", dat);
    folder.Write("BasicData/DataBase.project", WriteDatabaseProject(Database()));
    EXPECT_EXIT(
        {
          Database db;
          LoadDatabaseFiles(db, "BasicData/DataBase");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(std::filesystem::exists(folder.DataPath("BasicData/DataBase.dat.broken"))) << dat.size();
  }
}

// Types 0 and 1 go through the save-stream form. Reading must use every byte without overrun and
// restore the name source, even 30002, along with the kinds and every cell. The tag always reads
// back as -2, whatever it was.
TEST(DatabaseSaveForm, TypesReadBackWithTheirNameSource) {
  Database db = SampleDatabase();
  db.types[1].nameSource = 30002;
  db.types[1].layoutTag = -5;  // a save always carries -2
  db.types[0].entries[2].texts[0] = "日本語";
  for (size_t t = 0; t < 2; ++t) {
    SaveStream stream;
    stream.BeginRead(SavedBytes(db.types[t]));
    DatabaseType read;
    ASSERT_TRUE(ReadDatabaseType(read, stream)) << t;
    EXPECT_FALSE(stream.overrun);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(read.layoutTag, -2);
    EXPECT_EQ(read.nameSource, db.types[t].nameSource);
    EXPECT_EQ(read.fieldKinds, db.types[t].fieldKinds);
    ASSERT_EQ(read.entries.size(), db.types[t].entries.size());
    for (size_t d = 0; d < read.entries.size(); ++d) {
      EXPECT_EQ(read.entries[d].ints, db.types[t].entries[d].ints);
      EXPECT_EQ(read.entries[d].texts, db.types[t].entries[d].texts);
    }
  }
}

// A save of version 124 gets its old text codes rewritten to the current form; version 125 keeps
// the text as stored.
TEST(DatabaseSaveForm, TextsOfSavesOlderThanVersion125HaveTheirDisplayCodesUpgraded) {
  const std::string old("\x01\x02\x0e\x0e\x10\x01Hi", 8);  // the old colour code
  const std::string current("\x01\x06\x02\x0e\x0e\x10\x01Hi", 9);
  Database db = SampleDatabase();
  db.types[0].entries[0].texts[0] = old;
  for (int16_t version : {int16_t{124}, int16_t{125}}) {
    SaveStream stream;
    stream.BeginRead(SavedBytes(db.types[0]));
    stream.version = version;
    DatabaseType read;
    ASSERT_TRUE(ReadDatabaseType(read, stream)) << version;
    EXPECT_EQ(read.entries[0].texts[0], version == 124 ? current : old) << version;
  }
}

// Every truncation must set the overrun flag. The save form's offsets are: tag at 0, name source
// at 4, field count at 8, kinds at 12, 16 and 20, and the entry count at 24. So 1001 at 12 breaks
// the order of the first kind, and 3000 at 16 gives the second kind no class. Each patch is
// refused with overrun set, and any entries built keep integer arrays of the type's size.
TEST(DatabaseSaveForm, DamagedOrShortTypesSetTheOverrunFlag) {
  DatabaseType type = SampleDatabase().types[0];
  std::vector<uint8_t> saved = SavedBytes(type);
  ExpectEveryCutOverruns<DatabaseType>(
      saved, [](DatabaseType& read, SaveStream& stream) { return ReadDatabaseType(read, stream); });
  // Offsets: tag, name source, field count, three kinds, entry count.
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;
  };
  const Patch patches[] = {
      {"field count above 100", 8, 101}, {"negative field count", 8, -1},
      {"kind out of order", 12, 1001},   {"kind of no class", 16, 3000},
      {"entry count", 24, 1 << 24},      {"negative entry count", 24, -3},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bytes = saved;
    PatchInt32(bytes, p.offset, p.value);
    SaveStream stream;
    stream.BeginRead(bytes);
    DatabaseType read;
    EXPECT_FALSE(ReadDatabaseType(read, stream)) << p.what;
    EXPECT_TRUE(stream.overrun) << p.what;
    for (const DataEntry& entry : read.entries) EXPECT_EQ(entry.ints.size(), static_cast<size_t>(read.IntFieldCount()));
  }
}

}  // namespace
