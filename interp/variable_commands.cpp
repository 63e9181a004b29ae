// The variable operation (121) with its plain, prepared and string paths, and key input (123)
// with the poll the frame runner repeats while a key is awaited.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "services/startup_facts.h"
#include "interp/variable_store.h"
#include "services/error_report.h"
#include "services/input_state.h"
#include "services/random.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/variable_assign.h"
#include "services/safe_arithmetic.h"
#include "map/game_map.h"
#include "present/text/message_parser.h"

namespace {

// The database-cell form of the target.
constexpr int32_t kDatabaseCellTarget = 1100000000;
// Passes of a range: the largest set holds 100,000 variables.
constexpr int64_t kMaxRangePasses = 1000000;

// Bits of the operation word used only here. kReal computes in doubles. kLiteralA and kLiteralB
// take a right side exactly as written. kIndirectA and kIndirectB treat a right side as naming the
// variable that holds the real id. kRange repeats the operation over consecutive target ids.
enum : int32_t {
  kReal = 0x2,
  kLiteralA = 0x4,
  kLiteralB = 0x8,
  kIndirectA = 0x20,
  kIndirectB = 0x40,
  kRange = 0x10000,
};

// The angle of (a, b) in tenths of a degree: 0 along +a, counter-clockwise toward +b.
int32_t AngleOf(double a, double b) {
  // Negating the angle and subtracting it from 3600 turns atan2's signed result into 0..3599. For
  // example (0, 1) gives tenths -900, and (3600 + 900) % 3600 = 900; (-1, 0) gives 1800; (0, -1)
  // gives 2700.
  double theta = std::atan2(b, a);
  int64_t tenths = TruncateToInt64(theta / -kPi * 1800.0);
  return static_cast<int32_t>((3600 - tenths) % 3600);
}

// The prepared path's rounding of the same angle.
int32_t PreparedAngleOf(int32_t a, int32_t b) {
  // Adding 3600 before truncating rounds downward instead of toward zero. A direction a hair below
  // +a (about -0.05 tenths) gives 3599 here but 0 in AngleOf.
  int64_t tenths = TruncateToInt64(std::atan2(static_cast<double>(b), static_cast<double>(a)) / kPi * 1800.0 + 3600.0);
  return static_cast<int32_t>(tenths % 3600);
}

// Both take tenths of a degree and scale by 1000, so 900 gives a sine of 1000 and 1800 a cosine of
// -1000.
double SineTimes1000(double tenths) { return std::sin(tenths * kPi / 1800.0) * 1000.0; }
double CosineTimes1000(double tenths) { return std::cos(tenths * kPi / 1800.0) * 1000.0; }

// Random between a and b, both included. The span is taken in 64 bits: two ends 2^32 - 1 apart
// make a span of 2^32, which the 32-bit modulus would turn into a division by zero.
int32_t RandomBetween(int32_t a, int32_t b) {
  // low is the smaller end, so the order of a and b does not matter. For example a = 5, b = 2
  // gives low 2 and span 4, so the results are 2..5.
  int64_t low = std::min(a, b);
  uint64_t span = static_cast<uint64_t>(std::llabs(int64_t{a} - int64_t{b})) + 1u;
  uint64_t r = GenerateRandom(0);
  return static_cast<int32_t>(low + static_cast<int64_t>(r % span));
}

// The message is looked up first and then formatted with the value, so its format text is the
// looked-up one.
void ReportOperation(const char* message, int32_t value) {
  ShowErrorOverlay(true, FormatText(LookupMessage(message), {FormatInt(value)}), DescribeProcessingPoint(), "");
}

// Integer calculation of x from the two right sides.
int32_t CalculateInteger(int c, int32_t a, int32_t b) {
  // c is the calculation code: 0 +, 1 -, 2 *, 3 /, 4 %, 5 bitwise and, 6 random. A zero divisor
  // counts as 1, so a / 0 is a and a % 0 is 0.
  switch (c) {
    case 0: return ClampWideResult(int64_t{a} + b);
    case 1: return ClampWideResult(int64_t{a} - b);
    case 2: return ClampWideResult(int64_t{a} * b);
    case 3: return WrapDiv(a, b == 0 ? 1 : b);
    case 4: return WrapRem(a, b == 0 ? 1 : b);
    case 5: return a & b;
    case 6: return RandomBetween(a, b);
    default: return 0;  // operators without a calculation
  }
}

}  // namespace

