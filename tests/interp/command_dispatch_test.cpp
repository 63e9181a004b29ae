// The dispatch loop: inline and returning handlers, the command limit, and every fast form with its
// jump list and operand pointers bound by hand.
#include <climits>

#include "tests/interp/interp_fixture.h"

namespace interptest {
namespace {

constexpr int32_t kDispatchVar = 2000000;  // normal variable 0
// "normal variable n += literal v".
EventCommand DispatchAddTo(int n, int32_t v, int indent = 0) { return Cmd({121, kDispatchVar + n, v, 0, 0x100 | 0x4 | 0x8}, indent); }

EventCommand Fast(int32_t code, std::vector<int32_t> jumps, std::vector<int32_t*> pointers = {}, int indent = 0) {
  EventCommand command = Cmd({code}, indent);
  command.jumpList = std::move(jumps);
  command.operandPointers = std::move(pointers);
  return command;
}

class DispatchTest : public InterpTest {
 protected:
  // Runs the list from line 0 in one call.
  bool Execute(std::vector<EventCommand> commands) {
    list = std::move(commands);
    run.Start(&list, -1, 0);
    return run.ExecuteCommands();
  }
  int32_t Var(int n) { return gVariables.GetNumber(kDispatchVar + n); }
  std::vector<EventCommand> list;
  EventInterpreter run;
};

TEST_F(DispatchTest, InlineCommandsRunOnUntilAReturningOne) {
  EXPECT_TRUE(Execute(List({DispatchAddTo(1, 5), DispatchAddTo(1, 6), Cmd({101}), DispatchAddTo(1, 100)})));
  EXPECT_EQ(Var(1), 11);
  EXPECT_EQ(run.line, 2);
  EXPECT_EQ(run.currentCommand, &list[2]);
  EXPECT_EQ(gCommandsThisFrame, 2) << "one count per inline command";
  // The end of the list ends the run.
  run.line = 3;
  EXPECT_TRUE(run.ExecuteCommands());
  EXPECT_EQ(Var(1), 111);
  EXPECT_FALSE(run.IsRunning());
  EXPECT_EQ(run.line, -1);
  // Codes without a handler are skipped.
  EXPECT_TRUE(Execute(List({Cmd({0}), Cmd({103}), Cmd({212}), Cmd({99999}), Cmd({-5}), DispatchAddTo(2, 1)})));
  EXPECT_EQ(Var(2), 1);
}

TEST_F(DispatchTest, TheCommandLimitEndsTheCall) {
  gCommandsThisFrame = kMaxCommandsPerFrame;
  EXPECT_TRUE(Execute(List({DispatchAddTo(1, 5)})));
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(run.line, -1) << "the line before the first command";
  // An endless loop of fast forms stops at the limit.
  gCommandsThisFrame = kMaxCommandsPerFrame - 10;
  EXPECT_TRUE(Execute(List({DispatchAddTo(1, 1), Fast(498000, {-1})})));
  EXPECT_EQ(gCommandsThisFrame, kMaxCommandsPerFrame);
  EXPECT_EQ(Var(1), 5);
  EXPECT_TRUE(run.IsRunning());
}

TEST_F(DispatchTest, JumpsOutsideTheListEndTheRun) {
  for (int32_t target : {1000, INT_MAX, -2, INT_MIN}) {
    EXPECT_TRUE(Execute(List({Fast(103000, {target}), DispatchAddTo(1, 1)}))) << target;
    EXPECT_FALSE(run.IsRunning()) << target;
  }
  EXPECT_EQ(Var(1), 0);
  // -1 makes line 0 the next one, like any other jump.
  gCommandsThisFrame = kMaxCommandsPerFrame - 5;
  Execute(List({DispatchAddTo(1, 1), Fast(103000, {-1})}));
  EXPECT_EQ(Var(1), 3);
}

TEST_F(DispatchTest, SkippedCommentsAndBranches) {
  std::vector<EventCommand> commands;
  commands.push_back(Fast(103000, {9}));
  for (int i = 1; i < 10; ++i) commands.push_back(DispatchAddTo(1, 1));
  commands.push_back(DispatchAddTo(2, 1));
  commands.push_back(MakeEndCommand());
  list = commands;
  run.Start(&list, -1, 0);
  run.ExecuteCommands();
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Var(2), 1) << "line 10 runs next";

  int32_t left = 0, right = 0;
  struct Case {
    int op;
    int32_t left, right;
    bool holds;
  } cases[] = {{1, 5, 5, true}, {1, 4, 5, false}, {0, 5, 5, false}, {2, 5, 5, true}, {3, 6, 5, false},
               {4, 4, 5, true}, {5, 4, 5, true},  {6, 6, 4, true},  {6, 6, 1, false}, {6, 0, 0, true}};
  for (const Case& c : cases) {
    left = c.left;
    right = c.right;
    gVariables.SetNumber(kDispatchVar + 3, 0);
    // Line 0 branches to line 2 (j[6] = 1) or line 4 (j[10] = 3).
    run.branchStates[2] = 7;
    Execute(List({Fast(111000 + c.op, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3}, {&left, &right}, 2), DispatchAddTo(3, 100),
                  DispatchAddTo(3, 1), Cmd({101}), DispatchAddTo(3, 10)}));
    EXPECT_EQ(Var(3), c.holds ? 1 : 10) << "op " << c.op << " " << c.left << " " << c.right;
    EXPECT_EQ(run.branchStates[2], kBranchStateNone);
  }

