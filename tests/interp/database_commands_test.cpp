// The database commands 250 (cells, names, counts, resets), 252 (insert, remove, copy of changeable
// entries) with the entry operations under them, and the common events prepared again after
// entries moved.
#include <climits>

#include "data/database.h"
#include "interp/common_event_slot.h"
#include "tests/interp/flow_test_support.h"
#include "tools/writers/database_writer.h"

namespace {

using namespace flow_test;

constexpr int32_t kText1 = 3000001;  // string variable 1
constexpr int32_t kText2 = 3000002;

int32_t Flags(int mode, int op, int db, int direction, int32_t nameBits = 0) {
  return mode | op << 4 | db << 8 | direction << 12 | nameBits;
}

// Types 0..4: an integer and a text field, 3 entries; type 5: eight integer fields, 4 entries.
void FillDatabase(Database& db) {
  for (int t = 0; t < 5; ++t) AddDatabaseType(db, "T" + std::to_string(t), {1, 2}, 3);
  AddDatabaseType(db, "T5", {1, 1, 1, 1, 1, 1, 1, 1}, 4);
}

class DatabaseCommands : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    FillDatabase(gUserDatabase);
    FillDatabase(gChangeableDatabase);
    Database system;
    FillDatabase(system);
    gSystemDatabase.definitions.resize(gSystemDatabase.types.size());
    for (size_t t = 0; t < 6; ++t) {
      gSystemDatabase.types[t] = system.types[t];
      gSystemDatabase.definitions[t] = system.definitions[t];
    }
    gSystemDatabase.ResizeType(1, 15);  // a sound list with its ten spare entries
    gUserDatabase.definitions[5].fieldNames[4] = "Param\\d[1]";
    gChangeableInitialDataCounts = {3, 3, 3, 3, 3, 2};
    gChangeableDatabase.definitions[5].fieldDefaults[2] = 9;
    BuildDatabaseIndexes();
    gVariables = VariableStore();
  }
  void TearDown() override {
    gChangeableInitialDataCounts.clear();
    for (int i = 0; i < 3; ++i) {
      gTypeNameIndex[i].clear();
      gDataNameIndex[i].clear();
      gFieldNameIndex[i].clear();
    }
    FlowTest::TearDown();
  }

  void Execute(std::vector<EventCommand> commands) {
    list = Script(std::move(commands));
    Run(list);
  }
  static EventCommand Db(int32_t type, int32_t data, int32_t field, int32_t flags, int32_t value,
                         std::vector<std::string> strings = {}) {
    return Cmd({250, type, data, field, flags, value}, 0, std::move(strings));
  }
  static EventCommand Entries(int direction, int32_t type, int32_t data, int32_t n, int db = 0) {
    return Cmd({252, type, data, 0, Flags(0, 0, db, direction), n});
  }
  static int32_t& Cell(Database& db, int type, int data, int slot) {
    return db.types[static_cast<size_t>(type)].entries[static_cast<size_t>(data)].ints[static_cast<size_t>(slot)];
  }
  static std::string& Text(Database& db, int type, int data) {
    return db.types[static_cast<size_t>(type)].entries[static_cast<size_t>(data)].texts[0];
  }
  std::vector<EventCommand> list;
};

