// Variable ids decode to the right storage, the interpreter maps its own ids, and the save block
// round-trips and refuses damaged input.
#include <climits>

#include "data/save_stream.h"
#include "services/shell_requests.h"
#include "tests/interp/interp_fixture.h"

namespace interptest {
namespace {

using VariableStoreTest = InterpTest;

TEST_F(VariableStoreTest, LiteralsAndTextsOfNumbersDecode) {
  // Ids below the variable ranges, negative ones and INT_MIN included, read as themselves and have
  // no text. 8000000 + n reads a random number from 0 to n, and 4000000 and 16000000 read 0
  // without logging.
  struct Case {
    int32_t id;
    int32_t number;
    const char* text;
  } cases[] = {
      {123, 123, "<<ERROR>>"}, {-5, -5, "<<ERROR>>"}, {0, 0, "<<ERROR>>"}, {999999, 999999, "<<ERROR>>"},
      {INT_MIN, INT_MIN, "<<ERROR>>"}, {8000000, 0, "<<ERROR>>"},  // random 0..0
      {4000000, 0, "<<ERROR>>"},       {16000000, 0, "<<ERROR>>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gVariables.GetNumber(c.id), c.number) << c.id;
    EXPECT_EQ(gVariables.GetString(c.id), c.text) << c.id;
  }
  // 8000009 must stay within 0..9 over fifty draws.
  for (int i = 0; i < 50; ++i) {
    int32_t r = gVariables.GetNumber(8000000 + 9);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 9);
  }
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(VariableStoreTest, StringVariableReadAsNumberReportsAndGivesMinusOne) {
  // Reading a string variable as a number yields -1 and logs the id, while its text stays
  // readable; an unset string slot reads empty.
  gVariables.SetString(3000000, "abc");
  EXPECT_EQ(gVariables.GetNumber(3000000), -1);
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "呼び出しIDが不適切です => ID 3000000")) << "[" << log << "]" << gScene.state;
  EXPECT_EQ(gVariables.GetString(3000000), "abc");
  EXPECT_EQ(gVariables.GetString(3000007), "");
}

TEST_F(VariableStoreTest, MapSelfVariablesGrowOnWriteAndFollowTheMap) {
  gGameMap.mapId = 3;
  // Map self ids 1000000 + k live under the current map: with map 3 and k = 5, the store grows to
  // 4 maps, one event and 6 slots.
  gVariables.SetNumber(1000000 + 5, 7);
  ASSERT_EQ(gVariables.mapSelf.size(), 4u);
  ASSERT_EQ(gVariables.mapSelf[3].size(), 1u);
  EXPECT_EQ(gVariables.mapSelf[3][0].size(), 6u);
  EXPECT_EQ(gVariables.GetNumber(1000000 + 5), 7);
  gGameMap.mapId = 2;
  // Each map has its own slots, so map 2 reads 0.
  EXPECT_EQ(gVariables.GetNumber(1000000 + 5), 0);
  // The override names the map once.
  gVariables.mapOverride = 3;
  EXPECT_EQ(gVariables.GetNumber(1000000 + 5), 7);
  EXPECT_EQ(gVariables.mapOverride, -1);
  EXPECT_EQ(gVariables.GetNumber(1000000 + 5), 0);
  // No map: nothing stored, 0 read.
  gGameMap.mapId = -1;
  gVariables.SetNumber(1000000 + 5, 9);
  EXPECT_EQ(gVariables.GetNumber(1000000 + 5), 0);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(VariableStoreTest, VariableSetsKeepTheirSizesAndNameTheSizeToConfigure) {
  gVariables.SetNumber(2000000 + 99, 1);
  EXPECT_EQ(gVariables.GetNumber(2000000 + 99), 1);
  EXPECT_EQ(TakeLog(), "");
  // The normal set stays at its size: 2000099 fits, while 2000100 is refused, and the log asks for
  // 101 entries and puts the id on its own line.
  gVariables.SetNumber(2000000 + 100, 1);
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "通常変数のサイズを101個に増やしてください")) << log;
  EXPECT_TRUE(Logged(log, "\r\n2000100\r\n")) << log;
  // 2300000 is the first id of spare set 3, which has no room, so the log asks for 1 and the read
  // gives 0.
  gVariables.SetNumber(2300000, 1);
  log = TakeLog();
  EXPECT_TRUE(Logged(log, "予備変数3のサイズを1個に増やしてください")) << log;
  EXPECT_EQ(gVariables.GetNumber(2300000), 0);
  // Refused writes do not grow the set.
  EXPECT_EQ(gVariables.variableSets[0].size(), static_cast<size_t>(kNormalVariables));
}

