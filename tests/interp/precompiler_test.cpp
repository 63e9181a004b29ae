// The common-event precompiler: the forms it writes, the lists it leaves plain, the value-watch
// give-up, re-runs, and the key property: a prepared list runs like the plain one.
#include <SDL.h>

#include <climits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/event_command_code.h"
#include "interp/common_event_slot.h"
#include "tests/interp/flow_test_support.h"
#include "tests/interp/store_block_support.h"
#include "tools/writers/database_writer.h"
#include "interp/event_interpreter.h"

namespace flow_test {
namespace {

// 121 without literal flags (a value below 1000000 is a number), so that the precompiler may
// prepare it: target A (a C b), A and C the assignment and calculation operators.
EventCommand Op(int32_t target, int32_t a, int32_t b, int assign, int calc, int indent = 0) {
  return Cmd({121, target, a, b, (assign << 8) | (calc << 12)}, indent);
}
// 111 with one condition: left variable, right literal (or variable id), operator.
EventCommand If(int32_t left, int32_t right, int op, int indent = 0) {
  return Cmd({111, 1, left, right, op}, indent);
}
EventCommand Case(int n, int indent = 0) { return Cmd({401, n}, indent); }
EventCommand Else(int indent = 0) { return Cmd({420, 0}, indent); }
EventCommand End(int code, int indent = 0) { return Cmd({code}, indent); }
EventCommand Label(const std::string& name, int indent = 0) { return Cmd({212}, indent, {name}); }
EventCommand Jump(const std::string& name, int indent = 0) { return Cmd({213}, indent, {name}); }
EventCommand Wait(int frames, int indent = 0) { return Cmd({180, frames}, indent); }

using Jumps = std::vector<int32_t>;

class Precompile : public FlowTest {
 protected:
  // Common event 0 holds the commands (and the end command), then the precompiler runs.
  std::vector<EventCommand>& Prepared(std::vector<EventCommand> commands) {
    SetCommonEvents({std::move(commands)});
    PrecompileCommonEvents();
    ExpectJumpsInside(gCommonEvents[0].commands);
    return gCommonEvents[0].commands;
  }