  // A case label: entered when the branch state matches, skipped to j[1] otherwise.
  for (int32_t state : {4, 5}) {
    gVariables.SetNumber(kDispatchVar + 3, 0);
    list = List({Fast(420000, {0, 3}), DispatchAddTo(3, 1), Cmd({101}), DispatchAddTo(3, 10)});
    list[0].args = {420000, 4};
    list[0].indent = 1;
    run.Start(&list, -1, 0);
    run.branchStates[1] = state;
    run.ExecuteCommands();
    EXPECT_EQ(Var(3), state == 4 ? 1 : 10);
    EXPECT_EQ(run.branchStates[1], state == 4 ? kBranchStateNone : 5);
  }
}

TEST_F(DispatchTest, FastLoops) {
  // 498001 at the loop end: the count runs down, then the loop is left.
  run.loopIndents = {0};
  run.loopCounts = {2};
  list = List({DispatchAddTo(1, 1), Fast(498001, {-1}), DispatchAddTo(2, 1)});
  std::vector<EventCommand> loop = list;
  run.commands = &loop;
  run.line = 0;
  run.ExecuteCommands();
  EXPECT_EQ(Var(1), 3);
  EXPECT_EQ(Var(2), 1);
  EXPECT_TRUE(run.loopCounts.empty());
  EXPECT_TRUE(run.loopIndents.empty());

  // 176000: back to the head while the count lasts, else to the end with the stacks popped.
  for (int32_t count : {1, 0}) {
    list = List({Fast(176000, {1, 2}), DispatchAddTo(4, 1), DispatchAddTo(4, 10), Cmd({101})});
    run.Start(&list, -1, 0);
    run.loopIndents = {0};
    run.loopCounts = {count};
    gVariables.SetNumber(kDispatchVar + 4, 0);
    run.ExecuteCommands();
    EXPECT_EQ(Var(4), count ? 10 : 0) << "line " << (count ? 2 : 3) << " runs next";
    EXPECT_EQ(run.line, 3);
    EXPECT_EQ(run.loopCounts.size(), count ? 1u : 0u);
    if (count) {
      EXPECT_EQ(run.loopCounts.back(), 0);
    }
  }

  // 171000 breaks out: jump and pop.
  list = List({Fast(171000, {1}), DispatchAddTo(1, 100), DispatchAddTo(5, 1)});
  run.Start(&list, -1, 0);
  run.loopIndents = {0};
  run.loopCounts = {5};
  run.ExecuteCommands();
  EXPECT_EQ(Var(5), 1);
  EXPECT_TRUE(run.loopCounts.empty());

  // On empty stacks the three forms act as their plain commands and never touch the stacks.
  for (int32_t code : {171000, 176000, 498001}) {
    run.loopIndents.clear();
    run.loopCounts.clear();
    EXPECT_TRUE(Execute(List({Fast(code, {5, 5}), DispatchAddTo(6, 1)}))) << code;
    EXPECT_TRUE(run.loopCounts.empty());
  }
  // 179000 skips an empty counted loop; 498000 jumps back to the head.
  gVariables.SetNumber(kDispatchVar + 1, 0);
  Execute(List({Fast(179000, {1}), DispatchAddTo(1, 1), DispatchAddTo(1, 10)}));
  EXPECT_EQ(Var(1), 10);
}

TEST_F(DispatchTest, FastVariableOperations) {
  int32_t target = 0, a = 0, b = 0;
  struct Case {
    int32_t code;
    int32_t target, a, b, expected;
  } cases[] = {
      {210000, 0, 3, 4, 7},          {210001, 0, 3, 4, -1},          {210002, 0, 3, 4, 12},
      {210010, 1, 3, 4, 8},          {210020, 10, 3, 4, 3},          {210030, 2, 3, 4, 14},
      {210040, 15, 3, 4, 2},         {210041, 7, 2, 5, -2},          {210042, 7, 2, 5, 7},
      {210003, 7, 2, 5, 7},          {210000, 0, INT_MAX, 1, INT_MIN}, {210012, 1, 65536, 65536, 1},
      {210031, 2, INT_MIN, 1, -2},    {210040, INT_MIN, -1, 0, INT_MIN}, {210041, 5, 1, 1, 5},
      {210032, 3, 65536, 65536, 0},
  };
  for (const Case& c : cases) {
    target = c.target;
    a = c.a;
    b = c.b;
    Execute(List({Fast(c.code, {}, {&target, &a, &b})}));
    EXPECT_EQ(target, c.expected) << c.code << " " << c.target << " " << c.a << " " << c.b;
  }
  // A form with a missing pointer does nothing.
  target = 1;
  Execute(List({Fast(210000, {}, {&target, &a})}));
  EXPECT_EQ(target, 1);
}

class FastDatabaseTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    gUserDatabase.types.resize(3);
    for (int t = 1; t <= 2; ++t) {
      gUserDatabase.types[static_cast<size_t>(t)].fieldKinds = {1000, 1001};
      gUserDatabase.ResizeType(t, 10);
    }
    gUserDatabase.definitions.resize(3);
    gUserDatabase.definitions[1].fieldDefaults = {0, 77};
  }
  // 250100 or 250101 on user database type 1, number slot 1 (field 1).
  void Data(int32_t code, int op, int rangeFlag, int32_t* data, int32_t* value, int32_t* fallback = nullptr) {
    EventCommand command = Fast(code, {0, 1, op, 0, rangeFlag}, {data, value, fallback ? fallback : value});
    command.args = {code, 1, 0, 0, 2 << 8};  // the user database
    Execute(List({command}));
  }
  int32_t& Cell(int type, int data) { return gUserDatabase.types[static_cast<size_t>(type)].entries[static_cast<size_t>(data)].ints[1]; }
};

TEST_F(FastDatabaseTest, WritesWithTheEightOperators) {
  int32_t data = 3, value = 0;
  struct Case {
    int op;
    int32_t cell, value, expected;
  } cases[] = {{0, 5, 8, 8}, {1, 5, 8, 13}, {2, 5, 8, -3}, {3, 5, 8, 40},  {4, 40, 8, 5}, {4, 40, 0, 40},
               {5, 13, 8, 5}, {5, 13, 0, 0}, {6, 5, 8, 8},  {7, 5, 8, 5},  {8, 5, 8, 5},  {4, INT_MIN, -1, INT_MIN},
               {5, INT_MIN, -1, 0}, {1, INT_MAX, 1, INT_MIN}};
  for (const Case& c : cases) {
    Cell(1, 3) = c.cell;
    value = c.value;
    Data(250100, c.op, 1, &data, &value);
    EXPECT_EQ(Cell(1, 3), c.expected) << "op " << c.op;
  }
  // A data number beyond the type grows it (the changeable database's case, and a type cut later).
  data = 12;
  value = 9;
  for (int rangeFlag : {0, 1}) {
    gUserDatabase.ResizeType(1, 10);
    Data(250100, 0, rangeFlag, &data, &value);
    EXPECT_EQ(gUserDatabase.GetDataCount(1), 13);
    EXPECT_EQ(Cell(1, 12), 9);
  }
  EXPECT_EQ(TakeLog(), "");
  data = -1;
  Data(250100, 0, 0, &data, &value);
  EXPECT_TRUE(Logged(TakeLog(), "DB操作：データ番号がマイナスです！ => データ -1"));
}

TEST_F(FastDatabaseTest, LargeDataNumbersWriteThroughThePackedId) {
  // Type 1, data 10005, field 1 packs into type 2, data 5, field 1, as the command itself would.
  int32_t data = 10005, value = 4;
  Data(250100, 0, 0, &data, &value);
  EXPECT_EQ(gUserDatabase.GetDataCount(1), 10) << "the type never grows toward the number";
  EXPECT_EQ(Cell(2, 5), 4);
  data = INT_MAX;
  Data(250100, 1, 0, &data, &value);
  EXPECT_EQ(gUserDatabase.GetDataCount(1), 10);
}

TEST_F(FastDatabaseTest, ReadsFallBackToTheDefaultPastTheEnd) {
  int32_t data = 2, target = 0, fallback = 77;
  Cell(1, 2) = 30;
  struct Case {
    int op;
    int32_t target, expected;
  } cases[] = {{0, 1, 30}, {1, 1, 31}, {2, 1, -29}, {3, 2, 60}, {4, 90, 3}, {5, 31, 1}, {6, 1, 30}, {7, 1, 1}};
  for (const Case& c : cases) {
    target = c.target;
    Data(250101, c.op, 0, &data, &target, &fallback);
    EXPECT_EQ(target, c.expected) << "op " << c.op;
  }
  Cell(1, 2) = 0;
  for (int op : {4, 5}) {
    target = 9;
    Data(250101, op, 0, &data, &target, &fallback);
    EXPECT_EQ(target, op == 4 ? 9 : 0);
  }
  // Past the end the default is read, whatever the range flag says.
  data = 12;
  for (int rangeFlag : {0, 1}) {
    target = 0;
    Data(250101, 0, rangeFlag, &data, &target, &fallback);
    EXPECT_EQ(target, 77) << rangeFlag;
  }
  EXPECT_EQ(gUserDatabase.GetDataCount(1), 10);
  data = -3;
  Data(250101, 0, 0, &data, &target, &fallback);
  EXPECT_TRUE(Logged(TakeLog(), "データ -3"));
}

}  // namespace
}  // namespace interptest
