// The runners of the parallel common events.
#include "interp/common_event_slot.h"

#include "data/common_event.h"
#include "interp/variable_store.h"

std::vector<CommonEventSlot> gCommonEventSlots;

namespace {

constexpr int kParallelWhile = 2;
constexpr int kParallelAlways = 3;

}  // namespace

CommonEventSlot::CommonEventSlot(int commonEventId) : id(commonEventId) { Refresh(); }

int CommonEventSlot::GetTriggerKind() const {
  const CommonEvent* event = gCommonEvents.Find(id);
  return event ? event->trigger & 0x0F : 0;
}

bool CommonEventSlot::IsConditionMet() const {
  const CommonEvent* event = gCommonEvents.Find(id);
  return event && TestCommonEventCondition(*event, [](int32_t v) { return gVariables.GetNumber(v); });
}

const std::vector<EventCommand>* CommonEventSlot::GetCommands() const {
  const CommonEvent* event = gCommonEvents.Find(id);
  return event ? &event->commands : nullptr;
}

void CommonEventSlot::Refresh() {
  const int kind = GetTriggerKind();
  // An interpreter already present is kept, so a run in progress goes on instead of restarting; a
  // kind-2 event whose condition fails, or any other kind, clears it.
  if (kind == kParallelAlways || (kind == kParallelWhile && IsConditionMet())) {
    if (!interpreter.empty()) return;
    EventInterpreter& in = interpreter.emplace_back();
    // The interpreter gets no command list here; RunFrame supplies it on the first frame it runs.
    in.SetupMain(0);
    in.isParallel = 1;
    return;
  }
  // Destroying the interpreter withdraws whatever it waited for (a message, a choice).
  interpreter.clear();
}

void CommonEventSlot::RunFrame() {
  if (interpreter.empty()) return;
  EventInterpreter& in = interpreter.front();
  // Whenever no run is in progress, the list is looked up again and started from the first
  // command, with no map event (-1); an id no longer in the list leaves the slot idle.
  if (!in.IsRunning()) {
    const std::vector<EventCommand>* commands = GetCommands();
    if (!commands) return;
    in.Start(commands, -1, id);
  }
  in.RunFrame();
}

void CommonEventSlot::DrawTextInput() {
  if (!interpreter.empty()) interpreter.front().DrawTextInput();
}

void BuildCommonEventSlots() {
  gCommonEventSlots.clear();
  for (size_t i = 0; i < gCommonEvents.size(); ++i) {
    // Slot ids are list positions: triggers 0, 3 and 2 at positions 0 to 2 give slots for 1 and 2.
    const int kind = gCommonEvents[i].trigger & 0x0F;
    if (kind == kParallelWhile || kind == kParallelAlways) gCommonEventSlots.emplace_back(static_cast<int>(i));
  }
}
