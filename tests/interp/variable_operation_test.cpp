// The variable operation: integer and real arithmetic with their clamps, the operators at their
// edges, indirection, ranges, the database-cell and string targets, the prepared path, and key
// input.
#include <climits>
#include <cmath>
#include <functional>

#include "services/safe_arithmetic.h"
#include "tests/interp/interp_fixture.h"

namespace interptest {
namespace {

// Option bits set in the command's options operand. kLitA and kLitB make A and B literal values
// instead of variable ids. kIndA, kIndB and kIndT read the id to use from the named variable.
// kOperationSix narrows results to ±999999, kReal computes in floating point, and kRange repeats
// the store over consecutive targets.
constexpr int32_t kOperationSix = 0x1, kReal = 0x2, kLitA = 0x4, kLitB = 0x8, kIndT = 0x10, kIndA = 0x20, kIndB = 0x40,
                  kRange = 0x10000;
constexpr int32_t kOperationTarget = 2000000;  // normal variable 0

// Packs the assign operator into bits 8..11 and the calc operator into bits 12..15, on top of the
// option bits. For example, assign 3 (*=) with calc 2 (product) and kLitA gives 0x4 | 0x300 |
// 0x2000 = 0x2304.
int32_t OperationFlags(int assign, int calc, int32_t bits) { return bits | (assign << 8) | (calc << 12); }

class VariableOperationTest : public InterpTest {
 protected:
  // Every case expects CmdVariableOperation to report true, even where the operation logs an error
  // and stores nothing.
  void Run(const EventCommand& command) {
    run.currentCommand = &command;
    EXPECT_TRUE(run.CmdVariableOperation());
  }
  // target := cur, then the operation on literal right sides.
  int32_t Compute(int32_t cur, int32_t a, int32_t b, int assign, int calc, int32_t bits = 0) {
    // The target is set first because the compound assignments (+=, *=, max and the like) combine
    // the right side with its current value. Both literal bits are then forced, so a and b are
    // always taken as numbers, never ids.
    gVariables.SetNumber(kOperationTarget, cur);
    Run(Cmd({121, kOperationTarget, a, b, OperationFlags(assign, calc, bits | kLitA | kLitB)}));
    return gVariables.GetNumber(kOperationTarget);
  }
  // One interpreter per test; Run aims it at each command through currentCommand.
  EventInterpreter run;
};

// Assign codes used here: 0 =, 1 +=, 2 -=, 3 *=, 4 /=, 5 %=, 6 max, 7 min, 8 abs, 9 angle, 10
// sine, 11 cosine. Calc codes: 0 +, 1 -, 2 *, 3 /, 4 %, 5 and, 6 random. The right side is A calc
// B and the assign code then applies it, so "real 7 / 2 times 4" is 4 * 3.5 = 14.
TEST_F(VariableOperationTest, IntegerAndRealArithmetic) {
  // Angles are in tenths of a degree, with A as x and B as y, measured from +x toward +y and
  // wrapped into 0..3599: (0, 10) gives 900 and (10, -10) gives 3150. Sine and cosine take tenths
  // of a degree and scale by 1000 with truncation, which is why sin 30 gives 499.
  struct Case {
    const char* what;
    int32_t cur, a, b;
    int assign, calc;
    int32_t bits;
    int32_t expected;
  } cases[] = {
      {"sum clamps to the wide bound", 0, 1500000000, 1500000000, 0, 0, 0, 2000000000},
      {"six-digit limit", 0, 1500000000, 1500000000, 0, 0, kOperationSix, 999999},
      {"negative six-digit limit", 0, -5000000, 0, 0, 0, kOperationSix, -999999},
      {"difference clamps", 0, -2000000000, 2000000000, 0, 1, 0, -2000000000},
      {"product clamps", 0, 100000, 100000, 0, 2, 0, 2000000000},
      {"division by 0 divides by 1", 0, 7, 0, 0, 3, 0, 7},
      {"remainder by 0 is 0", 0, 7, 0, 0, 4, 0, 0},
      {"division truncates", 0, -7, 2, 0, 3, 0, -3},
      {"remainder takes the sign of A", 0, -7, 2, 0, 4, 0, -1},
      {"INT_MIN / -1", 0, INT_MIN, -1, 0, 3, 0, INT_MIN},
      {"INT_MIN % -1", 0, INT_MIN, -1, 0, 4, 0, 0},
      {"and", 0, 12, 10, 0, 5, 0, 8},
      {"random of one value", 0, 5, 5, 0, 6, 0, 5},
      {"+= clamps", 1500000000, 1500000000, 0, 1, 0, 0, 2000000000},
      {"-=", 10, 3, 0, 2, 0, 0, 7},
      {"*= clamps", -3, 1000000000, 0, 3, 0, 0, -2000000000},
      {"/= by 0 divides by 1", 9, 0, 0, 4, 0, 0, 9},
      {"cur INT_MIN /= -1", INT_MIN, -1, 0, 4, 0, 0, INT_MIN},
      {"%= by 0", 9, 0, 0, 5, 0, 0, 0},
      {"cur INT_MIN %= -1", INT_MIN, -1, 0, 5, 0, 0, 0},
      {"max", 4, 9, 0, 6, 0, 0, 9},
      {"min", 4, 9, 0, 7, 0, 0, 4},
      {"abs", 0, -9, 0, 8, 0, 0, 9},
      {"abs of INT_MIN", 0, INT_MIN, 1, 8, 3, 0, INT_MIN},
      {"angle up", 0, 0, 10, 9, 0, 0, 900},
      {"angle left", 0, -10, 0, 9, 0, 0, 1800},
      {"angle down-right", 0, 10, -10, 9, 0, 0, 3150},
      {"angle ignores the limit", 0, -10, 0, 9, 0, kOperationSix, 1800},
      {"sine 90", 0, 900, 0, 10, 0, 0, 1000},
      {"sine 30", 0, 300, 0, 10, 0, 0, 499},
      {"sine 210", 0, 2100, 0, 10, 0, 0, -499},
      {"sine 359.9", 0, 3599, 0, 10, 0, 0, -1},
      {"cosine 90", 0, 900, 0, 11, 0, 0, 0},
      {"cosine 120", 0, 1200, 0, 11, 0, 0, -499},
      {"operators 12..15 store nothing", 77, 1, 0, 12, 0, 0, 77},
      {"real 7 / 2", 0, 7, 2, 0, 3, kReal, 3},
      {"real 7 / 2 times 4", 4, 7, 2, 3, 3, kReal, 14},
      {"real division by 0", 0, 7, 0, 0, 3, kReal, 7},
      {"real sum clamps", 0, 2000000000, 2000000000, 0, 0, kReal, 2000000000},
      {"real product at the bound", 0, 100000, 100000, 0, 2, kReal, 2000000000},
      {"real INT_MIN % -1", 0, INT_MIN, -1, 0, 4, kReal, 0},
      {"real %= by a fraction's truncation", 7, 1, 2, 5, 3, kReal, 0},
      {"real /= 0.0 counts as 1", 9, 0, 0, 4, 0, kReal, 9},
      {"real max keeps cur", INT_MAX, 1, 0, 6, 0, kReal, INT_MAX},
      {"real abs clamps", 0, INT_MIN, 0, 8, 0, kReal, 2000000000},
      {"real sine", 0, 300, 0, 10, 0, kReal, 499},
      {"real random is 0", 5, 9, 3, 0, 6, kReal, 0},
  };
  // Compute resets the target to cur for each case, so no case depends on the one before it.
  for (const Case& c : cases)
    EXPECT_EQ(Compute(c.cur, c.a, c.b, c.assign, c.calc, c.bits), c.expected) << c.what;
  // None of these edge cases, division by zero included, writes anything to the log.
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(VariableOperationTest, RandomDrawsOncePerCommandAcrossTheWholeSpan) {
  // c = 6 draws one number: min + r mod (|A - B| + 1).
  GenerateRandom(2, 777);
  // GenerateRandom(2, seed) reseeds and GenerateRandom(0) draws. Drawing once from seed 777 and
  // then reseeding tells the test which value the command's own draw will get.
  uint32_t r = GenerateRandom(0);
  GenerateRandom(2, 777);
  // Between 9 and 3 the lower bound is 3 and the span is |9 - 3| + 1 = 7, so the command must
  // store 3 + r % 7, with A given above B.
  EXPECT_EQ(Compute(0, 9, 3, 0, 6), static_cast<int32_t>(3 + r % 7));
  // GenerateRandom(1) is used to read back the latest draw, which must still be r if the command
  // drew only once.
  EXPECT_EQ(GenerateRandom(1), r) << "exactly one draw";
  // A span of 2^32 would be a division by 0 in 32 bits.
  for (int i = 0; i < 20; ++i) Compute(0, INT_MIN, INT_MAX, 0, 6);
  GenerateRandom(2, 777);
  r = GenerateRandom(0);
  GenerateRandom(2, 777);
  // Over the full span the offset is r itself, so the result is INT_MIN + r, here with the larger
  // bound given first.
  EXPECT_EQ(Compute(0, INT_MAX, INT_MIN, 0, 6), static_cast<int32_t>(int64_t{INT_MIN} + r));
}

TEST_F(VariableOperationTest, RightSidesReadVariablesTextsAndIndirectIds) {
  gVariables.SetNumber(2000001, 40);
  gVariables.SetNumber(2000002, 2000001);
  gVariables.SetString(3000001, "  -12abc");
  gVariables.SetString(3000002, "99999999999");
  // A text right side is read through its decimal prefix: leading spaces are skipped, "-12abc"
  // gives -12, and "99999999999" saturates to INT_MAX before the sum is cut to 2000000000. An
  // indirect side reads its id from a variable: 2000002 holds 2000001, whose 40 plus the literal 2
  // gives 42.
  struct Case {
    const char* what;
    int32_t a, b, bits;
    int32_t expected;
  } cases[] = {
      {"variables", 2000001, 2000001, 0, 80},
      {"decimal value of a text", 3000001, 0, kLitB, -12},
      {"decimal texts saturate before the clamp", 3000002, 0, kLitB, 2000000000},
      {"indirect A", 2000002, 2, kIndA | kLitB, 42},
      {"indirect B", 1, 2000002, kIndB | kLitA, 41},
  };
  // With neither literal bit set, both sides are ids, so 2000001 twice gives 40 + 40 = 80.
  for (const Case& c : cases) {
    gVariables.SetNumber(kOperationTarget, 0);
    Run(Cmd({121, kOperationTarget, c.a, c.b, OperationFlags(0, 0, c.bits)}));
    EXPECT_EQ(gVariables.GetNumber(kOperationTarget), c.expected) << c.what;
  }
  EXPECT_EQ(TakeLog(), "");

  struct Error {
    const char* what;
    int32_t target, a, b, bits;
    const char* message;
  } errors[] = {
      {"indirect A below the ids", kOperationTarget, 5, 0, kIndA | kLitB, "右辺１に999999以下の場所を読み込もうとしました > 5"},
      {"indirect B below the ids", kOperationTarget, 0, 6, kIndB | kLitA, "右辺２に999999以下の場所を読み込もうとしました > 6"},
      {"indirect target below the ids", 2000003, 1, 0, kIndT | kLitA | kLitB, "999999以下の場所に格納しようとしました > 7"},
  };
  // Each refused case names the id it rejected (5, 6, or the 7 held by 2000003) and leaves both
  // the target and the pointer variable unchanged.
  for (const Error& e : errors) {
    gVariables.SetNumber(kOperationTarget, 99);
    gVariables.SetNumber(2000003, 7);
    Run(Cmd({121, e.target, e.a, e.b, OperationFlags(0, 0, e.bits)}));
    std::string log = TakeLog();
    EXPECT_TRUE(Logged(log, e.message)) << e.what << ": " << log;
    EXPECT_EQ(gVariables.GetNumber(kOperationTarget), 99) << e.what;
    EXPECT_EQ(gVariables.GetNumber(2000003), 7) << e.what;
  }
  // An indirect target that names a variable.
  gVariables.SetNumber(2000003, 2000004);
  // 2000003 holds 2000004, so the 5 lands in 2000004 and the variable that held the id keeps it.
  Run(Cmd({121, 2000003, 5, 0, OperationFlags(0, 0, kIndT | kLitA | kLitB)}));
  EXPECT_EQ(gVariables.GetNumber(2000004), 5);
  EXPECT_EQ(gVariables.GetNumber(2000003), 2000004);
}

TEST_F(VariableOperationTest, RangesRepeatOverConsecutiveTargets) {
  // With kRange, the value after the options counts extra targets: 2 writes ids +10, +11 and +12,
  // while the neighbours +9 and +13 stay 0.
  Run(Cmd({121, kOperationTarget + 10, 3, 0, OperationFlags(0, 0, kLitA | kLitB | kRange), 2}));
  for (int i = 9; i <= 13; ++i) EXPECT_EQ(gVariables.GetNumber(kOperationTarget + i), i >= 10 && i <= 12 ? 3 : 0) << i;
  // A negative count still writes the first target once and nothing beyond it.
  Run(Cmd({121, kOperationTarget + 20, 4, 0, OperationFlags(0, 0, kLitA | kLitB | kRange), -5}));
  EXPECT_EQ(gVariables.GetNumber(kOperationTarget + 20), 4);
  EXPECT_EQ(gVariables.GetNumber(kOperationTarget + 21), 0);
  // Passes end where the id leaves 32 bits, and a range never runs more than a million passes:
  // each pass here draws one random number for A.
  Run(Cmd({121, INT_MAX - 1, 8000005, 0, OperationFlags(0, 0, kLitB | kRange), 50}));
  TakeLog();  // ids above the databases refuse the store
  // A million draws from seed 99 record what the latest draw must be after exactly a million
  // passes. The range with an INT_MAX count at 4000000 must stop at that same draw, which shows
  // the cap.
  GenerateRandom(2, 99);
  for (int i = 0; i < 1000000; ++i) GenerateRandom(0);
  uint32_t afterMillion = GenerateRandom(1);
  GenerateRandom(2, 99);
  Run(Cmd({121, 4000000, 8000005, 0, OperationFlags(0, 0, kLitB | kRange), INT_MAX}));
  EXPECT_EQ(GenerateRandom(1), afterMillion);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(VariableOperationTest, DatabaseCellTargets) {
  gChangeableDatabase.types.resize(2);
  gChangeableDatabase.types[1].fieldKinds = {1000, 1001};
  gChangeableDatabase.ResizeType(1, 1);
  gVariables.SetNumber(2000001, 2);  // the data number, read from a variable
  // Target 1100000000 sends the store to a database cell named by the three values after the
  // options: type 1, the data number read from 2000001 (2), and field 1. Writing data 2 grows the
  // type from 1 to 3 entries.
  Run(Cmd({121, 1100000000, 6, 0, OperationFlags(0, 0, kLitA | kLitB), 1, 2000001, 1}));
  EXPECT_EQ(gChangeableDatabase.GetInt(1, 2, 1), 6);
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 3);
  // A packed id outside 32 bits stores nothing.
  Run(Cmd({121, 1100000000, 6, 0, OperationFlags(0, 0, kLitA | kLitB), 300000, 0, 0}));
  Run(Cmd({121, 1100000000, 6, 0, OperationFlags(0, 0, kLitA | kLitB), -300000, 0, 0}));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(VariableOperationTest, StringTargetsAppendTexts) {
  gVariables.SetString(3000000, "xyz");
  gVariables.SetString(3000001, "abc");
  gVariables.SetString(3000002, "def");
  gVariables.SetNumber(2000005, 3000001);
  // Assign 1 appends to the current text and assign 0 replaces it. Both sides are added in order
  // unless calc is 1, which adds A alone. B = 2000005 names a number variable, and its text is
  // skipped rather than added.
  struct Case {
    const char* what;
    int assign, calc;
    int32_t a, b, bits;
    const char* expected;
  } cases[] = {
      {"append both", 1, 0, 3000001, 3000002, 0, "xyzabcdef"},
      {"append A only with c = 1", 1, 1, 3000001, 3000002, 0, "xyzabc"},
      {"assign", 0, 0, 3000001, 3000002, 0, "abcdef"},
      {"indirect A", 0, 0, 2000005, 0, kIndA, "abc"},
      {"error texts are not added", 0, 0, 3000001, 2000005, 0, "abc"},
      {"no sides", 1, 0, 0, 0, 0, "xyz"},
  };
  for (const Case& c : cases) {
    gVariables.SetString(3000000, "xyz");
    Run(Cmd({121, 3000000, c.a, c.b, OperationFlags(c.assign, c.calc, c.bits)}));
    EXPECT_EQ(gVariables.GetString(3000000), c.expected) << c.what;
  }
  EXPECT_EQ(TakeLog(), "");
  // A number right side, whether the variable 2000005 or the literal 5, cannot go into a string
  // target: the attempt is logged and the text stays "xyz".
  for (int32_t bits : {0, kLitA}) {
    gVariables.SetString(3000000, "xyz");
    Run(Cmd({121, 3000000, bits ? 5 : 2000005, 0, OperationFlags(1, 0, bits)}));
    EXPECT_TRUE(Logged(TakeLog(), "格納先の内容が文字列なのに数値を格納しようとしました"));
    EXPECT_EQ(gVariables.GetString(3000000), "xyz");
  }
  // The added texts are expanded as a message would show them.
  gVariables.SetNumber(2000001, 40);
  gVariables.SetString(3000003, "v=\\v[1]");
  // \v[1] is replaced by normal variable 1 (id 2000001), as the stored "v=40" shows.
  Run(Cmd({121, 3000000, 3000003, 0, OperationFlags(0, 0, 0)}));
  EXPECT_EQ(gVariables.GetString(3000000), "v=40");
  gVariables.SetString(3000000, "xyz");
  // A range over string targets does nothing.
  Run(Cmd({121, 3000000, 3000001, 0, OperationFlags(0, 0, kRange), 2}));
  EXPECT_EQ(gVariables.GetString(3000000), "xyz");
}

TEST_F(VariableOperationTest, PreparedPathWorksOnPointers) {
  int32_t target = 0, a = 0, b = 0;
  // The prepared command carries its operation in jumpList as kind, assign and calc, and its
  // operands as pointers to the three locals. The lambda sets those locals before each run and
  // reads the target back afterwards.
  auto prepared = [&](int kind, int assign, int calc, int32_t cur, int32_t x, int32_t y) {
    EventCommand command = Cmd({121, 0, 0, 0, 0});
    command.jumpList = {kind, assign, calc};
    command.operandPointers = {&target, &a, &b};
    target = cur;
    a = x;
    b = y;
    Run(command);
    return target;
  };
  // Kind 1 computes A calc B with 32-bit wraparound instead of clamps; kind 2 applies an assign
  // code to A alone and ignores B. The guards for zero divisors and INT_MIN by -1 remain, and the
  // angle of (10, -10) comes out 3149 here against 3150 on the normal path.
  struct Case {
    const char* what;
    int kind, assign, calc;
    int32_t cur, a, b, expected;
  } cases[] = {
      {"sum wraps", 1, 0, 0, 0, INT_MAX, 1, INT_MIN},
      {"product wraps", 1, 0, 2, 0, 65536, 65536, 0},
      {"division by 0 keeps A", 1, 0, 3, 0, 9, 0, 9},
      {"remainder by 0 is 0", 1, 0, 4, 5, 9, 0, 0},
      {"INT_MIN / -1", 1, 0, 3, 0, INT_MIN, -1, INT_MIN},
      {"INT_MIN % -1", 1, 0, 4, 5, INT_MIN, -1, 0},
      {"/= 0 leaves the target", 2, 4, 0, 9, 0, 0, 9},
      {"%= 0 gives 0", 2, 5, 0, 9, 0, 0, 0},
      {"INT_MIN /= -1", 2, 4, 0, INT_MIN, -1, 0, INT_MIN},
      {"+= wraps", 2, 1, 0, INT_MAX, 1, 0, INT_MIN},
      {"one side ignores B", 2, 0, 0, 0, 4, 100, 4},
      {"angle rounds its own way", 1, 9, 0, 0, 10, -10, 3149},
      {"angle of one side", 2, 9, 0, 0, -10, 5, 1800},
      {"abs of INT_MIN", 2, 8, 0, 0, INT_MIN, 0, INT_MIN},
      {"sine", 2, 10, 0, 0, 2100, 0, -499},
  };
  for (const Case& c : cases)
    EXPECT_EQ(prepared(c.kind, c.assign, c.calc, c.cur, c.a, c.b), c.expected) << c.what;
  EXPECT_FALSE(gEventsNeedRefresh) << "the prepared path does not ask for a refresh";
}

TEST_F(VariableOperationTest, SafeArithmeticHelpers) {
  // ClampWideResult cuts any 64-bit value to ±2000000000, and ApplySixDigitLimit with false leaves
  // the value alone.
  EXPECT_EQ(ClampWideResult(INT64_MAX), 2000000000);
  EXPECT_EQ(ClampWideResult(INT64_MIN), -2000000000);
  EXPECT_EQ(ApplySixDigitLimit(1000000, false), 1000000);
  // NaN truncates to 0, and out-of-range doubles saturate at the int32 bounds.
  EXPECT_EQ(TruncateToInt64(std::nan("")), 0);
  EXPECT_EQ(TruncateToInt32(1e300), INT_MAX);
  EXPECT_EQ(TruncateToInt32(-1e300), INT_MIN);
  // ParseDecimalPrefix skips leading blanks, tabs included, accepts one sign only when a digit
  // follows at once, stops at the first non-digit and saturates. So "2147483648" gives INT_MAX and
  // "- 5" gives 0.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},       {"abc", 0},          {"  42x", 42},           {"\t-7", -7},   {"+5", 5},
               {"- 5", 0},    {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalPrefix(c.text), c.value) << c.text;
}

// --- Key input --------------------------------------------------------------------------------

class KeyInputTest : public InterpTest {
 protected:
  // Runs command 123 with the device and mode bits and returns what it stored.
  int32_t Poll(int32_t options, int32_t extra = 0) {
    // Builds a one-command list with code 123, the target, the options and the extra value, then
    // points the run at it.
    list = List({Cmd({123, kOperationTarget, options, extra})});
    run.Start(&list, -1, 0);
    run.currentCommand = &list[0];
    // -12345 is a marker: if it survives, the command stored nothing.
    gVariables.SetNumber(kOperationTarget, -12345);
    // The input globals are reset before the test's hook fills them, so no input state carries
    // over between polls.
    ResetInputGlobals();
    setInput(gInput);
    run.CmdKeyInput();
    return gVariables.GetNumber(kOperationTarget);
  }
  // The default hook leaves every input at rest.
  std::function<void(InputState&)> setInput = [](InputState&) {};
  std::vector<EventCommand> list;
  EventInterpreter run;
};

TEST_F(KeyInputTest, PadAxesAndHat) {
  struct Case {
    const char* what;
    int x, y;
    int mode;
    int32_t expected;
  } sticks[] = {
      {"angle at rest", 0, 0, 3, 0},        {"angle right", 1000, 0, 3, 0},     {"angle down", 0, 1000, 3, 900},
      {"angle up-right", 707, -707, 3, 3150}, {"length", 600, 800, 4, 1000}, {"Y", 3, 4, 1, 4},
      {"X", 3, 4, 2, 3},
  };
  // Device 0x400 reads the stick. Mode 3 gives the angle in tenths of a degree with y growing
  // downward, so (0, 1000) is 900 and (707, -707) is 3150. Mode 4 gives the length, 1000 for (600,
  // 800), and modes 1 and 2 give the Y and X values.
  for (const Case& c : sticks) {
    setInput = [&](InputState& in) {
      in.stickX = c.x;
      in.stickY = c.y;
    };
    EXPECT_EQ(Poll(0x400 | c.mode), c.expected) << c.what;
  }
  setInput = [](InputState& in) { in.leftTrigger = 128; };
  EXPECT_EQ(Poll(0x400 | 9), 501);
  struct Hat {
    int angle, hat4, mode;
    int32_t expected;
  } hats[] = {{-1, -1, 1, 0},     {0, 0, 1, 8},         {9000, 9000, 1, 6}, {13500, 9000, 2, 3},
              {31500, 27000, 2, 7}, {1000, 0, 2, 0},    {31600, 0, 3, 8},   {4500, 0, 3, 8},
              {22500, 18000, 4, 2}, {22500, 18000, 5, 4}, {13500, 9000, 6, 6}, {18000, 18000, 7, 2},
              {27000, 27000, 8, 4}, {0, 0, 8, 0}};
  // Device 0x500 reads the hat; each row gives the raw angle, the four-way value, the mode and the
  // expected result, and at rest (-1) mode 1 stores 0.
  for (const Hat& h : hats) {
    setInput = [&](InputState& in) {
      in.hatAngle = h.angle;
      in.hat4 = h.hat4;
    };
    EXPECT_EQ(Poll(0x500 | h.mode), h.expected) << h.angle << " mode " << h.mode;
  }
}

TEST_F(KeyInputTest, BasicKeysTouchAndTheWait) {
  EXPECT_EQ(Poll(0x70 | 1), 0) << "no key: 0 is stored at once";
  setInput = [](InputState& in) { in.cancel = 1; };
  EXPECT_EQ(Poll(0x70 | 1), 11);
  setInput = [](InputState& in) {
    in.confirm = 1;
    in.cancel = 1;
  };
  EXPECT_EQ(Poll(0x70), 10) << "confirm is tested first";
  setInput = [](InputState& in) { in.dir8 = 9; };
  EXPECT_EQ(Poll(0x70 | 2), 9);
  setInput = [](InputState& in) {
    in.touchCount = 1;
    // One touch point is present; the extra value names variable 2000009, which holds the index of
    // the point to read, 0 here.
    in.touches[0] = DxTouchPoint{-7, 900, 30};
  };
  gVariables.SetNumber(2000009, 0);
  EXPECT_EQ(Poll(0x600 | 1, 2000009), 640) << "x clamped to the screen";
  EXPECT_EQ(Poll(0x600 | 3, 2000009), 7);
  // An extra of 1 is below the variable ids, so it is the literal index 1, past the single touch
  // that exists.
  EXPECT_EQ(Poll(0x600 | 1, 1), -1) << "point 1 does not exist";
  gVariables.SetNumber(2000009, -1);
  EXPECT_EQ(Poll(0x600 | 1, 2000009), -1) << "a negative point does not exist";

  // Waiting: nothing is stored until a key is newly pressed.
  setInput = [](InputState&) {};
  // With bit 0x80 the command waits: with no key pressed the marker stays and waitingForKey is
  // set.
  EXPECT_EQ(Poll(0x80 | 0x10), -12345);
  EXPECT_TRUE(run.waitingForKey);
  run.line = 1;  // the frame runner advanced past the command
  gInput.confirmPressed = 1;
  // PollKeyInput ends the wait once a key is newly pressed, stores 10 for confirm and clears the
  // flag.
  run.PollKeyInput();
  EXPECT_EQ(gVariables.GetNumber(kOperationTarget), 10);
  EXPECT_FALSE(run.waitingForKey);
}

}  // namespace
}  // namespace interptest