  // Every line a written jump list names lies inside the list.
  static void ExpectJumpsInside(const std::vector<EventCommand>& list) {
    const int32_t size = static_cast<int32_t>(list.size());
    auto inside = [&](int32_t line) { return line >= 0 && line < size; };
    for (size_t i = 0; i < list.size(); ++i) {
      const EventCommand& c = list[i];
      const Jumps& j = c.jumpList;
      if (j.empty()) continue;
      std::vector<size_t> lines;
      switch (c.Code()) {
        case 103000: case 171000: case 179000: case 498000: case 498001: lines = {0}; break;
        case 176000: lines = {0, 1}; break;
        case 401: case 420: case 420000: case 213: lines = {1}; break;
        default:
          if (c.Code() == 111 || (c.Code() >= 111000 && c.Code() <= 111006)) lines = {6, 7, 8, 9, 10};
          break;
      }
      for (size_t k : lines) {
        ASSERT_LT(k, j.size()) << "line " << i;
        EXPECT_TRUE(inside(j[k])) << "line " << i << " entry " << k << " = " << j[k];
      }
    }
  }
};

TEST_F(Precompile, CommentRunsBecomeOneJump) {
  std::vector<EventCommand>& list = Prepared({Cmd({103}), Cmd({103}), Op(Var(1), 1, 0, 0, 0), Cmd({103}),
                                              Op(Var(2), 2, 0, 0, 0), Cmd({103}), Cmd({106}, 0, {"MessageBox:x"}),
                                              Cmd({107}), Cmd({106}, 0, {"note"}), Op(Var(3), 3, 0, 0, 0)});
  EXPECT_EQ(list[0].Code(), 103000);
  EXPECT_EQ(list[0].jumpList, Jumps{1});
  EXPECT_EQ(list[1].Code(), 103);
  EXPECT_EQ(list[3].Code(), 103) << "a single comment stays";
  EXPECT_TRUE(list[3].jumpList.empty());
  // Outside test play debug texts count as comments; the message box keeps its code but the run's
  // jump passes over it, and another debug text becomes a comment.
  EXPECT_EQ(list[5].Code(), 103000);
  EXPECT_EQ(list[5].jumpList, Jumps{8});
  EXPECT_EQ(list[6].Code(), 106);
  EXPECT_EQ(list[8].Code(), 103);

  // In test play the debug texts are commands.
  gStartup.testPlay = true;
  std::vector<EventCommand>& play = Prepared({Cmd({103}), Cmd({106}, 0, {"note"}), Cmd({103}), Cmd({103})});
  EXPECT_EQ(play[0].Code(), 103);
  EXPECT_EQ(play[1].Code(), 106);
  EXPECT_EQ(play[2].Code(), 103000);
  EXPECT_EQ(play[2].jumpList, Jumps{3});
}

TEST_F(Precompile, LoopsBreaksAndContinues) {
  std::vector<EventCommand>& list = Prepared({
      Cmd({179, 0}), Op(Var(1), 1, 0, 1, 0, 1), End(498),              // 0..2: count literal 0
      Cmd({179, Var(5)}), Op(Var(1), 1, 0, 1, 0, 1), End(498),         // 3..5: count in a variable
      Cmd({170}), End(176, 1), End(171, 1), Cmd({179, 2}, 1), End(171, 2), End(498, 1), End(498),  // 6..12
  });
  EXPECT_EQ(list[0].Code(), 179000);
  EXPECT_EQ(list[0].jumpList, Jumps{2});
  EXPECT_EQ(list[2].Code(), 498001);
  EXPECT_EQ(list[2].jumpList, Jumps{0});
  EXPECT_EQ(list[3].Code(), 179) << "a variable holding 0 is read at run time";
  EXPECT_EQ(list[5].Code(), 498001);
  EXPECT_EQ(list[5].jumpList, Jumps{3});
  EXPECT_EQ(list[7].Code(), 176000);
  EXPECT_EQ(list[7].jumpList, (Jumps{6, 12}));
  EXPECT_EQ(list[8].Code(), 171000);
  EXPECT_EQ(list[8].jumpList, Jumps{12});
  EXPECT_EQ(list[10].Code(), 171000);
  EXPECT_EQ(list[10].jumpList, Jumps{11}) << "the innermost loop's end";
  EXPECT_EQ(list[11].Code(), 498001);
  EXPECT_EQ(list[12].Code(), 498000);
  EXPECT_EQ(list[12].jumpList, Jumps{6});
}

// Unmatched heads and ends, breaks outside loops and a literal-0 loop without an end: nothing is
// written that could jump outside the list, and these commands stay plain.
TEST_F(Precompile, DamagedLoopsStayPlain) {
  std::vector<EventCommand>& list =
      Prepared({End(498), Cmd({170}), Cmd({179, 0}), Op(Var(1), 1, 0, 1, 0, 1), End(498), End(171), End(176)});
  EXPECT_EQ(list[0].Code(), 498) << "an end before any head";
  EXPECT_TRUE(list[0].jumpList.empty());
  EXPECT_EQ(list[1].Code(), 170);
  EXPECT_EQ(list[2].Code(), 179000);
  EXPECT_EQ(list[4].Code(), 498001);
  EXPECT_EQ(list[5].Code(), 171) << "after every loop end";
  EXPECT_TRUE(list[5].jumpList.empty());
  EXPECT_EQ(list[6].Code(), 176) << "after the unmatched head, but no end follows";
  EXPECT_TRUE(list[6].jumpList.empty());
  std::vector<EventCommand>& open = Prepared({Cmd({179, 0}), Op(Var(1), 1, 0, 1, 0, 1), Cmd({170}), End(171, 1)});
  EXPECT_EQ(open[0].Code(), 179) << "no end to jump past";
  EXPECT_TRUE(open[0].jumpList.empty());
  EXPECT_EQ(open[3].Code(), 171);
}

TEST_F(Precompile, NumberBranches) {
  // One condition with operator 4 becomes 111004; its case labels jump to the branch end.
  std::vector<EventCommand>& list =
      Prepared({If(Var(1), 5, 4), Case(1), Op(Var(2), 1, 0, 0, 0, 1), Else(), Op(Var(2), 2, 0, 0, 0, 1), End(499)});
  EXPECT_EQ(list[0].Code(), 111004);
  ASSERT_EQ(list[0].jumpList.size(), 12u);
  EXPECT_EQ(list[0].jumpList[0], 1);
  EXPECT_EQ(list[0].jumpList[1], 1);
  EXPECT_EQ(list[0].jumpList[2], 4);
  EXPECT_EQ(list[0].jumpList[6], 1);
  EXPECT_EQ(list[0].jumpList[10], 3) << "the else label";
  ASSERT_EQ(list[0].operandPointers.size(), 2u);
  EXPECT_EQ(list[0].operandPointers[0], gVariables.GetAddress(Var(1), 0));
  EXPECT_EQ(list[0].operandPointers[1], &list[0].args[3]) << "a literal is read from the command";
  EXPECT_EQ(list[1].jumpList, (Jumps{2, 5}));
  EXPECT_EQ(list[3].Code(), 420) << "a label of a prepared branch keeps its code";
  EXPECT_EQ(list[3].jumpList, (Jumps{2, 5}));

  struct Plain {
    const char* name;
    std::vector<EventCommand> commands;
    bool prepared;  // a jump list for the prepared path of 111, without a fast code
  } cases[] = {
      {"operator 9", {If(Var(1), 5, 9), Case(1), End(499)}, true},
      {"five conditions",
       {Cmd({111, 5, Var(1), 1, 0, Var(1), 2, 0, Var(1), 3, 0, Var(1), 4, 0, Var(1), 5, 0}), Case(1), End(499)},
       false},
      {"two conditions", {Cmd({111, 2, Var(1), 1, 0, Var(2), 2, 0}), Case(1), Case(2), End(499)}, true},
      {"literal on the left", {If(5, Var(1), 2), Case(1), End(499)}, false},
      {"string variable on the right", {If(Var(1), 3000000, 2), Case(1), End(499)}, false},
      {"six case labels",
       {If(Var(1), 1, 2), Case(1), Case(2), Case(3), Case(4), Case(5), Else(), End(499)},
       false},
      {"no branch end", {If(Var(1), 1, 2), Case(1), Op(Var(2), 1, 0, 0, 0, 1)}, false},
  };
  for (const Plain& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EventCommand>& prepared = Prepared(c.commands);
    EXPECT_EQ(prepared[0].Code(), 111);
    EXPECT_EQ(prepared[0].jumpList.empty(), !c.prepared);
    if (!c.prepared) {
      EXPECT_TRUE(prepared[0].operandPointers.empty());
    }
    const int32_t labelMark = prepared[1].jumpList.empty() ? 0 : prepared[1].jumpList[0];
    if (c.prepared) {
      EXPECT_EQ(labelMark, 2) << "a case label of a prepared branch jumps to its end";
    } else {
      EXPECT_NE(labelMark, 2);
    }
  }
}

TEST_F(Precompile, CaseLabelsLearnTheirNextCommand) {
  // Labels of branches that are not prepared (texts, choices): the next command of their indent.
  std::vector<EventCommand>& list =
      Prepared({Cmd({112, 1, 3000000}, 0, {"a"}), Case(1), Op(Var(1), 1, 0, 0, 0, 1), Else(),
                Op(Var(1), 2, 0, 0, 0, 1), End(499), Cmd({112, 1, 3000000}, 1, {"a"}), Case(1, 1)});
  EXPECT_EQ(list[1].Code(), 401);
  EXPECT_EQ(list[1].jumpList, (Jumps{1, 3}));
  EXPECT_EQ(list[3].Code(), 420000);
  EXPECT_EQ(list[3].jumpList, (Jumps{1, 5}));
  EXPECT_TRUE(list[7].jumpList.empty()) << "no later command of its indent";
  EXPECT_EQ(list[7].Code(), 401);
}

TEST_F(Precompile, VariableOperations) {
  const int32_t slot = 15000000 + 3;  // common event 0's self slot 3
  std::vector<EventCommand>& list = Prepared({
      Op(Var(1), 5, 0, 1, 0),                  // 0: += 5 + 0: one operand
      Op(Var(1), 10, 10, 4, 1),                // 1: /= (10 - 10): no fast code
      Op(Var(1), INT_MIN, INT_MIN, 4, 0),      // 2: /= (INT_MIN + INT_MIN) wraps to 0
      Op(Var(1), INT_MIN, 1, 4, 0),            // 3: /= (INT_MIN + 1)
      Op(1600003, Var(2), 3, 3, 2),            // 4: this event's self slot *= v2 x 3
      Op(Var(1), Var(2), 0, 4, 0),             // 5: /= a variable: no fast code
      Op(Var(1), 7, 2, 5, 0),                  // 6: %=: the prepared path of 121
      Cmd({121, Var(1), 5, 0, 0x10C}),         // 7: literal flags: plain
      Op(1100000000, 1, 0, 0, 0),              // 8: a database cell target: plain
      Op(Var(1), 3000000, 0, 0, 0),            // 9: a string operand: plain
      Cmd({121, Var(1), 5, 0, 0x10000}),       // 10: a range: plain
      Cmd({121, Var(1), 5}),                   // 11: too short: plain
  });
  EXPECT_EQ(list[0].Code(), 210010);
  ASSERT_EQ(list[0].jumpList.size(), 8u);
  EXPECT_EQ(list[0].jumpList[0], 2);
  EXPECT_EQ(list[1].Code(), 121);
  EXPECT_EQ(list[1].jumpList.size(), 8u);
  EXPECT_EQ(list[1].operandPointers.size(), 3u);
  EXPECT_EQ(list[2].Code(), 121);
  EXPECT_EQ(list[2].jumpList.size(), 8u);
  EXPECT_EQ(list[3].Code(), 210040);
  EXPECT_EQ(list[4].Code(), 210032);
  ASSERT_EQ(list[4].operandPointers.size(), 3u);
  EXPECT_EQ(list[4].operandPointers[0], gVariables.GetAddress(slot, 0));
  EXPECT_EQ(list[4].operandPointers[1], gVariables.GetAddress(Var(2), 0));
  EXPECT_EQ(list[5].Code(), 121);
  EXPECT_EQ(list[5].jumpList.size(), 8u);
  EXPECT_EQ(list[6].Code(), 121);
  EXPECT_EQ(list[6].jumpList[1], 5);
  for (size_t i = 7; i <= 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].Code(), 121);
    EXPECT_TRUE(list[i].jumpList.empty());
    EXPECT_TRUE(list[i].operandPointers.empty());
  }
}

