// Branches, case labels, loops and label jumps, through the plain paths and the jump-list paths.
#include <gtest/gtest.h>

#include <climits>
#include <span>
#include <string>
#include <vector>

#include "tests/interp/flow_test_support.h"

namespace flow_test {
namespace {

using Flow = FlowTest;

// One number condition of command 111: left, right, flags (operator | 0x10 for a literal right).
struct Condition {
  // Left and right operands and the flags word: the low bits pick the comparison, and kLiteral
  // makes the right operand a plain number rather than a variable id.
  int32_t left, right, flags;
};
// Builds command 111 as its code, the condition count and three numbers per condition; a
// non-negative `count` overrides the count, so a command can claim more or fewer conditions than
// it carries. For example {{1, 5, 0 | kLiteral}} gives {111, 1, 1, 5, 16}.
EventCommand BranchOnNumbers(std::vector<Condition> conditions, int indent = 0, int32_t count = -1) {
  std::vector<int32_t> args{111, count >= 0 ? count : static_cast<int32_t>(conditions.size())};
  for (const Condition& c : conditions) args.insert(args.end(), {c.left, c.right, c.flags});
  return Cmd(args, indent);
}
constexpr int32_t kLiteral = 0x10;

TEST_F(Flow, BranchOnNumbersStoresTheFirstConditionThatHolds) {
  // Var(1) holds 7, so "right side read from a variable" compares 7 with 7, while "right side
  // literal id" compares 7 with the id number itself and fails.
  gVariables.SetNumber(Var(1), 7);
  struct Case {
    const char* name;
    EventCommand command;
    int expected;
  } cases[] = {
      {"second and third hold", BranchOnNumbers({{1, 5, 0 | kLiteral}, {5, 5, 2 | kLiteral}, {3, 4, 4 | kLiteral}}), 2},
      {"none holds", BranchOnNumbers({{1, 5, 0 | kLiteral}, {5, 6, 2 | kLiteral}}), 0},
      {"count 0", BranchOnNumbers({{5, 5, 2 | kLiteral}}, 0, 0), 0},
      {"bits of 5 in 13", BranchOnNumbers({{13, 5, 6 | kLiteral}}), 1},
      {"bits of 5 not in 12", BranchOnNumbers({{12, 5, 6 | kLiteral}}), 0},
      {"operators past 6 never hold", BranchOnNumbers({{5, 5, 7 | kLiteral}, {5, 5, 15 | kLiteral}}), 0},
      {"right side read from a variable", BranchOnNumbers({{7, Var(1), 2}}), 1},
      {"right side literal id", BranchOnNumbers({{Var(1), Var(1), 2 | kLiteral}}), 0},
      {"fifteen conditions beyond the arguments", Cmd({111, 15}), 0},
      {"nine of fifteen hold", Cmd({111, 15, 1, 2, 0 | kLiteral, 3, 4, 1 | kLiteral, 5, 6, 2 | kLiteral, 7, 8, 3 | kLiteral}), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EventCommand> list = Script({c.command});
    Run(list);
    // The stored value is the 1-based index of the first condition that holds: in the first case
    // the first fails and the second holds, giving 2; none holding gives 0, and a declared count
    // of 0 gives 0 even though a holding condition is present.
    EXPECT_EQ(interpreter.branchStates[0], c.expected);
  }
}

TEST_F(Flow, BranchOnTextsComparesFindsAndReadsTheRightSide) {
  gVariables.SetString(3000000, "abcde");
  gVariables.SetString(3000001, "abcde");
  // Packs a text condition: the left string variable id in the low 24 bits, the right side's
  // source in bits 24 to 27 (0 for the command's own text, 1 for a string variable id in the next
  // argument) and the operator in bits 28 to 31; packed(3000000, 0, 2) is 3000000 | 0x20000000.
  auto packed = [](int32_t left, int source, int op) {
    return static_cast<int32_t>(static_cast<uint32_t>(left) | (static_cast<uint32_t>(source) << 24) |
                                (static_cast<uint32_t>(op) << 28));
  };
  struct Case {
    const char* name;
    EventCommand command;
    int expected;
  } cases[] = {
      {"contains cd", Cmd({112, 1, packed(3000000, 0, 2)}, 0, {"cd"}), 1},
      {"starts with ab", Cmd({112, 1, packed(3000000, 0, 3)}, 0, {"ab"}), 1},
      {"does not start with bc", Cmd({112, 1, packed(3000000, 0, 3)}, 0, {"bc"}), 0},
      {"second of two equals", Cmd({112, 2, packed(3000000, 0, 0), packed(3000000, 0, 0)}, 0, {"x", "abcde"}), 2},
      {"differs", Cmd({112, 1, packed(3000000, 0, 1)}, 0, {"abc"}), 1},
      {"right side from a variable", Cmd({112, 1, packed(3000000, 1, 0), 3000001}), 1},
      {"operators past 3 never hold", Cmd({112, 2, packed(3000000, 0, 4), packed(3000000, 0, 15)}, 0, {"abcde", ""}), 0},
      {"missing texts are empty", Cmd({112, 15}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EventCommand> list = Script({c.command});
    Run(list);
    // As with numbers, the index of the first holding condition: in "second of two equals" the
    // first condition compares with "x" and the second with "abcde", giving 2.
    EXPECT_EQ(interpreter.branchStates[0], c.expected);
  }
}

// A branch whose state is 2, then cases 1, 2 and again 2, each with a body that counts.
std::vector<EventCommand> CaseScript(int32_t caseCode) {
  // The first condition (1 against 2, operator 0) fails and the second (operator 2 on 2 and 2)
  // holds, so the state is 2 and only the first case 2 body should count.
  return Script({BranchOnNumbers({{1, 2, 0 | kLiteral}, {2, 2, 2 | kLiteral}}),
                 Cmd({caseCode, 1}), AddVar(1, 1, 1), AddVar(1, 1, 1),
                 Cmd({caseCode, 2}), AddVar(2, 1, 1),
                 Cmd({caseCode, 2}), AddVar(3, 1, 1), AddVar(3, 1, 1),
                 Cmd({499}), AddVar(4, 1)});
}

TEST_F(Flow, AMatchedCaseResetsTheStateSoALaterLabelOfItsNumberIsSkipped) {
  // Codes 401, 402, 420 and 421 are all run as case labels and must behave alike.
  for (int32_t code : {401, 402, 420, 421}) {
    SCOPED_TRACE(code);
    std::vector<EventCommand> list = CaseScript(code);
    for (int pass = 1; pass <= 2; ++pass) {  // the second pass takes the kept skips
      SCOPED_TRACE(pass);
      Run(list);
      // Per pass: case 1 is skipped, the first case 2 entered, the second case 2 skipped because
      // the match reset the state, and the line after the branch end counted.
      EXPECT_EQ(V(1), 0);
      EXPECT_EQ(V(2), pass);
      EXPECT_EQ(V(3), 0);
      EXPECT_EQ(V(4), pass);
      EXPECT_EQ(interpreter.branchStates[0], kBranchStateNone);
    }
    for (int i = 1; i <= 4; ++i) gVariables.SetNumber(Var(i), 0);
  }
}

TEST_F(Flow, CaseLabelJumpListJumpsOrEntersAsThePreparedFormSays) {
  // 0 branch (state 1); 1 case 1 with j[0] = 2: straight to line 4; 4 counts.
  std::vector<EventCommand> list = Script({BranchOnNumbers({{2, 2, 2 | kLiteral}}), Cmd({401, 1}), AddVar(1, 1, 1),
                                           Cmd({401, 2}), AddVar(2, 1, 1), Cmd({499})});
  list[1].jumpList = {2, 4};
  Run(list);
  EXPECT_EQ(V(1), 0);
  EXPECT_EQ(V(2), 1);
  // Other marks: the state decides, and a case not entered goes to j[1]; a target outside the
  // list ends the run.
  for (int32_t skipTarget : {3, 999}) {
    SCOPED_TRACE(skipTarget);
    for (int i = 1; i <= 3; ++i) gVariables.SetNumber(Var(i), 0);
    list = Script({BranchOnNumbers({{2, 2, 2 | kLiteral}}), Cmd({401, 2}), AddVar(1, 1, 1), Cmd({401, 1}),
                   AddVar(2, 1, 1), Cmd({499}), AddVar(3, 1)});
    list[1].jumpList = {0, skipTarget};
    Run(list);
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(V(2), skipTarget == 3 ? 1 : 0);
    EXPECT_EQ(V(3), skipTarget == 3 ? 1 : 0);
  }
}

TEST_F(Flow, PreparedBranchOnNumbersJumpsToTheMatchingCase) {
  int32_t five = 5, six = 6, four = 4, one = 1;
  // 0 branch; 1 label; 2 counts 1; 3 label; 4 counts 2.
  auto script = [&](int32_t op, int32_t* left, int32_t* right, int32_t elseTarget) {
    std::vector<EventCommand> list =
        Script({Cmd({111}), Cmd({212}), AddVar(1, 1), Cmd({212}), AddVar(2, 1)});
    // The operator sits at position 2 and the else line at the last position of the prepared list;
    // the operands are read through operandPointers, so the cases can vary them as plain locals.
    list[0].jumpList = {0, 1, op, 0, 0, 0, 1, 0, 0, 0, elseTarget};
    list[0].operandPointers = {left, right};
    return list;
  };
  struct Case {
    const char* name;
    int32_t op;
    int32_t* left;
    int32_t* right;
    int32_t elseTarget;
    int v1, v2;
  } cases[] = {
      {"5 >= 5 enters", 1, &five, &five, 3, 1, 1},
      {"4 >= 5 goes to the else", 1, &four, &five, 3, 0, 1},
      {"bits of 4 in 6", 6, &six, &four, 3, 1, 1},
      {"bits of 1 not in 6", 6, &six, &one, 3, 0, 1},
      {"operator 9 never holds", 9, &five, &five, 3, 0, 1},
      {"an else outside the list ends the run", 2, &four, &five, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVariables.SetNumber(Var(1), 0);
    gVariables.SetNumber(Var(2), 0);
    std::vector<EventCommand> list = script(c.op, c.left, c.right, c.elseTarget);
    // Preset to 7 to show that the prepared branch leaves the state reset to none whichever way it
    // went.
    interpreter.branchStates[0] = 7;
    Run(list);
    EXPECT_EQ(V(1), c.v1);
    EXPECT_EQ(V(2), c.v2);
    EXPECT_EQ(interpreter.branchStates[0], kBranchStateNone);
  }
}

TEST_F(Flow, LoopsRunTheirBodyAsOftenAsTheyCount) {
  gVariables.SetNumber(Var(9), 1);
  struct Case {
    const char* name;
    std::vector<EventCommand> script;
    int v1, v2;
  } cases[] = {
      {"count 3", {Cmd({179, 3}), AddVar(1, 1, 1), Cmd({498})}, 3, 0},
      {"count 0", {Cmd({179, 0}), AddVar(1, 1, 1), Cmd({498})}, 0, 0},
      {"count -1", {Cmd({179, -1}), AddVar(1, 1, 1), Cmd({498})}, 0, 0},
      {"count INT_MIN", {Cmd({179, INT_MIN}), AddVar(1, 1, 1), Cmd({498})}, 0, 0},
      {"count from a variable holding 1", {Cmd({179, Var(9)}), AddVar(1, 1, 1), Cmd({498})}, 1, 0},
      {"nested 2 x 3", {Cmd({179, 2}), Cmd({179, 3}, 1), AddVar(1, 1, 2), Cmd({498}, 1), AddVar(2, 1, 1), Cmd({498})}, 6, 2},
      {"unbounded, broken after 5",
       {Cmd({170}), AddVar(1, 1, 1), BranchOnNumbers({{Var(1), 5, 1 | kLiteral}}, 1), Cmd({401, 1}, 1), Cmd({171}, 2),
        Cmd({499}, 1), Cmd({498})},
       5, 0},
      {"continue on the first pass skips the rest of it",
       {Cmd({179, 3}), AddVar(1, 1, 1), BranchOnNumbers({{Var(1), 1, 2 | kLiteral}}, 1), Cmd({401, 1}, 1), Cmd({176}, 2),
        Cmd({499}, 1), AddVar(2, 1, 1), Cmd({498})},
       3, 2},
      {"continue on the last pass leaves",
       {Cmd({179, 3}), AddVar(1, 1, 1), BranchOnNumbers({{Var(1), 3, 2 | kLiteral}}, 1), Cmd({401, 1}, 1), Cmd({176}, 2),
        Cmd({499}, 1), AddVar(2, 1, 1), Cmd({498}), AddVar(3, 1)},
       3, 2},
      {"a loop end with no loop running goes on", {AddVar(1, 1), Cmd({498}), AddVar(2, 1)}, 1, 1},
      {"break and continue with no loop change nothing", {Cmd({171}), Cmd({176}), AddVar(1, 1), AddVar(2, 1)}, 1, 1},
  };
  // 179 loops a counted number of times and 170 without bound, 498 closes either, 171 breaks and
  // 176 continues; counts of 0, -1 and INT_MIN run the body zero times, and in the nested case the
  // inner body runs 2 x 3 = 6 times.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i <= 3; ++i) gVariables.SetNumber(Var(i), 0);
    std::vector<EventCommand> list = Script(c.script);
    Run(list);
    EXPECT_FALSE(interpreter.IsRunning());
    // In "continue on the first pass" Var(1) is 1 on the first pass only, so the add after the
    // branch end counts on the other two passes, giving 2.
    EXPECT_EQ(V(1), c.v1);
    EXPECT_EQ(V(2), c.v2);
  }
}

TEST_F(Flow, ABreakWithoutALoopEndLeavesLineAndStacksAsTheyWere) {
  // The unbounded loop holds a break at indent 1 but no 498 after it: the break finds no end, so
  // execution goes on to the counting line and the wait, and the loop entry stays on both stacks.
  std::vector<EventCommand> list = Script({Cmd({170}), Cmd({171}, 1), AddVar(1, 1, 1), Cmd({180, 5}, 1)});
  Run(list);
  EXPECT_TRUE(interpreter.IsRunning());
  EXPECT_EQ(interpreter.line, 4);  // waiting after the wait command
  EXPECT_EQ(interpreter.loopIndents, std::vector<int>{0});
  EXPECT_EQ(interpreter.loopCounts, std::vector<int>{kInfiniteLoopCount});
  EXPECT_EQ(V(1), 1);
}

TEST_F(Flow, StepsBackStopAtTheFirstLine) {
  // A continue whose loop head is nowhere before it: the line stops at 0, the count runs out and
  // the last continue breaks, which finds no loop end; the run goes on.
  std::vector<EventCommand> list = Script({Cmd({213}), Cmd({176}), AddVar(1, 1)});
  list[0].jumpList = {213, 0, 1, 5, 3};
  Run(list);
  EXPECT_FALSE(interpreter.IsRunning());
  EXPECT_EQ(V(1), 1);
}

// Scripts that stop at a wait right after the label, where the loop stacks are compared.
struct LabelCase {
  const char* name;
  std::vector<EventCommand> script;
  // Index of the 213 jump command, where the prepared list is placed.
  int jumpLine;
  std::vector<int32_t> prepared;  // the jump list the precompiler would write
  // The loop stacks expected once the run stops at the wait after the label.
  std::vector<int> indents, counts;
  int v1;
};

std::vector<LabelCase> LabelCases() {
  // A label named "L" at indent 0; `at` copies it with another indent so it can sit inside a loop
  // body.
  EventCommand label = Cmd({212}, 0, {"L"});
  auto at = [](EventCommand c, int indent) {
    c.indent = static_cast<int8_t>(indent);
    return c;
  };
  // Each case reaches a 180 wait right after the jump lands, so the stacks then show what the jump
  // left: entering a loop pushes its entry, leaving two loops empties both stacks, and in the last
  // case the jump lands on the first "L" rather than the later one.
  return {
      {"into an unbounded loop",
       {Cmd({213}, 0, {"L"}), Cmd({170}), at(label, 1), Cmd({180, 5}, 1), Cmd({498})},
       0, {213, 2, 1, 0, kInfiniteLoopCount}, {0}, {kInfiniteLoopCount}, 0},
      {"into a counted loop",
       {AddVar(1, 1), Cmd({213}, 0, {"L"}), Cmd({179, 4}), AddVar(1, 1, 1), at(label, 1), Cmd({180, 5}, 1), Cmd({498})},
       1, {213, 4, 1, 0, 0}, {0}, {0}, 1},
      {"out of two loops",
       {Cmd({170}), Cmd({179, 9}, 1), Cmd({213}, 2, {"L"}), Cmd({498}, 1), Cmd({498}), label, Cmd({180, 5})},
       2, {213, 5, 2, -1, 0, -1, 0}, {}, {}, 0},
      {"back over a loop head",
       {label, AddVar(1, 1), Cmd({170}), BranchOnNumbers({{Var(1), 2, 1 | kLiteral}}, 1), Cmd({401, 1}, 1),
        Cmd({180, 5}, 2), Cmd({499}, 1), Cmd({213}, 1, {"L"}), Cmd({498})},
       7, {213, 0, 1, -1, 0}, {0}, {kInfiniteLoopCount}, 2},
      {"back inside its loop",
       {Cmd({179, 7}), at(label, 1), AddVar(1, 1, 1), BranchOnNumbers({{Var(1), 2, 1 | kLiteral}}, 1),
        Cmd({401, 1}, 1), Cmd({180, 5}, 2), Cmd({499}, 1), Cmd({213}, 1, {"L"}), Cmd({498})},
       7, {213, 1, 0}, {0}, {6}, 2},
      {"back into a loop closed before the jump",
       {AddVar(1, 1), Cmd({170}), at(label, 1), BranchOnNumbers({{Var(1), 2, 1 | kLiteral}}, 1), Cmd({401, 1}, 1),
        Cmd({180, 5}, 2), Cmd({499}, 1), Cmd({171}, 1), Cmd({498}), AddVar(1, 1), Cmd({213}, 0, {"L"})},
       10, {213, 2, 1, 0, kInfiniteLoopCount}, {0}, {kInfiniteLoopCount}, 2},
      {"the first label of the name wins",
       {AddVar(1, 1), label, BranchOnNumbers({{Var(1), 2, 1 | kLiteral}}), Cmd({401, 1}), Cmd({180, 5}, 1),
        Cmd({499}), AddVar(1, 1), Cmd({213}, 0, {"L"}), label, AddVar(2, 1)},
       7, {213, 1, 0}, {}, {}, 2},
  };
}

TEST_F(Flow, LabelJumpsGiveTheSameLoopStacksThroughTheScanAndThroughJumpLists) {
  // Each case runs twice, once with the jump found by scanning the list and once with the prepared
  // list in place; both must give the same stop and stacks.
  for (bool prepared : {false, true}) {
    for (const LabelCase& c : LabelCases()) {
      SCOPED_TRACE(std::string(c.name) + (prepared ? ", prepared" : ", scanned"));
      gVariables.SetNumber(Var(1), 0);
      gVariables.SetNumber(Var(2), 0);
      std::vector<EventCommand> list = Script(c.script);
      if (prepared) list[static_cast<size_t>(c.jumpLine)].jumpList = c.prepared;
      Run(list);
      ASSERT_TRUE(interpreter.IsRunning());
      // line points past the command that stopped the run, so line - 1 must be the wait.
      EXPECT_EQ(list[static_cast<size_t>(interpreter.line - 1)].Code(), 180);
      EXPECT_EQ(interpreter.loopIndents, c.indents);
      EXPECT_EQ(interpreter.loopCounts, c.counts);
      EXPECT_EQ(V(1), c.v1);
      EXPECT_EQ(V(2), 0);
      // The scan keeps its result in the form the precompiler writes, beside the list.
      if (prepared) {
        EXPECT_EQ(list[static_cast<size_t>(c.jumpLine)].jumpList, c.prepared);
      } else {
        std::span<const int32_t> kept = interpreter.keptSearches.Find(c.jumpLine);
        EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), c.prepared);
        EXPECT_TRUE(list[static_cast<size_t>(c.jumpLine)].jumpList.empty());
      }
    }
  }
}

TEST_F(Flow, KeptSearchesStayBesideTheListAndLastOneRun) {
  // 0 loop; 1 counts; 2 branch on the count; 3 its case, skipped on the first pass; 4 waits on
  // the second; 5 branch end; 6 loop end.
  std::vector<EventCommand> list =
      Script({Cmd({170}), AddVar(1, 1, 1), BranchOnNumbers({{Var(1), 2, 1 | kLiteral}}, 1), Cmd({401, 1}, 1),
              Cmd({180, 5}, 2), Cmd({499}, 1), Cmd({498})});
  // The loop runs twice: the case is skipped on the first pass and entered on the second, which
  // stops at the wait, so V(1) is 2.
  Run(list);
  ASSERT_TRUE(interpreter.IsRunning());
  EXPECT_EQ(V(1), 2);
  auto kept = [&](int line) {
    std::span<const int32_t> found = interpreter.keptSearches.Find(line);
    return std::vector<int32_t>(found.begin(), found.end());
  };
  EXPECT_EQ(kept(3), std::vector<int32_t>{5}) << "the case label's next command of its indent";
  EXPECT_EQ(kept(6), std::vector<int32_t>{0}) << "the loop end's head";
  for (const EventCommand& command : list) EXPECT_TRUE(command.jumpList.empty()) << "the list is never written";

  // The same list object with other commands at those lines: a new run searches afresh.
  list = Script({AddVar(2, 1), Cmd({179, 2}), AddVar(3, 1, 1), AddVar(3, 1, 1), AddVar(3, 1, 1), AddVar(3, 1, 1),
                 Cmd({498})});
  Run(list);
  EXPECT_FALSE(interpreter.IsRunning());
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(V(3), 8);
  EXPECT_TRUE(interpreter.keptSearches.Find(6).empty()) << "the end of a run empties the table";
}

TEST_F(Flow, ALabelNotFoundChangesNothing) {
  std::vector<EventCommand> list =
      Script({Cmd({170}), Cmd({213}, 1, {"nowhere"}), AddVar(1, 1, 1), Cmd({180, 5}, 1), Cmd({498})});
  Run(list);
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(interpreter.line, 4);
  EXPECT_EQ(interpreter.loopIndents.size(), 1u);
}

TEST_F(Flow, ANameWithAnEscapeCodeIsScannedAtEveryJump) {
  // Both names carry \v[1]; the count ends at 3, so the jump back was taken twice, and its jump
  // list is still left empty.
  std::vector<EventCommand> list =
      Script({Cmd({212}, 0, {"L\\v[1]"}), AddVar(1, 1), BranchOnNumbers({{Var(1), 3, 4 | kLiteral}}), Cmd({401, 1}),
              Cmd({213}, 1, {"L\\v[1]"}), Cmd({499})});
  Run(list);
  EXPECT_EQ(V(1), 3);
  EXPECT_TRUE(list[4].jumpList.empty());
}

}  // namespace
}  // namespace flow_test