TEST_F(DatabaseCommands, CellIdsOfTheThreeDatabases) {
  struct Case {
    int db;
    Database* database;
    int32_t id;
  } cases[] = {{2, &gUserDatabase, 1005000307}, {1, &gSystemDatabase, 1305000307}, {0, &gChangeableDatabase, 1105000307}};
  int32_t value = 40;
  for (const Case& c : cases) {
    Execute({Db(5, 3, 7, Flags(0, 0, c.db, 0), ++value)});
    EXPECT_EQ(gVariables.GetNumber(c.id), value) << c.db;
    EXPECT_EQ(Cell(*c.database, 5, 3, 7), value) << c.db;
  }
  // A packed id past 32 bits names nothing: type 5000, and user type 1148 (2,148,000,000).
  const Database before = gUserDatabase;
  gVariables.SetNumber(Var(1), 5);
  for (int32_t type : {5000, 1148})
    Execute({Db(type, 0, 0, Flags(0, 1, 2, 0), 7), Db(type, 0, 0, Flags(0, 0, 2, 1), Var(1))});
  EXPECT_EQ(gUserDatabase.GetTypeCount(), before.GetTypeCount());
  EXPECT_EQ(V(1), 5);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(DatabaseCommands, NumberOperatorsWrapAndCountZeroAsOne) {
  struct Case {
    int op;
    int32_t cell, value, expected;
  } cases[] = {{0, 5, 8, 8},       {1, 5, 8, 13},   {2, 5, 8, -3},       {3, 5, 8, 40},
               {4, 40, 8, 5},      {4, -41, 8, -5}, {4, 40, 0, 40},      {5, 13, 8, 5},
               {5, -13, 8, -5},    {5, 13, 0, 0},   {6, 5, 8, 8},        {6, 8, 5, 8},
               {7, 5, 8, 5},       {7, 8, 5, 5},    {8, 5, 8, 5},        {15, 5, 8, 5},
               {4, INT_MIN, -1, INT_MIN}, {5, INT_MIN, -1, 0}, {1, INT_MAX, 1, INT_MIN},
               {2, INT_MIN, 1, INT_MAX},  {3, INT_MAX, 2, -2}};
  for (const Case& c : cases) {
    // Value mode 0 (the value in variable 1), mode 1 (variable 2 names variable 1), and the read
    // direction (the cell combined into variable 3).
    for (int mode : {0, 1}) {
      Cell(gUserDatabase, 5, 0, 0) = c.cell;
      gVariables.SetNumber(Var(1), c.value);
      gVariables.SetNumber(Var(2), Var(1));
      Execute({Db(5, 0, 0, Flags(mode, c.op, 2, 0), mode == 0 ? Var(1) : Var(2))});
      EXPECT_EQ(Cell(gUserDatabase, 5, 0, 0), c.expected) << "op " << c.op << " mode " << mode;
    }
    Cell(gUserDatabase, 5, 0, 0) = c.value;
    gVariables.SetNumber(Var(3), c.cell);
    Execute({Db(5, 0, 0, Flags(0, c.op, 2, 1), Var(3))});
    EXPECT_EQ(V(3), c.expected) << "read, op " << c.op;
  }
  // Operators 6 and 7 store their result back: a cell past the end of a type grows it.
  Execute({Db(5, 6, 0, Flags(0, 7, 2, 0), 3)});
  EXPECT_EQ(gUserDatabase.GetDataCount(5), 7);
  EXPECT_TRUE(Logged(TakeLog(), "存在しないデータ番号 6")) << "the read before the store";
}

TEST_F(DatabaseCommands, TextsAssignAndAppend) {
  gVariables.SetString(kText1, "b");
  gVariables.SetNumber(Var(2), kText1);
  gVariables.SetNumber(Var(5), 7);
  for (int mode : {0, 1, 2}) {
    for (int op : {0, 1, 2, 7}) {
      Text(gUserDatabase, 0, 1) = "a";
      const int32_t value = mode == 0 ? kText1 : mode == 1 ? Var(2) : 0;
      Execute({Db(0, 1, 1, Flags(mode, op, 2, 0), value, {"\\v[5]b"})});
      const std::string added = mode == 2 ? "7b" : "b";
      EXPECT_EQ(Text(gUserDatabase, 0, 1), op == 0 ? added : op == 1 ? "a" + added : "a") << mode << " " << op;
    }
  }
  // Reading a text cell expands its escapes into the target, or appends them.
  Text(gUserDatabase, 0, 2) = "x\\v[5]";
  gVariables.SetString(kText2, "<");
  Execute({Db(0, 2, 1, Flags(0, 1, 2, 1), kText2)});
  EXPECT_EQ(gVariables.GetString(kText2), "<x7");
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(DatabaseCommands, ResetsNamesAndCounts) {
  // -2 as the data resets the changeable type to its initial count, whichever database is named.
  for (int d = 0; d < 4; ++d) Cell(gChangeableDatabase, 5, d, 0) = 100 + d;
  Execute({Db(5, 1, -2, Flags(0, 0, 2, 0), 0)});
  EXPECT_EQ(Cell(gChangeableDatabase, 5, 1, 0), 0);
  EXPECT_EQ(Cell(gChangeableDatabase, 5, 1, 2), 9) << "the field's default";
  EXPECT_EQ(Cell(gChangeableDatabase, 5, 2, 0), 102) << "-2 as the field: one entry";
  Execute({Db(5, -2, 0, Flags(0, 0, 0, 0), 0)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(5), 2);
  EXPECT_EQ(Cell(gChangeableDatabase, 5, 0, 0), 0);
  EXPECT_EQ(Cell(gChangeableDatabase, 5, 0, 2), 9);
  Execute({Db(77, -2, 0, Flags(0, 0, 0, 0), 0), Db(-1, -2, 0, Flags(0, 0, 0, 0), 0)});
  EXPECT_EQ(TakeLog(), "") << "a type the changeable database lacks is left alone";

  // -3/-3 reads the type's name, or with the by-name bit the number its name has.
  Execute({Db(3, -3, -3, Flags(0, 0, 2, 1), kText1),
           Db(0, -3, -3, Flags(0, 1, 2, 1, 1 << 16), Var(4), {"", "T3", "", ""}),
           Db(5, -3, 4, Flags(0, 0, 2, 1), kText2)});
  EXPECT_EQ(gVariables.GetString(kText1), "T3");
  EXPECT_EQ(V(4), 3);
  EXPECT_EQ(gVariables.GetString(kText2), "Param5");
  // An unclosed "\d[" is dropped and ends the expansion.
  for (const char* name : {"Param\\d[1", "\\d[2]x\\d[", "\\d[-9999999999]"}) {
    gUserDatabase.definitions[5].fieldNames[4] = name;
    Execute({Db(5, -3, 4, Flags(0, 0, 2, 1), kText2)});
  }
  EXPECT_EQ(gVariables.GetString(kText2), "-2147483644") << "k saturates; k + field in 64 bits";
  gUserDatabase.definitions[5].fieldNames[4] = "\\d[2]x\\d[";
  Execute({Db(5, -3, 4, Flags(0, 0, 2, 1), kText2)});
  EXPECT_EQ(gVariables.GetString(kText2), "6x");

  // -1 counts: system sound lists leave their ten spare entries out; -1 as the field counts fields.
  Execute({Db(1, -1, 0, Flags(0, 0, 1, 1), Var(6)), Db(5, 0, -1, Flags(0, 0, 2, 1), Var(7)),
           Db(5, -1, 0, Flags(0, 1, 2, 1), Var(7))});
  EXPECT_EQ(V(6), 5);
  EXPECT_EQ(V(7), 12);
  EXPECT_EQ(TakeLog(), "");
  Execute({Db(77, -1, 0, Flags(0, 0, 2, 1), Var(6))});
  const std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "読み込もうとしたタイプ番号が存在しません")) << log;
  EXPECT_TRUE(Logged(log, "ユーザDB タイプ77")) << log;
}

TEST_F(DatabaseCommands, ErrorsLeaveTheVariableAlone) {
  Execute({Db(-1, -5, -7, Flags(0, 0, 2, 0), 1)});
  EXPECT_EQ(TakeOverlayCount(), 3);
  gVariables.SetString(kText1, "s");
  gVariables.SetNumber(Var(1), 11);
  struct Case {
    const char* error;
    EventCommand command;
  } cases[] = {
      {"ERROR1", Db(5, 0, 0, Flags(0, 0, 2, 0), kText1)},
      {"ERROR2", Db(0, 0, 1, Flags(0, 0, 2, 0), Var(1))},
      {"ERROR3.5", Db(5, 0, 0, Flags(1, 0, 2, 0), Var(2))},
      {"ERROR4", Db(0, 0, 1, Flags(1, 0, 2, 0), Var(3))},
      {"ERROR5", Db(5, 0, 0, Flags(2, 0, 2, 0), 0, {"9"})},
      {"ERROR6", Db(5, 0, 0, Flags(0, 0, 2, 1), kText1)},
      {"ERROR7", Db(0, 0, 1, Flags(0, 0, 2, 1), Var(1))},
  };
  gVariables.SetNumber(Var(2), kText1);
  gVariables.SetNumber(Var(3), Var(1));
  Cell(gUserDatabase, 5, 0, 0) = 4;
  Text(gUserDatabase, 0, 0) = "t";
  for (const Case& c : cases) {
    Execute({c.command});
    const std::string log = TakeLog();
    EXPECT_TRUE(Logged(log, c.error)) << c.error << "\n" << log;
    EXPECT_EQ(Cell(gUserDatabase, 5, 0, 0), 4) << c.error;
    EXPECT_EQ(Text(gUserDatabase, 0, 0), "t") << c.error;
    EXPECT_EQ(gVariables.GetString(kText1), "s") << c.error;
    EXPECT_EQ(V(1), 11) << c.error;
  }
}

TEST_F(DatabaseCommands, InsertRemoveAndCopy) {
  gChangeableDatabase.definitions[1].dataNames = {"a", "b", "c"};
  BuildDatabaseIndexes();
  const auto& names = gDataNameIndex[0][1];
  for (int d = 0; d < 3; ++d) Cell(gChangeableDatabase, 1, d, 0) = 10 + d;

  Execute({Entries(0, 1, 1, 2)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 5);
  EXPECT_EQ(Cell(gChangeableDatabase, 1, 3, 0), 11);
  EXPECT_EQ(names.at("a"), 0);
  EXPECT_EQ(names.at("b"), 3);
  EXPECT_EQ(names.at("c"), 4);
  EXPECT_EQ(gChangeableDatabase.definitions[1].dataNames, (std::vector<std::string>{"a", "", "", "b", "c"}));

  Execute({Entries(1, 1, 1, 1)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 4);
  EXPECT_EQ(names.at("b"), 2);
  EXPECT_EQ(names.at("c"), 3);
  EXPECT_EQ(gChangeableDatabase.definitions[1].dataNames.size(), 5u) << "removal leaves the names in place";
  Execute({Entries(1, 1, 2, 100)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 2) << "the run is cut at the end";
  EXPECT_EQ(names.at("a"), 0);

  // An insert past the end grows the type to that point first.
  Execute({Entries(0, 2, 6, 2)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(2), 8);
  EXPECT_GE(gChangeableDatabase.definitions[2].dataNames.size(), 8u);

  // Copy: entry 0 onto entry 6 grows the type to 7 entries.
  Cell(gChangeableDatabase, 3, 0, 0) = 55;
  Text(gChangeableDatabase, 3, 0) = "copied";
  Execute({Entries(2, 3, 6, 0), Entries(2, 3, 1, -4)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(3), 7);
  EXPECT_EQ(Cell(gChangeableDatabase, 3, 6, 0), 55);
  EXPECT_EQ(Text(gChangeableDatabase, 3, 6), "copied");
  EXPECT_EQ(Text(gChangeableDatabase, 3, 1), "copied") << "a negative source counts as 0";
  EXPECT_EQ(TakeLog(), "");
  Execute({Entries(2, 3, 10000, 0), Entries(2, 3, 1, 7), Entries(0, 1, 0, 1, 1)});
  EXPECT_EQ(TakeOverlayCount(), 3);
  EXPECT_EQ(gChangeableDatabase.GetDataCount(3), 7);
}

TEST_F(DatabaseCommands, NoTypePassesTenThousandEntries) {
  // The command cuts the count; counting the growth to `data`, an empty type at 9999 takes one.
  Execute({Entries(0, 0, 1, 20000)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(0), 10000);
  gChangeableDatabase.ResizeType(1, 0);
  EXPECT_FALSE(InsertChangeableData(1, 9999, 10000));
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), -1);
  Execute({Entries(0, 1, 9999, 10000), Entries(0, 2, 999999, 1)});
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 10000);
  EXPECT_EQ(gChangeableDatabase.GetDataCount(2), 3);

  // The operations refuse what the command never hands them.
  const int32_t typeCount = gChangeableDatabase.GetTypeCount();
  EXPECT_FALSE(InsertChangeableData(typeCount, 0, 1));
  EXPECT_FALSE(CopyChangeableData(typeCount, 0, 0));
  EXPECT_FALSE(RemoveChangeableData(typeCount, 0, 1));
  EXPECT_FALSE(InsertChangeableData(3, -1, 1));
  EXPECT_FALSE(InsertChangeableData(3, 0, -1));
  EXPECT_FALSE(CopyChangeableData(3, 10000, 0));
  EXPECT_FALSE(RemoveChangeableData(3, 3, 1));
  EXPECT_TRUE(RemoveChangeableData(3, 1, INT_MAX));
  EXPECT_EQ(gChangeableDatabase.GetDataCount(3), 1);
  ResetChangeableData(typeCount, -1);
  EXPECT_EQ(TakeOverlayCount(), 2);
}

// Common-event commands prepared with a pointer into a changeable cell are prepared again once the
// entries move: the data number of the prepared write comes from cell (0, 2, 0).
TEST_F(DatabaseCommands, PreparedFormsFollowMovedEntries) {
  AddDatabaseType(gUserDatabase, "Targets", {1}, 20);
  const int target = gUserDatabase.GetTypeCount() - 1;
  const EventCommand write = Db(target, 1100000200, 0, Flags(0, 0, 2, 0), 7);
  for (int direction : {0, 1}) {
    gChangeableDatabase.ResizeType(0, 3);
    for (int d = 0; d < 3; ++d) Cell(gChangeableDatabase, 0, d, 0) = 10 + d;
    for (int d = 0; d < 20; ++d) Cell(gUserDatabase, target, d, 0) = 0;
    SetCommonEvents({{Entries(direction, 0, direction == 0 ? 1 : 2, 1), write}});
    PrecompileCommonEvents();
    ASSERT_EQ(gCommonEvents[0].commands[1].Code(), 250100);
    Run(gCommonEvents[0].commands, 1, 0);
    // Insert: cell (0, 2, 0) now holds 11. Remove: it is gone, and the plain read grows the type.
    const int expected = direction == 0 ? 11 : 0;
    EXPECT_EQ(Cell(gUserDatabase, target, expected, 0), 7) << direction;
    EXPECT_EQ(Cell(gUserDatabase, target, 12, 0), 0) << direction;
  }
}

}  // namespace

namespace {

// Every command with numbers from the ends of the range and the special ones: the results are the
// commands' own (overlays, refusals), never a crash, a hang or an allocation without bound.
TEST_F(DatabaseCommands, HostileArgumentsStayInBounds) {
  const int32_t values[] = {INT_MIN, -3, -2, -1, 5, 999999};
  const int32_t flagWords[] = {0, 0x1000, 0x2000, 0x1011 | 2 << 8, 0x2052 | 7 << 16, -1};
  for (int32_t code : {250, 251, 252})
    for (int32_t flags : flagWords)
      for (int32_t a : values)
        for (int32_t b : values)
          for (int32_t c : {INT_MIN, -1, 7})
            Execute({Cmd({code, a, b, c, flags, c}, 0, {"h.csv", "T5", "", "f0"})});
  TakeLog();
  for (int t = 0; t < gChangeableDatabase.GetTypeCount(); ++t)
    EXPECT_LE(gChangeableDatabase.GetDataCount(t), 10000) << t;
}

}  // namespace