TEST_F(Precompile, LabelJumps) {
  std::vector<EventCommand>& list = Prepared({
      Cmd({170}), Jump("out", 1), Jump("x\\v[1]", 1), Jump("missing", 1), End(498),  // 0..4
      Label("out"), Label("\\v[2]"), Jump("y"), Label("y"),                          // 5..8
  });
  EXPECT_EQ(list[1].jumpList, (Jumps{1, 5, 1, -1, -1})) << "out of the loop: one pop";
  EXPECT_TRUE(list[2].jumpList.empty()) << "a name with escape codes is expanded at run time";
  EXPECT_TRUE(list[3].jumpList.empty()) << "a label never found";
  EXPECT_TRUE(list[7].jumpList.empty()) << "a label name with escape codes may match once expanded";
  // Into a counted loop: one push.
  std::vector<EventCommand>& into = Prepared({Jump("in"), Cmd({179, 3}), Label("in", 1), End(498)});
  EXPECT_EQ(into[0].jumpList, (Jumps{1, 2, 1, 0, 0}));
}

class PrecompileDatabase : public Precompile {
 protected:
  void SetUp() override {
    Precompile::SetUp();
    // User database type 0 "Items": an integer field, a text field and another integer field.
    AddDatabaseType(gUserDatabase, "Items", {1, 2, 1}, 3);
    gUserDatabase.definitions[0].dataNames = {"Apple", "Map", "Lamp"};
    gUserDatabase.definitions[0].fieldNames = {"Price", "Text", "Weight"};
    gUserDatabase.definitions[0].fieldDefaults = {0, 0, 7};
    AddDatabaseType(gChangeableDatabase, "Party", {1}, 2);
    BuildDatabaseIndexes();
  }
  // 250 on the user database (db 2): type, data, field, operator, direction, other side.
  static EventCommand Db(int32_t type, int32_t data, int32_t field, int op, int direction, int32_t value,
                         int32_t nameBits = 0, std::vector<std::string> names = {}, int db = 2) {
    return Cmd({250, type, data, field, op << 4 | db << 8 | direction << 12 | nameBits, value}, 0, std::move(names));
  }
};