bool AssignInteger(int op, int32_t cur, int32_t x, int32_t a, int32_t b, int32_t& out) {
  switch (op) {
    case 0: out = x; return true;
    case 1: out = ClampWideResult(int64_t{cur} + x); return true;
    case 2: out = ClampWideResult(int64_t{cur} - x); return true;
    case 3: out = ClampWideResult(int64_t{cur} * x); return true;
    case 4: out = WrapDiv(cur, x == 0 ? 1 : x); return true;
    case 5: out = WrapRem(cur, x == 0 ? 1 : x); return true;
    case 6: out = std::max(cur, x); return true;
    case 7: out = std::min(cur, x); return true;
    case 8: out = WrapAbs(x); return true;
    // Angle takes the raw sides a and b, not the calculated x, so the calculation does not affect
    // it.
    case 9: out = AngleOf(a, b); return true;
    case 10: out = ClampWideResult(TruncateToInt64(SineTimes1000(x))); return true;
    case 11: out = ClampWideResult(TruncateToInt64(CosineTimes1000(x))); return true;
    default: return false;
  }
}

namespace {

// A real result as the store takes it: truncated, clamped to the wide bound (NaN as 0).
int32_t RealResult(double value) { return ClampWideResult(TruncateToInt64(value)); }

// Real-number calculation of x.
double CalculateReal(int c, int32_t a, int32_t b) {
  // Only add, subtract, multiply and divide are real; remainder and bitwise and stay integer.
  // Division keeps the fraction, so 7 / 2 is 3.5, and += on 1 stores 4.5 truncated to 4.
  double da = a, db = b;
  switch (c) {
    case 0: return da + db;
    case 1: return da - db;
    // A product that saturates in 64-bit clamping is returned at the bound itself, so it is not
    // left as a larger double.
    case 2: {
      int32_t product = ClampWideResult(int64_t{a} * b);
      if (product == kWideResultBound || product == -kWideResultBound) return product;
      return da * db;
    }
    case 3: return da / (b == 0 ? 1.0 : db);
    case 4: return WrapRem(a, b == 0 ? 1 : b);
    case 5: return a & b;
    default: return 0.0;
  }
}

// Mirrors AssignInteger on a double x, sending every computed value through RealResult. Max and
// min return cur untouched when x does not pass it, so cur is never truncated again.
bool AssignReal(int op, int32_t cur, double x, int32_t a, int32_t b, int32_t& out) {
  double dc = cur;
  switch (op) {
    case 0: out = RealResult(x); return true;
    case 1: out = RealResult(dc + x); return true;
    case 2: out = RealResult(dc - x); return true;
    case 3: out = RealResult(dc * x); return true;
    case 4: out = RealResult(dc / (x == 0.0 ? 1.0 : x)); return true;
    case 5: {
      // The remainder divides by x truncated to an integer, so x = 2.9 acts as 2.
      int32_t k = TruncateToInt32(x);
      out = WrapRem(cur, k == 0 ? 1 : k);
      return true;
    }
    case 6: out = x > dc ? RealResult(x) : cur; return true;
    case 7: out = x < dc ? RealResult(x) : cur; return true;
    case 8: out = RealResult(std::fabs(x)); return true;
    case 9: out = AngleOf(a, b); return true;
    case 10: out = RealResult(SineTimes1000(x)); return true;
    case 11: out = RealResult(CosineTimes1000(x)); return true;
    default: return false;
  }
}

}  // namespace

// jumpList[0] of 1 or 2 marks a command with operand pointers already resolved: 1 has two right
// sides and 2 has one. Any other value, or no list at all, takes the argument-reading path.
bool EventInterpreter::CmdVariableOperation() {
  const EventCommand& command = *currentCommand;
  const std::vector<int32_t>& jumps = command.jumpList;
  if (!jumps.empty() && (jumps[0] == 1 || jumps[0] == 2))
    RunPreparedVariableOperation(command);
  else
    RunPlainVariableOperation(command);
  return true;
}

