// The demo's variable work: a common event that starts by itself, computes the start values with
// the variable operation (operators, a range, a real division, a database cell in both
// directions, a string target) and then stops holding its condition; on the field, an
// automatic page and a parallel page that count until their pages give way.
#include <string>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"

namespace {

namespace Code = CommandCode;

EventCommand Operation(int32_t target, int32_t a, int32_t b, int assign, int calc, int32_t bits,
                       std::vector<int32_t> extra = {}) {
  EventCommand c;
  c.args = {Code::kVariableOperation, target, a, b, bits | (assign << 8) | (calc << 12)};
  c.args.insert(c.args.end(), extra.begin(), extra.end());
  return c;
}

EventCommand Note(const std::string& text) {
  EventCommand c;
  c.args = {Code::kComment};
  c.strings = {text};
  return c;
}

constexpr int32_t kLiterals = 0x4 | 0x8;

// An event at tile (x, y) that counts variable n up to `limit` with its second page, then shows its
// first (plain) page.
MapEventRecord Counter(int id, const std::string& name, int x, int y, uint8_t trigger, int n, int limit) {
  using namespace demo;
  MapEventRecord event;
  event.id = id;
  event.name = name;
  event.x = x;
  event.y = y;
  EventPage counting = ScriptPage(trigger, {Operation(kDemoVariable0 + n, 1, 0, 1, 0, kLiterals)});
  counting.conditions.operators[0] = 0x01 | (4 << 4);  // used, <
  counting.conditions.leftIds[0] = kDemoVariable0 + n;
  counting.conditions.rightOperands[0] = limit;
  event.pages = {ScriptPage(0, {}), counting};
  event.pageCount = 2;
  return event;
}

}  // namespace

void AddDemoInterpreterCommonEvents(std::vector<CommonEvent>& events) {
  using namespace demo;
  const int32_t v = kDemoVariable0;
  CommonEvent start;
  start.name = "Start values";
  start.trigger = 0x21;  // starts by itself while the condition (==) holds
  start.conditionVariable = v + kDemoStartDone;
  start.conditionValue = 0;
  start.commands = Script({
      Note("Computes the start values once."),
      Operation(v + 41, 6, 7, 0, 2, kLiterals),                      // 6 x 7
      Operation(v + 42, 100, 7, 0, 3, kLiterals),                    // 100 / 7
      Operation(v + 43, 17, 5, 0, 4, kLiterals),                     // 17 mod 5
      Operation(v + 44, 9, 0, 0, 0, kLiterals | 0x10000, {2}),       // 44..46 := 9
      Operation(v + 47, 7, 2, 0, 3, kLiterals | 0x2),                // real 7 / 2
      Operation(v + 48, 1000000101, 0, 0, 0, 0x8),                   // the map's price (user database)
      Operation(1100000000, 3, 0, 0, 0, kLiterals, {1, 2, 0}),       // inventory 2 := 3
      Operation(v + 49, 1100000000 + 1 * 1000000 + 2 * 100, 0, 1, 0, 0x8),  // += inventory 2
      Operation(3000000, 1000000000, 1000000100, 0, 0, 0),           // "Apple" + "Map"
      Operation(v + kDemoStartDone, 1, 0, 0, 0, kLiterals),          // the condition stops holding
  });
  start.id = static_cast<int32_t>(events.size());
  events.push_back(std::move(start));
}

void AddDemoInterpreterMapEvents(std::vector<MapEventRecord>& events) {
  using namespace demo;
  events.push_back(Counter(10, "Auto counter", 2, 2, 1, kDemoAutoCounter, 5));
  events.push_back(Counter(11, "Parallel counter", 3, 2, 2, kDemoParallelCounter, 10));
}