TEST_F(VariableStoreTest, CommonSelfSlotsSplitIntoNumbersAndTexts) {
  // Common self ids are 15000000 + event × 100 + slot. 107 is event 1 slot 7, which lands in the
  // text list at index 2, so slots 5 to 9 hold texts and slot 10 holds a number.
  gVariables.SetString(15000000 + 107, "x");
  EXPECT_EQ(gVariables.GetString(15000000 + 107), "x");
  EXPECT_EQ(gVariables.commonSelfStrings[1][2], "x");
  EXPECT_EQ(TakeLog(), "");
  gVariables.SetString(15000000 + 110, "y");
  EXPECT_TRUE(Logged(TakeLog(), "文字列をコモンセルフの整数域に代入しようとしました"));
  gVariables.SetNumber(15000000 + 107, 1);
  EXPECT_TRUE(Logged(TakeLog(), "整数をコモンセルフの文字列域に代入しようとしました"));
  gVariables.SetNumber(15000000 + 110, 4);
  EXPECT_EQ(gVariables.GetNumber(15000000 + 110), 4);
  // The refused write of a number into slot 7 stored nothing, so the slot still reads 0 as a
  // number.
  EXPECT_EQ(gVariables.GetNumber(15000000 + 107), 0);
  // A common event beyond the list: numbers are not stored, texts grow the list.
  gVariables.SetNumber(15000000 + 900, 4);
  EXPECT_EQ(gVariables.GetNumber(15000000 + 900), 0);
  gVariables.SetString(15000000 + 905, "z");
  EXPECT_EQ(gVariables.GetString(15000000 + 905), "z");
  EXPECT_EQ(TakeLog(), "");
  // 1500000 falls in no range, and the log names it as the id being read.
  gVariables.GetNumber(1500000);
  EXPECT_TRUE(Logged(TakeLog(), "読込先IDが1500000"));
}