TEST_F(PrecompileDatabase, FastFormsAndNames) {
  std::vector<EventCommand>& list = Prepared({
      Db(0, 1, 2, 1, 0, 5),                                                  // 0: += 5 into Map's weight
      Db(0, Var(3), 0, 0, 1, Var(4)),                                        // 1: read price of data v3
      Db(0, 1, 2, 0, 1, 5),                                                  // 2: read into a literal
      Db(0, 1, 1, 0, 0, 5),                                                  // 3: a text field
      Db(0, 0, 0, 0, 2, 5),                                                  // 4: another direction
      Db(5, 0, 0, 0, 0, 5, 7 << 16, {"", "Items", "Lamp", "Weight"}),        // 5: all by name
      Db(0, 0, 0, 0, 0, 5, 1 << 17, {"", "Items", "Nobody"}),                // 6: a data name not found
      Db(0, 0, 0, 0, 0, 5, 1 << 18, {"", "Items"}),                          // 7: the field's text missing
      Db(0, 5, 0, 0, 0, 1, 0, {}, 0),                                        // 8: changeable database
  });
  EXPECT_EQ(list[0].Code(), 250100);
  EXPECT_EQ(list[0].jumpList, (Jumps{1, 1, 1, 0, 1}));
  ASSERT_EQ(list[0].operandPointers.size(), 3u);
  EXPECT_EQ(list[0].operandPointers[0], &list[0].args[2]);
  EXPECT_EQ(list[0].operandPointers[1], &list[0].args[5]);
  EXPECT_EQ(list[0].operandPointers[2], &gUserDatabase.definitions[0].fieldDefaults[2]);
  EXPECT_EQ(list[1].Code(), 250101);
  EXPECT_EQ(list[1].jumpList, (Jumps{1, 0, 0, 1, 0})) << "a data number in a variable is checked at run time";
  EXPECT_EQ(list[1].operandPointers[1], gVariables.GetAddress(Var(4), 0));
  EXPECT_EQ(list[2].Code(), 250) << "nothing to read into";
  EXPECT_TRUE(list[2].jumpList.empty());
  EXPECT_EQ(list[3].Code(), 250);
  EXPECT_EQ(list[4].Code(), 250);
  EXPECT_EQ(list[5].Code(), 250100);
  EXPECT_EQ((std::vector<int32_t>(list[5].args.begin(), list[5].args.begin() + 4)), (Jumps{250100, 0, 2, 2}));
  EXPECT_EQ(list[5].args[4] & (7 << 16), 0) << "the names are resolved";
  EXPECT_EQ(list[6].Code(), 250);
  EXPECT_EQ(list[6].args[4] & (1 << 17), 1 << 17);
  EXPECT_EQ(list[7].Code(), 250) << "a name bit without its text leaves the command unresolved";
  EXPECT_EQ(list[7].args[4] & (1 << 18), 1 << 18);
  EXPECT_EQ(list[8].Code(), 250100);
  EXPECT_EQ(list[8].jumpList[4], 0) << "the changeable database is checked at run time";

  // The write and the read run through the dispatch.
  gVariables.SetNumber(Var(3), 1);
  gUserDatabase.types[0].entries[1].ints[0] = 40;
  Run(list, 1, 0);
  EXPECT_EQ(gUserDatabase.types[0].entries[1].ints[1], 5);
  EXPECT_EQ(gUserDatabase.types[0].entries[2].ints[1], 5);
  EXPECT_EQ(V(4), 40);
  EXPECT_EQ(list[2].args[5], 5) << "the command's own argument is never written";
}