// p[0] is the target cell, p[1] the left side and p[2] the right side. jumpList[1] holds the
// assign operator and jumpList[2] the calculation.
void EventInterpreter::RunPreparedVariableOperation(const EventCommand& command) {
  const std::vector<int32_t*>& p = command.operandPointers;
  const bool twoSides = command.jumpList[0] == 1;
  // A pointer that is missing or null makes the whole command a silent no-op.
  if (p.size() < (twoSides ? 3u : 2u) || !p[0] || !p[1] || (twoSides && !p[2])) return;
  const int a = command.jumpList.size() > 1 ? command.jumpList[1] : 0;
  const int c = command.jumpList.size() > 2 ? command.jumpList[2] : 0;
  const int32_t left = *p[1];
  const int32_t right = twoSides ? *p[2] : 0;
  // With one side, x is just the left value; with two, it is calculated in wrapping arithmetic,
  // unlike the plain path's clamping.
  int32_t x = left;
  if (twoSides) {
    switch (c) {
      case 0: x = WrapAdd(left, right); break;
      case 1: x = WrapSub(left, right); break;
      case 2: x = WrapMul(left, right); break;
      case 3: x = right == 0 ? left : WrapDiv(left, right); break;
      case 4: x = right == 0 ? 0 : WrapRem(left, right); break;
      case 5: x = left & right; break;
      case 6: x = RandomBetween(left, right); break;
      default: x = 0; break;
    }
  }
  int32_t& target = *p[0];
  switch (a) {
    case 8: target = WrapAbs(x); break;
    // The angle reads left and right directly. With one side, right is 0, so the angle is 0 for a
    // positive left value and 1800 for a negative one.
    case 9: target = PreparedAngleOf(left, right); break;
    // Sine and cosine are truncated straight to 32 bits, without the wide-bound clamp the plain
    // path uses.
    case 10: target = TruncateToInt32(SineTimes1000(x)); break;
    case 11: target = TruncateToInt32(CosineTimes1000(x)); break;
    default: AssignWrapping(a, target, x); break;
  }
}