TEST_F(VariableStoreTest, IsNumericFollowsTheKinds) {
  // Each pair sits on an edge between ranges, such as common self slot 4 against 5 and 9 against
  // 10, or the first and last string ids.
  struct Case {
    int32_t id;
    bool numeric;
  } cases[] = {
      {5, true},         {-5, true},        {9100000 + 9, false}, {9100000 + 8, true},  {9199999, false},
      {3000000, false},  {3999999, false},  {2000000, true},      {1600004, true},      {1600005, false},
      {1600009, false},  {1600010, true},   {15000105, false},    {15000110, true},     {9900000, false},
      {9000000, true},   {INT_MIN, true},   {INT_MAX, true},      {1100000000, false},  {1250000000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(gVariables.IsNumeric(c.id), c.numeric) << c.id;
}

TEST_F(VariableStoreTest, DatabaseCellsGrowTheChangeableTypeOnReadUnlessGiven) {
  gChangeableDatabase.types.resize(2);
  gChangeableDatabase.types[1].fieldKinds = {1000, 2000};
  gChangeableDatabase.ResizeType(1, 2);
  // Cell ids pack 1100000000 + type × 1000000 + data × 100 + field; this one is type 1, data 5,
  // field 0.
  const int32_t cell = 1100000000 + 1 * 1000000 + 5 * 100 + 0;
  Database copy = gChangeableDatabase;
  // Given an explicit database, the read leaves that database's data count at 2.
  EXPECT_EQ(gVariables.GetNumber(cell, &copy), 0);
  EXPECT_EQ(copy.GetDataCount(1), 2);
  TakeLog();
  // Reading from the changeable database itself grows type 1 to 6 entries so that data 5 exists;
  // the log from the read of the copy was dropped just before.
  EXPECT_EQ(gVariables.GetNumber(cell), 0);
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 6);
  gVariables.SetNumber(cell, 42);
  EXPECT_EQ(gVariables.GetNumber(cell), 42);
  // Field 0 has kind 1000 and is numeric; field 1 has kind 2000 and holds text.
  EXPECT_TRUE(gVariables.IsNumeric(cell));
  EXPECT_FALSE(gVariables.IsNumeric(cell + 1));
  gVariables.SetString(cell + 1, "t");
  EXPECT_EQ(gVariables.GetString(cell + 1), "t");
  EXPECT_EQ(TakeLog(), "");
  gVariables.SetNumber(cell + 1, 3);
  EXPECT_TRUE(Logged(TakeLog(), "可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"));
  // 1200000000 has no storage behind it, so the write is refused.
  gVariables.SetNumber(1200000000, 3);
  EXPECT_TRUE(Logged(TakeLog(), "変数処理:エラー、代入できません"));
  // Database ids leave the map override in place; the interpreter's wrappers put it back.
  gVariables.mapOverride = 7;
  gVariables.GetNumber(cell);
  EXPECT_EQ(gVariables.mapOverride, 7);
}

TEST_F(VariableStoreTest, GetAddressPointsAtLiveStorage) {
  // GetAddress hands back a pointer into the store itself, so writing through it changes what
  // GetNumber reads.
  int32_t* normal = gVariables.GetAddress(2000000 + 3, -1);
  ASSERT_NE(normal, nullptr);
  *normal = 11;
  EXPECT_EQ(gVariables.GetNumber(2000003), 11);
  // One past the end of the normal set has no address.
  EXPECT_EQ(gVariables.GetAddress(2000000 + kNormalVariables, -1), nullptr);
  // 1600002 with common event 1 resolves to 15000102. The direct id accepts event 0 but not -1,
  // and the 1600000 form needs an event.
  int32_t* self = gVariables.GetAddress(1600002, 1);
  ASSERT_NE(self, nullptr);
  *self = 5;
  EXPECT_EQ(gVariables.GetNumber(15000102), 5);
  EXPECT_EQ(gVariables.GetAddress(15000102, 0), self);
  EXPECT_EQ(gVariables.GetAddress(15000102, -1), nullptr);
  EXPECT_EQ(gVariables.GetAddress(1600002, -1), nullptr);
  // Text slots, events beyond the list, string variables and literals have no int address.
  EXPECT_EQ(gVariables.GetAddress(1600005, 1), nullptr);
  EXPECT_EQ(gVariables.GetAddress(15000999, 1), nullptr);
  EXPECT_EQ(gVariables.GetAddress(3000000, 1), nullptr);
  EXPECT_EQ(gVariables.GetAddress(123, 1), nullptr);
  // Writes to existing variables keep the address.
  for (int i = 0; i < kNormalVariables; ++i) gVariables.SetNumber(2000000 + i, i);
  EXPECT_EQ(gVariables.GetAddress(2000003, -1), normal);
}

TEST_F(VariableStoreTest, EveryIdDecodesWithoutFault) {
  // Spread over the whole id space, with the edges of every range.
  std::vector<int32_t> ids = {INT_MIN, INT_MAX, -1, 0};
  // The step of 99999989 spreads about 43 ids over the full int32 range; the loop counts in int64,
  // so it cannot overflow past INT_MAX.
  for (int64_t id = INT_MIN; id <= INT_MAX; id += 99999989) ids.push_back(static_cast<int32_t>(id));
  for (int32_t edge : {1000000, 1500000, 1600000, 2000000, 3000000, 4000000, 8000000, 9000000, 9100000, 9180000,
                       9190000, 9900000, 10000000, 15000000, 16000000, 1000000000, 1100000000, 1200000000,
                       1300000000, 1400000000}) {
    ids.push_back(edge - 1);
    ids.push_back(edge);
    ids.push_back(edge + 9);
  }
  EventInterpreter run;
  run.mapEventId = 2;
  run.commonEventId = 1;
  // Each id goes through every read and write entry point, with a map event and a common event set
  // so the self-variable mappings are used too.
  for (int32_t id : ids) {
    gVariables.IsNumeric(id);
    gVariables.GetAddress(id, 1);
    run.ReadVariable(id);
    run.ReadString(id);
    run.StoreVariable(id, 1);
    run.StoreString(id, "a");
    gScene.state = 1;
  }
  // The test passes as long as none of the calls faults.
  SUCCEED();
}

// --- The interpreter's mappings ---------------------------------------------------------------

TEST_F(VariableStoreTest, RunsMapTheirOwnIds) {
  EventInterpreter run;
  run.Start(nullptr, 0, 1);
  run.mapEventId = 4;
  // A run maps 1100000 + k to map self 1000000 + mapEventId × 10 + k: event 4 with k = 3 gives
  // 1000043.
  run.StoreVariable(1100000 + 3, 8);
  EXPECT_EQ(gVariables.GetNumber(1000000 + 4 * 10 + 3), 8);
  EXPECT_EQ(run.ReadVariable(1100000 + 3), 8);
  // 1600000 + k maps to common self 15000000 + event × 100 + k, with event 1 coming from Start.
  run.StoreVariable(1600000 + 2, 6);
  EXPECT_EQ(gVariables.GetNumber(15000000 + 100 + 2), 6);
  EXPECT_EQ(run.ReadVariable(1600002), 6);
  run.StoreString(1600007, "t");
  EXPECT_EQ(gVariables.GetString(15000107), "t");
  EXPECT_EQ(run.ReadString(1600007), "t");
  EXPECT_EQ(TakeLog(), "");

  // A common event run without a map event has no map self variables.
  EventInterpreter common;
  // Started with map event -1, the run reads 0 and logs when it tries to store.
  common.Start(nullptr, -1, 1);
  EXPECT_EQ(common.ReadVariable(1100000 + 3), 0);
  common.StoreVariable(1100000 + 3, 1);
  EXPECT_TRUE(Logged(TakeLog(), "呼出元マップEvがありませんでした => 1100003"));

  // Map events with ids from 10000 on have none either: no other event's slot is touched.
  EventInterpreter far;
  far.Start(nullptr, 10000, -1);
  far.StoreVariable(1100000 + 1, 5);
  EXPECT_EQ(far.ReadVariable(1100000 + 1), 0);
  EXPECT_EQ(gVariables.GetNumber(1000000 + 1), 0);
  // With mapEventId at INT_MAX, these stores and the read of 9190001 also leave nothing and log
  // nothing.
  far.mapEventId = INT_MAX;
  far.StoreVariable(1100001, 5);
  far.StoreVariable(9190001, 5);
  EXPECT_EQ(far.ReadVariable(9190001), 0);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(VariableStoreTest, ARunKeepsTheMapItStartedOn) {
  gGameMap.mapId = 3;
  EventInterpreter run;
  // Start records the map the run began on, so later map changes do not move the run's map self
  // variables.
  run.Start(nullptr, 0, -1);
  gGameMap.mapId = 4;
  run.StoreVariable(1100000 + 1, 9);
  // The store went to map 3's slots even though the current map is now 4.
  ASSERT_GE(gVariables.mapSelf.size(), 4u);
  EXPECT_EQ(gVariables.mapSelf[3][0][1], 9);
  EXPECT_EQ(gVariables.GetNumber(1000001), 0) << "map 4 is untouched";
  EXPECT_EQ(run.ReadVariable(1100001), 9);
  // Text reads set the override too, and put it back.
  run.ReadString(3000000);
  EXPECT_EQ(gVariables.mapOverride, -1);
  run.ReadVariable(1100000000);
  EXPECT_EQ(gVariables.mapOverride, -1);
}

// --- Save block -------------------------------------------------------------------------------

std::vector<uint8_t> WriteBlock(VariableStore& store) {
  // The first pass only measures and the second writes into the buffer it sized; the bytes up to
  // Position are copied out before Release.
  SaveStream stream;
  stream.BeginMeasure();
  store.Write(stream);
  stream.BeginWrite();
  store.Write(stream);
  std::vector<uint8_t> bytes(stream.Buffer().begin(), stream.Buffer().begin() + stream.Position());
  stream.Release();
  return bytes;
}

bool ReadBlock(VariableStore& store, const std::vector<uint8_t>& bytes) {
  SaveStream stream;
  stream.BeginRead(bytes);
  // Reads as the current write version with UTF-8 text and a cleared overrun flag.
  stream.overrun = false;
  stream.version = SaveStream::kWriteVersion;
  stream.textIsUtf8 = true;
  bool ok = store.Read(stream, false);
  stream.Release();
  return ok;
}

TEST_F(VariableStoreTest, SavedTextsOlderThanVersion125HaveTheirDisplayCodesUpgraded) {
  SaveStream stream;
  const std::string old("\x01\x02\x0e\x0e\x10\x01Hi", 8);  // the old colour code
  const std::string current("\x01\x06\x02\x0e\x0e\x10\x01Hi", 9);
  VariableStore store;
  store.stringVariables = {old};
  store.commonSelfStrings = {{old}};
  std::vector<uint8_t> bytes = WriteBlock(store);
  // Read as version 124, the old text is upgraded to current in both lists; read as 125, it stays
  // as written.
  for (int16_t version : {int16_t{124}, int16_t{125}}) {
    VariableStore back;
    stream.BeginRead(bytes);
    stream.overrun = false;
    stream.version = version;
    stream.textIsUtf8 = true;
    ASSERT_TRUE(back.Read(stream, false)) << version;
    stream.Release();
    // Puts the stream's version back for the next pass.
    stream.version = SaveStream::kWriteVersion;
    EXPECT_EQ(back.stringVariables.at(0), version == 124 ? current : old) << version;
    EXPECT_EQ(back.commonSelfStrings.at(0).at(0), version == 124 ? current : old) << version;
  }
}

TEST_F(VariableStoreTest, SaveBlockHasItsByteLayout) {
  VariableStore store;
  store.mapSelf = {{}, {{7}}};
  store.variableSets = {{1, 2}};
  store.stringVariables = {"ab"};
  store.commonSelfInts = {{3}};
  store.commonSelfStrings = {{"c"}};
  GenerateRandom(2, 0x01020304);
  // Counts and numbers are four bytes, little-endian, so seed 0x01020304 is written as 4, 3, 2, 1.
  // Each event's slot count and each common event's count is one byte, and a text is written with
  // its length including the terminating zero, so "ab" has length 3.
  std::vector<uint8_t> expected = {
      4, 3, 2, 1,                          // random state
      2, 0, 0, 0,                          // maps
      0, 0, 0, 0,                          // map 0: no events
      1, 0, 0, 0, 1, 7, 0, 0, 0,           // map 1: one event with one slot
      1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,  // one set of two
      1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0,  // one string
      1, 0, 0, 0, 1, 3, 0, 0, 0,            // common numbers
      1, 0, 0, 0, 1, 2, 0, 0, 0, 'c', 0,    // common texts
  };
  EXPECT_EQ(WriteBlock(store), expected);
  VariableStore back;
  ASSERT_TRUE(ReadBlock(back, expected));
  EXPECT_EQ(back.mapSelf, store.mapSelf);
  // The one saved set is read over the first; the rest of its room stays, set to 0.
  ASSERT_EQ(back.variableSets.size(), 1u);
  ASSERT_EQ(back.variableSets[0].size(), static_cast<size_t>(kNormalVariables));
  EXPECT_EQ(back.variableSets[0][1], 2);
  EXPECT_EQ(back.variableSets[0][2], 0);
  EXPECT_EQ(back.stringVariables, store.stringVariables);
  // The store's three common events stay; the saved one is read over the first.
  ASSERT_EQ(back.commonSelfInts.size(), 3u);
  EXPECT_EQ(back.commonSelfInts[0], std::vector<int32_t>{3});
  // Event 2 keeps the 100 slots it had in the default store.
  EXPECT_EQ(back.commonSelfInts[2].size(), 100u);
  EXPECT_EQ(back.commonSelfStrings[0], std::vector<std::string>{"c"});
}

TEST_F(VariableStoreTest, LongTextsAreCutAtACharacterBoundary) {
  VariableStore store;
  // 31999 ASCII bytes, then a three-byte character across the 32000-byte limit.
  std::string text(31999, 'a');
  text += "\xE3\x81\x82";
  text += std::string(8000, 'b');
  store.stringVariables = {text, std::string(40000, 'c')};
  std::vector<uint8_t> bytes = WriteBlock(store);
  // Writing cuts the store's own texts in place. The three-byte character that would end past
  // 32000 bytes is dropped whole, leaving 31999 bytes, and the plain text stops at exactly 32000.
  EXPECT_EQ(store.stringVariables[0], std::string(31999, 'a'));
  EXPECT_EQ(store.stringVariables[1], std::string(32000, 'c'));
  VariableStore back;
  ASSERT_TRUE(ReadBlock(back, bytes));
  EXPECT_EQ(back.stringVariables[0], std::string(31999, 'a'));
  EXPECT_EQ(back.stringVariables[1].size(), 32000u);
}

TEST_F(VariableStoreTest, FewerSavedStringsEmptyTheRestAndMoreGrowTheStore) {
  VariableStore saved;
  saved.stringVariables = {"one"};
  std::vector<uint8_t> fewer = WriteBlock(saved);
  saved.stringVariables = {"1", "2", "3", "4"};
  std::vector<uint8_t> more = WriteBlock(saved);

  VariableStore store;
  store.stringVariables = {"x", "y", "z"};
  ASSERT_TRUE(ReadBlock(store, fewer));
  // Fewer saved strings keep the store's length and empty the rest; more saved strings extend it.
  EXPECT_EQ(store.stringVariables, (std::vector<std::string>{"one", "", ""}));
  ASSERT_TRUE(ReadBlock(store, more));
  EXPECT_EQ(store.stringVariables, (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(VariableStoreTest, DamagedBlocksAreRefusedWithTheOverrunFlag) {
  SaveStream stream;
  VariableStore store;
  store.mapSelf = {{{1, 2}}};
  store.stringVariables = {"abc"};
  std::vector<uint8_t> bytes = WriteBlock(store);
  // Every prefix shorter than the whole block must fail and set the overrun flag.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    VariableStore back;
    stream.BeginRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    stream.overrun = false;
    EXPECT_FALSE(back.Read(stream, false)) << "cut at " << cut;
    EXPECT_TRUE(stream.overrun) << "cut at " << cut;
  }
  // Huge counts at each count position are refused before anything is sized by them.
  struct Count {
    size_t at;
    const char* what;
  } counts[] = {{4, "maps"}, {8, "events"}, {21, "sets"}};
  for (const Count& c : counts) {
    for (uint32_t huge : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 100000000u}) {
      std::vector<uint8_t> bad = bytes;
      // Writes the huge count little-endian over the four bytes at that offset.
      for (int i = 0; i < 4; ++i) bad[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(huge >> (8 * i));
      VariableStore back;
      stream.BeginRead(bad);
      stream.overrun = false;
      EXPECT_FALSE(back.Read(stream, false)) << c.what << " " << huge;
      EXPECT_TRUE(stream.overrun) << c.what;
    }
  }
  stream.Release();
}

}  // namespace
}  // namespace interptest