// Every fast code the precompiler writes is one the dispatch runs, and every one is written.
TEST_F(PrecompileDatabase, WritesExactlyTheDispatchForms) {
  std::vector<EventCommand> commands = {Cmd({103}), Cmd({103}), Cmd({170}), End(176, 1), End(171, 1), End(498),
                                        Cmd({179, 0}), End(498), Cmd({112, 1, 3000000}, 0, {"a"}), Else(), End(499),
                                        Db(0, 1, 0, 0, 0, 5), Db(0, 1, 0, 0, 1, Var(1))};
  for (int op = 0; op <= 9; ++op) {
    commands.push_back(If(Var(1), 5, op));
    commands.push_back(Case(1));
    commands.push_back(End(499));
  }
  for (int a = 0; a <= 11; ++a)
    for (int c = 0; c <= 6; ++c) commands.push_back(Op(Var(1), 3, 2, a, c));
  std::vector<EventCommand>& list = Prepared(commands);
  std::set<int32_t> written;
  for (const EventCommand& c : list)
    if (c.Code() >= 100000) written.insert(c.Code());
  for (int32_t code : written) EXPECT_TRUE(FastCommandCode::IsFastCode(code)) << code;
  for (int32_t code : FastCommandCode::kAll) EXPECT_EQ(written.count(code), 1u) << code;
}