void EventInterpreter::RunPlainVariableOperation(const EventCommand& command) {
  const int32_t target = command.Arg(1);
  const int32_t flags = command.Arg(4);
  // Bits 8..11 hold the assign operator and bits 12..15 the calculation.
  const int assign = (flags >> 8) & 0xF;
  const int calc = (flags >> 12) & 0xF;
  int64_t passes = 1;
  // Arg(5) is held to 0..999999 and gives the passes beyond the first, so 5 makes six passes over
  // targets t..t+5.
  if (flags & kRange) passes = std::min<int64_t>(std::max(command.Arg(5), 0), kMaxRangePasses - 1) + 1;

  // Reads a right side that is not a literal: a number, or the decimal value of a text.
  auto readSide = [this](int32_t id) {
    // A string variable's text is read as its leading decimal number.
    return gVariables.IsNumeric(id) ? ReadVariable(id) : ParseDecimalPrefix(ReadString(id));
  };

  for (int64_t i = 0; i < passes; ++i) {
    int64_t wideTarget = int64_t{target} + i;
    if (target == kDatabaseCellTarget) {
      // Type, data and field combine as ((type + 1100) * 10000 + data) * 100 + field. Type 3, data
      // 12, field 4 gives 1103001204. A type large enough to pass INT32_MAX stores nothing.
      wideTarget = ((int64_t{ReadVariable(command.Arg(5))} + 1100) * 10000 + ReadVariable(command.Arg(6))) * 100 +
                   ReadVariable(command.Arg(7));
    }
    // A target outside the id space stores nothing (a range stops where it leaves it).
    if (wideTarget < INT32_MIN || wideTarget > INT32_MAX) return;
    const int32_t t = static_cast<int32_t>(wideTarget);
    // kindId decides between the string and numeric paths. With an indirect target it is the id
    // the target variable holds.
    const int32_t kindId = (flags & kIndirectTarget) ? ReadVariable(t) : t;

    if (!gVariables.IsNumeric(kindId)) {
      // String targets are handled only in a single pass; a range skips them.
      if (passes > 1) continue;
      // String target.
      std::string result = assign == 1 ? ReadString(kindId) : std::string();
      int32_t sideA = (flags & kIndirectA) ? ReadVariable(command.Arg(2)) : command.Arg(2);
      int32_t sideB = (flags & kIndirectB) ? ReadVariable(command.Arg(3)) : command.Arg(3);
      std::string added;
      if (sideA != 0) {
        // A numeric or literal first side cannot go into a string target, so the command reports
        // and stops.
        if (gVariables.IsNumeric(sideA) || (flags & kLiteralA)) {
          ShowErrorOverlay(true, LookupMessage("エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                           LookupMessage("格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"),
                           DescribeProcessingPoint());
          return;
        }
        std::string text = ReadString(sideA);
        // Texts that read back as "<<ERROR>>" are dropped rather than appended.
        if (text != "<<ERROR>>") added += text;
      }
      // The second side is appended only when the calculation code is 0.
      if (calc == 0 && sideB != 0) {
        std::string text = ReadString(sideB);
        if (text != "<<ERROR>>") added += text;
      }
      // Only the appended text goes through message-code parsing, using this run's event and map
      // ids; the existing text is kept as it is.
      MessageParseArgs parse;
      parse.mapEventId = mapEventId;
      parse.commonEventId = commonEventId;
      parse.mapId = startMapId;
      result += ParseMessageCodes(parse, added);
      StoreString(kindId, result);
      return;
    }

    int32_t cur = ReadVariable(t);
    int32_t a = (flags & kLiteralA) ? command.Arg(2) : readSide(command.Arg(2));
    int32_t b = (flags & kLiteralB) ? command.Arg(3) : readSide(command.Arg(3));
    // An indirect side must name an id of at least kFirstVariableId. It is checked after the first
    // read and then read a second time.
    if (flags & kIndirectA) {
      if (a < kFirstVariableId) {
        ReportOperation("変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", a);
        return;
      }
      a = readSide(a);
    }
    if (flags & kIndirectB) {
      if (b < kFirstVariableId) {
        ReportOperation("変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", b);
        return;
      }
      b = readSide(b);
    }
    int32_t store = t;
    // cur first holds the id to store into, and is then replaced by that variable's value.
    if (flags & kIndirectTarget) {
      if (cur < kFirstVariableId) {
        ReportOperation("変数操作エラーD：999999以下の場所に格納しようとしました > %d", cur);
        return;
      }
      store = cur;
      cur = ReadVariable(store);
    }
    // The refresh flag is set even when the operator turns out to store nothing.
    gEventsNeedRefresh = true;

    int32_t result = 0;
    bool stores = (flags & kReal) ? AssignReal(assign, cur, CalculateReal(calc, a, b), a, b, result)
                                  : AssignInteger(assign, cur, CalculateInteger(calc, a, b), a, b, result);
    // Operators 12 and up store nothing, and the loop moves on to the next pass.
    if (!stores) continue;
    // Angles skip the six-digit rule; every other result goes through it, with the flag taken from
    // bit 0.
    if (assign != 9) result = ApplySixDigitLimit(result, (flags & kSixDigits) != 0);
    StoreVariable(store, result);
  }
}

// --- Key input ----------------------------------------------------------------------------------

namespace {

// The angle of a stick in tenths of a degree, 0 when it rests.
int StickAngle(int x, int y) {
  // A resting stick reports 0, the same value as a stick pointing along +x.
  if (x == 0 && y == 0) return 0;
  // Tracing the formula gives (1, 0) → 0, (0, 1) → 900, (-1, 0) → 1800 and (0, -1) → 2700.
  int64_t tenths = TruncateToInt64(std::atan2(static_cast<double>(x), static_cast<double>(-y)) / -3.1415926535 * 1800.0);
  return static_cast<int>((2700 - tenths) % 3600);
}

int StickLength(int x, int y) {
  // The length is truncated, so (3, 4) gives 5 and (1, 1) gives 1.
  return static_cast<int>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

int HatValue(int m) {
  const InputState& in = gInput;
  // A hatAngle of -1 means no direction, and every mode then reads 0.
  if (in.hatAngle == -1) return 0;
  int angle = in.hatAngle;
  switch (m) {
    case 1:
      // Mode 1 reads the separate hat4 value and counts only the exact quarter angles.
      switch (in.hat4) {
        case 0: return 8;
        case 9000: return 6;
        case 18000: return 2;
        case 27000: return 4;
        default: return 0;
      }
    case 2:
      switch (angle) {
        case 0: return 8;
        case 4500: return 9;
        case 9000: return 6;
        case 13500: return 3;
        case 18000: return 2;
        case 22500: return 1;
        case 27000: return 4;
        case 31500: return 7;
        default: return 0;
      }
    // Modes 3..6 each test one direction over a range that includes the diagonals on both sides.
    // Angle 4500, for example, gives 8 in mode 3 and 6 in mode 6.
    case 3: return angle <= 4500 || angle > 31499 ? 8 : 0;
    case 4: return angle >= 13500 && angle <= 22500 ? 2 : 0;
    case 5: return angle >= 22500 && angle <= 31500 ? 4 : 0;
    case 6: return angle >= 4500 && angle <= 13500 ? 6 : 0;
    // Mode 7 reports vertical only and mode 8 horizontal only; the vertical test is made first.
    case 7: {
      if (angle <= 4500 || angle > 31499) return 8;
      return angle >= 13500 && angle <= 22500 ? 2 : 0;
    }
    case 8: {
      if (angle >= 22500 && angle <= 31500) return 4;
      return angle >= 4500 && angle <= 13500 ? 6 : 0;
    }
    default: return 0;
  }
}

int TouchValue(int m, int32_t point) {
  const InputState& in = gInput;
  // A point index outside both the live touch count and the array gives -1.
  if (point < 0 || point >= in.touchCount || point >= kMaxTouchPoints) return -1;
  const DxTouchPoint& touch = in.touches[point];
  int scale = std::max(gScreenFacts.drawScale, 1);
  switch (m) {
    // Coordinates are divided by the draw scale (at least 1) and held inside the scaled screen.
    // With scale 2, x 700 and width 1280, the result is 350.
    case 1: return std::clamp(touch.x / scale, 0, gScreenFacts.width / scale);
    case 2: return std::clamp(touch.y / scale, 0, gScreenFacts.height / scale);
    // INT32_MIN maps to INT32_MAX because its absolute value does not fit in 32 bits.
    case 3: return touch.id == INT32_MIN ? INT32_MAX : std::abs(touch.id);
    default: return -1;
  }
}

}  // namespace

void EventInterpreter::PollKeyInput() {
  if (!commands) return;
  const std::vector<EventCommand>& list = *commands;
  // While waiting, the key input command is the entry just before line.
  int32_t at = waitingForKey ? line - 1 : line;
  if (at < 0 || static_cast<size_t>(at) >= list.size()) return;
  const EventCommand& command = list[static_cast<size_t>(at)];
  // Nothing is polled while a load is requested or while system variable 39 is 1, the text input's
  // typing state.
  if (gLoadRequested || gVariables.GetSystemVariable(39) == 1) return;
  const int32_t options = command.Arg(2);
  // Bits 8..11 choose the device and bits 0..3 the mode.
  const int device = (options >> 8) & 0xF;
  const int m = options & 0xF;
  const bool waiting = waitingForKey != 0;
  const InputState& in = gInput;
  int result = 0;
  switch (device) {
    case 1: result = ScanKeyCode(false, waiting, &keyboardScanState, requestedKeyCode); break;
    case 2: result = ScanPadCode(false, waiting, &padScanState, requestedKeyCode); break;
    case 3:
      if (m == 0) {
        // While waiting, mouse buttons count on the press; otherwise they count while held. Left,
        // right and middle are checked in that order and give 20, 21 and 22.
        if ((options & 0x10) && (waiting ? in.mouseLeftPressed : in.mouseLeft)) result = 20;
        else if ((options & 0x20) && (waiting ? in.mouseRightPressed : in.mouseRight)) result = 21;
        else if ((options & 0x40) && (waiting ? in.mouseMiddlePressed : in.mouseMiddle)) result = 22;
      } else if (m == 1) {
        result = in.mouseX;
      } else if (m == 2) {
        result = in.mouseY;
      } else if (m == 3) {
        result = in.mouseWheel;
      }
      break;
    case 4:
      switch (m) {
        case 1: result = in.stickY; break;
        case 2: result = in.stickX; break;
        case 3: result = StickAngle(in.stickX, in.stickY); break;
        case 4: result = StickLength(in.stickX, in.stickY); break;
        case 5: result = in.stickRy; break;
        case 6: result = in.stickRx; break;
        case 7: result = StickAngle(in.stickRx, in.stickRy); break;
        case 8: result = StickLength(in.stickRx, in.stickRy); break;
        // Triggers scale from 0..255 to 0..1000, so 128 gives 501.
        case 9: result = in.leftTrigger * 1000 / 255; break;
        case 10: result = in.rightTrigger * 1000 / 255; break;
        case 11: result = in.stickZ; break;
        default: break;
      }
      break;
    case 5: result = HatValue(m); break;
    case 6: result = TouchValue(m, ReadVariable(command.Arg(3))); break;
    case 0: {
      const bool repeatConfirm = gVariables.GetSystemVariable(59) == 1;
      const bool repeatCancel = gVariables.GetSystemVariable(60) == 1;
      // free becomes false while a held confirm or cancel is repeating. That blocks cancel repeats
      // (after a repeating confirm) and direction repeats.
      bool free = true;
      if (options & 0x10) {
        // Confirm, cancel and sub are tested in that order, giving 10, 11 and 12. The first one
        // found ends the search.
        bool pressed = waiting ? (in.confirmPressed || (repeatConfirm && in.confirmRepeat)) : in.confirm != 0;
        if (pressed) {
          result = 10;
          break;
        }
        free = !(in.confirm && repeatConfirm);
      }
      if (options & 0x20) {
        bool pressed = waiting ? (in.cancelPressed || (repeatCancel && free && in.cancelRepeat)) : in.cancel != 0;
        if (pressed) {
          result = 11;
          break;
        }
        if (in.cancel && repeatCancel) free = false;
      }
      if (options & 0x40) {
        if (waiting ? in.subPressed : in.sub) {
          result = 12;
          break;
        }
      }
      if (!waiting) {
        switch (m) {
          case 1: result = in.dir4; break;
          case 2: result = in.dir8; break;
          case 3: result = in.up ? 8 : 0; break;
          case 4: result = in.down ? 2 : 0; break;
          case 5: result = in.left ? 4 : 0; break;
          case 6: result = in.right ? 6 : 0; break;
          case 7: result = in.vertical; break;
          case 8: result = in.horizontal; break;
          default: break;
        }
      } else {
        auto direction = [&](uint8_t held, uint8_t last, int code) {
          // A newly pressed direction always counts. A held one counts only while the four-way
          // repeat fires and nothing else is repeating.
          if (held && !last) return code;
          return held && in.dir4Repeat != 0 && free ? code : 0;
        };
        switch (m) {
          case 1: result = free ? in.dir4Repeat : 0; break;
          case 2: result = free ? in.dir8Repeat : 0; break;
          case 3: result = direction(in.up, in.lastUp, 8); break;
          case 4: result = direction(in.down, in.lastDown, 2); break;
          case 5: result = direction(in.left, in.lastLeft, 4); break;
          case 6: result = direction(in.right, in.lastRight, 6); break;
          // A fresh vertical or horizontal press is preferred over its repeat value.
          case 7: result = free ? (in.verticalPressed ? in.verticalPressed : in.verticalRepeat) : 0; break;
          case 8: result = free ? (in.horizontalPressed ? in.horizontalPressed : in.horizontalRepeat) : 0; break;
          default: break;
        }
      }
      break;
    }
    default: break;
  }
  if (waitingForKey) {
    // While waiting, a result of 0 keeps the wait open for the next poll. The first nonzero result
    // is stored and ends the wait.
    if (result == 0) return;
    StoreVariable(command.Arg(1), result);
    waitingForKey = 0;
    return;
  }
  // Without waiting, the current value is stored at once, even when it is 0.
  StoreVariable(command.Arg(1), result);
}

bool EventInterpreter::CmdKeyInput() {
  const EventCommand& command = *currentCommand;
  const int32_t options = command.Arg(2);
  requestedKeyCode = 0;
  // Bit 0x1000 reads a requested key code from Arg(3), and only when that argument exists.
  if ((options & 0x1000) && command.ArgCount() > 3) requestedKeyCode = ReadVariable(command.Arg(3));
  // Bit 0x80 stores nothing now: the later polls fill the variable. For keyboard or pad, the scan
  // is first called with its first argument true.
  if (options & 0x80) {
    waitingForKey = 1;
    int device = (options >> 8) & 0xF;
    if (device == 1) ScanKeyCode(true, false, &keyboardScanState, -1);
    if (device == 2) ScanPadCode(true, false, &padScanState, -1);
    return true;
  }
  PollKeyInput();
  return true;
}