TEST_F(Precompile, ValueWatchInTestPlayLeavesEveryEventAsLoaded) {
  gStartup.testPlay = true;
  std::vector<std::vector<EventCommand>> scripts(10, {Cmd({103}), Cmd({103}), Op(Var(1), 1, 0, 1, 0), Cmd({170}), End(498)});
  scripts[7].push_back(Cmd({106}, 0, {"ValWatch:2000001"}));
  SetCommonEvents(scripts);
  const int64_t before = interptest::gFakeNow;
  PrecompileCommonEvents();
  EXPECT_GE(interptest::gFakeNow - before, 400000) << "a pause of 400 ms";
  EXPECT_EQ(std::string(SDL_GetWindowTitle(static_cast<SDL_Window*>(DxMainWindowHandle()))),
            LookupMessage("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
  for (size_t n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    for (const EventCommand& c : gCommonEvents[n].commands) {
      EXPECT_LT(c.Code(), 1000);
      EXPECT_TRUE(c.jumpList.empty());
      EXPECT_TRUE(c.operandPointers.empty());
    }
  }
  // Outside test play the same text is only a comment.
  gStartup.testPlay = false;
  PrecompileCommonEvents();
  EXPECT_EQ(gCommonEvents[7].commands[0].Code(), 103000);
}

// --- Equivalence ------------------------------------------------------------------------------

// What a run leaves: the normal variables and common event 0's self slots, and after every frame
// the line and the loop stacks (an unbounded loop's count is not compared: the plain loop end
// counts it down, the prepared one leaves it).
struct Trace {
  std::vector<int32_t> values;
  std::vector<std::tuple<int, std::vector<int>, std::vector<int>>> frames;
  bool operator==(const Trace&) const = default;
};

class Equivalence : public Precompile {
 protected:
  Trace RunAsCommonEvent(const std::vector<EventCommand>& commands, bool precompile) {
    SetCommonEvents({commands});
    if (precompile) PrecompileCommonEvents();
    GenerateRandom(2, 777);
    interpreter.Start(&gCommonEvents[0].commands, -1, 0);
    Trace trace;
    for (int frame = 0; frame < 100 && interpreter.IsRunning(); ++frame) {
      gCommandsThisFrame = 0;
      interpreter.RunFrame();
      std::vector<int> counts = interpreter.loopCounts;
      for (int& count : counts)
        if (count >= 1000000000) count = kInfiniteLoopCount;
      trace.frames.emplace_back(interpreter.line, interpreter.loopIndents, counts);
    }
    EXPECT_FALSE(interpreter.IsRunning()) << "the list ends";
    for (int i = 0; i < kNormalVariables; ++i) trace.values.push_back(V(i));
    for (int i = 0; i < 10; ++i) trace.values.push_back(gVariables.GetNumber(15000000 + i));
    return trace;
  }
  void ExpectSameRun(const std::vector<EventCommand>& commands) {
    Trace plain = RunAsCommonEvent(commands, false);
    Trace prepared = RunAsCommonEvent(commands, true);
    EXPECT_EQ(plain.values, prepared.values);
    EXPECT_EQ(plain.frames, prepared.frames);
  }
};

TEST_F(Equivalence, BranchesWithCasesAndElse) {
  for (int32_t start : {1, 3, 6}) {
    SCOPED_TRACE(start);
    ExpectSameRun({
        Op(Var(1), start, 0, 0, 0),
        Cmd({111, 2, Var(1), 5, 0 | 0x10, Var(1), 3, 2 | 0x10}),
        Case(1), Op(Var(2), 10, 0, 0, 0, 1), Op(1600001, Var(1), 1, 0, 0, 1),
        Case(2), Op(Var(2), 20, 0, 0, 0, 1), Wait(1, 1),
        Else(), Op(Var(2), 30, 0, 0, 0, 1),
        End(499),
        // Nested: a branch inside a loop inside a case.
        Cmd({179, 3}), If(Var(2), 15, 0, 1), Case(1, 1), Op(Var(3), 1, 0, 1, 0, 2), Else(1), Op(Var(4), 1, 0, 1, 0, 2),
        End(499, 1), End(498),
        Op(Var(5), Var(2), Var(3), 0, 0),
    });
  }
}

TEST_F(Equivalence, EveryBranchOperator) {
  const std::pair<int32_t, int32_t> values[] = {{5, 5}, {4, 5}, {6, 5}, {6, 4}, {7, 1}, {-3, 2}};
  for (int op = 0; op <= 9; ++op)
    for (auto [left, right] : values) {
      SCOPED_TRACE(testing::Message() << "operator " << op << ": " << left << ", " << right);
      ExpectSameRun({Op(Var(1), left, 0, 0, 0), Op(Var(2), right, 0, 0, 0), If(Var(1), Var(2), op), Case(1),
                     Op(Var(3), 1, 0, 0, 0, 1), Else(), Op(Var(3), 2, 0, 0, 0, 1), End(499),
                     If(Var(1), right, op | 0x10), Case(1), Op(Var(4), 1, 0, 0, 0, 1), End(499)});
    }
}

TEST_F(Equivalence, NestedLoopsWithBreakAndContinue) {
  ExpectSameRun({
      Cmd({170}),                                                                   // 0
      Op(Var(1), 1, 0, 1, 0, 1),                                                    // 1
      Cmd({179, 3}, 1),                                                             // 2
      Op(Var(2), 1, 0, 1, 0, 2),                                                    // 3
      If(Var(2), 4, 2, 2), Case(1, 2), End(176, 3), End(499, 2),                    // 4..7: continue
      Op(Var(3), 1, 0, 1, 0, 2), Wait(1, 2),                                        // 8, 9
      End(498, 1),                                                                  // 10
      If(Var(1), 3, 1, 1), Case(1, 1), End(171, 2), End(499, 1),                    // 11..14: break
      Cmd({179, Var(1)}, 1), Op(Var(4), 1, 0, 1, 0, 2), End(176, 2), Op(Var(5), 1, 0, 1, 0, 2), End(498, 1),
      End(498),
      Cmd({179, 0}), Op(Var(6), 1, 0, 1, 0, 1), End(498),                           // skipped whole
      Cmd({179, Var(9)}), Op(Var(7), 1, 0, 1, 0, 1), End(498),                      // a variable 0
      Op(Var(8), Var(1), Var(2), 0, 2),
  });
}

TEST_F(Equivalence, LabelJumpsIntoAndOutOfLoops) {
  ExpectSameRun({
      Op(Var(1), 0, 0, 0, 0),                                      // 0
      Cmd({170}),                                                  // 1
      Label("inside", 1),                                          // 2
      Op(Var(1), 1, 0, 1, 0, 1),                                   // 3
      If(Var(1), 3, 1, 1), Case(1, 1), Jump("out", 2), End(499, 1),  // 4..7
      Wait(1, 1),                                                  // 8
      End(498),                                                    // 9
      Label("out"),                                                // 10
      Op(Var(2), 1, 0, 1, 0),                                      // 11
      If(Var(2), 2, 4), Case(1), Op(Var(1), 0, 0, 0, 0, 1), Jump("inside", 1), End(499),  // 12..16
      Cmd({179, 2}), Jump("skip", 1), Op(Var(3), 1, 0, 1, 0, 1), Label("skip", 1), Op(Var(4), 1, 0, 1, 0, 1),
      End(498),
      Jump("end"), Op(Var(5), 1, 0, 0, 0), Label("end"),
  });
}

// Every pair of assignment and calculation operators, on literals and on variables (small values:
// the prepared forms wrap in 32 bits where the plain path clamps to 2,000,000,000).
TEST_F(Equivalence, EveryVariableOperation) {
  for (int a = 0; a <= 15; ++a)
    for (int c = 0; c <= 8; ++c) {
      // The angle (9) rounds differently on the prepared path, as both paths are defined.
      if (a == 9) continue;
      SCOPED_TRACE(testing::Message() << "assignment " << a << ", calculation " << c);
      ExpectSameRun({Op(Var(1), 17, 0, 0, 0), Op(Var(2), 5, 0, 0, 0), Op(Var(3), -300, 0, 0, 0),
                     Op(Var(1), 7, 3, a, c), Op(Var(2), Var(1), Var(3), a, c), Op(Var(3), 4, 4, a, c),
                     Op(Var(4), Var(2), 0, a, c), Op(1600002, 9, Var(2), a, c)});
    }
}

TEST_F(Equivalence, DamagedListsRunAsThePlainHandlersRunThem) {
  const std::vector<std::vector<EventCommand>> lists = {
      {Cmd({170}), Op(Var(1), 1, 0, 1, 0, 1), If(Var(1), 3, 1, 1), Case(1, 1), Cmd({172}, 2), End(499, 1)},
      {Op(Var(1), 1, 0, 1, 0), End(498), Op(Var(2), 1, 0, 1, 0)},
      {Cmd({179, 2}), Op(Var(1), 1, 0, 1, 0, 1)},
      {Cmd({179, 0}), Op(Var(1), 1, 0, 1, 0, 1), Op(Var(2), 1, 0, 1, 0)},
      {End(171), End(176), Op(Var(1), 1, 0, 1, 0)},
      {End(498), Cmd({170}), Cmd({179, 0}), Op(Var(1), 1, 0, 1, 0, 1), End(498), End(171), Op(Var(2), 1, 0, 1, 0)},
      {If(Var(1), 0, 2), Case(1), Op(Var(1), 5, 0, 0, 0, 1)},
      {Case(1), Op(Var(1), 5, 0, 0, 0, 1), Else(), Op(Var(2), 5, 0, 0, 0, 1), End(499)},
      {Jump("nowhere"), Op(Var(1), 1, 0, 0, 0)},
  };
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameRun(lists[i]);
  }
}

// --- Re-runs and moved storage ----------------------------------------------------------------

std::vector<EventCommand> CountingScript() {
  return {Cmd({179, 3}), Op(Var(1), 1, 0, 1, 0, 1), Op(1600004, Var(1), 2, 1, 2, 1), End(498),
          If(Var(1), 3, 2), Case(1), Op(Var(2), 1, 0, 0, 0, 1), End(499)};
}

TEST_F(Precompile, RunningAgainGivesTheSameLists) {
  SetCommonEvents({CountingScript(), {Cmd({103}), Cmd({103}), Jump("a"), Label("a"), Cmd({170}), End(176, 1), End(498)}});
  PrecompileCommonEvents();
  std::vector<std::vector<EventCommand>> first = {gCommonEvents[0].commands, gCommonEvents[1].commands};
  PrecompileCommonEvents();
  for (size_t n = 0; n < 2; ++n)
    for (size_t i = 0; i < first[n].size(); ++i) {
      SCOPED_TRACE(testing::Message() << n << ":" << i);
      const EventCommand& again = gCommonEvents[n].commands[i];
      EXPECT_EQ(again.args, first[n][i].args);
      EXPECT_EQ(again.jumpList, first[n][i].jumpList);
      EXPECT_TRUE(SameOperandPointers(again, first[n][i]));
    }
}

// A copy of a prepared list reads its own literals, never the original's.
TEST_F(Precompile, ACopiedCommandReadsItsOwnLiterals) {
  std::vector<EventCommand>& list = Prepared({Op(Var(1), 5, 6, 0, 0)});
  std::vector<EventCommand> copy = list;
  EXPECT_EQ(copy[0].operandPointers[0], list[0].operandPointers[0]) << "a variable stays shared";
  EXPECT_EQ(copy[0].operandPointers[1], &copy[0].args[2]);
  EXPECT_EQ(copy[0].operandPointers[2], &copy[0].args[3]);
  EXPECT_TRUE(SameOperandPointers(copy[0], list[0]));
  EventCommand assigned;
  assigned = list[0];
  EXPECT_EQ(assigned.operandPointers[1], &assigned.args[2]);
  // The original list goes away; the copy still runs (under the sanitizers a stale pointer shows).
  gCommonEvents[0].commands.clear();
  gCommonEvents[0].commands.shrink_to_fit();
  Run(copy, 1, 0);
  EXPECT_EQ(V(1), 11);
}

// An import appends events and grows the self slots; events prepared before keep valid pointers
// and run on after the next run of the precompiler.
TEST_F(Precompile, AnImportBetweenRunsKeepsEarlierEventsPrepared) {
  SetCommonEvents({CountingScript()});
  PrecompileCommonEvents();
  ASSERT_EQ(gCommonEvents[0].commands[1].Code(), 210010);
  gCommonEvents.Resize(40);
  gCommonEvents[39].commands = {Op(1600001, 3, 4, 0, 2), MakeEndCommand()};
  gVariables.commonSelfInts.resize(40, std::vector<int32_t>(100, 0));
  gVariables.commonSelfInts.shrink_to_fit();
  PrecompileCommonEvents();
  EXPECT_EQ(gCommonEvents[0].commands[1].Code(), 210010);
  Run(gCommonEvents[0].commands, 1, 0);
  Run(gCommonEvents[39].commands, 1, 39);
  EXPECT_EQ(V(1), 3);
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(gVariables.GetNumber(15000004), 2 + 4 + 6);
  EXPECT_EQ(gVariables.GetNumber(15003901), 12);
}

// A loaded save with larger variable sets moves their storage; the reload runs the precompiler
// again before any common event runs, and the prepared events then use the new storage.
TEST_F(Precompile, ALoadedStoreIsBoundAgain) {
  SetCommonEvents({CountingScript()});
  PrecompileCommonEvents();
  VariableStore larger;
  larger.variableSets[0].assign(5000, 0);
  larger.variableSets[0][1] = 100;
  ASSERT_TRUE(LoadStoreBlock(larger, gVariables));
  PrecompileCommonEvents();
  Run(gCommonEvents[0].commands, 1, 0);
  EXPECT_EQ(V(1), 103);
  EXPECT_EQ(V(2), 0);
}

// The main interpreter runs copies of common events: the auto-start events it keeps and the
// event it runs are bound anew with the lists, also in the middle of a run.
TEST_F(Precompile, TheMainInterpretersCopiesAreBoundAgain) {
  SetCommonEvents({{Op(Var(1), 1, 0, 1, 0), Wait(2), Op(Var(1), 10, 0, 1, 0), Op(Var(0), 1, 0, 0, 0)}});
  gCommonEvents[0].trigger = 0x21;  // auto-start while variable 0 = 0
  gCommonEvents[0].conditionVariable = Var(0);
  PrecompileCommonEvents();
  gMainInterpreter.SetupMain(1);
  ASSERT_EQ(gMainInterpreter.autoStartEvents.size(), 1u);
  gCommandsThisFrame = 0;
  gMainInterpreter.RunFrame();
  ASSERT_EQ(gMainInterpreter.commands, &gMainInterpreter.ownCommands) << "running its copy, waiting";
  EXPECT_EQ(V(1), 1);

  VariableStore larger;
  larger.Assign(gVariables);
  larger.variableSets[0].assign(5000, 0);
  larger.variableSets[0][1] = 100;
  ASSERT_TRUE(LoadStoreBlock(larger, gVariables));
  PrecompileCommonEvents();
  for (int frame = 0; frame < 4; ++frame) {
    gCommandsThisFrame = 0;
    gMainInterpreter.RunFrame();
  }
  EXPECT_EQ(V(1), 110) << "the running copy writes into the new storage";
  EXPECT_EQ(V(0), 1);
  // The kept auto-start copy too: it starts again once its condition holds.
  gVariables.SetNumber(Var(0), 0);
  gCommandsThisFrame = 0;
  gMainInterpreter.RunFrame();
  EXPECT_EQ(V(1), 111);
  gMainInterpreter.SetupMain(1);
  gMainInterpreter = EventInterpreter();
}

}  // namespace
}  // namespace flow_test
