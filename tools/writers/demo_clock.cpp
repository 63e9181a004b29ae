// The demo's clock: a common event that runs in parallel always and counts one tick per 60-frame
// wait, so the parallel runner and its restart after each run show in a variable.
#include "data/event_command_code.h"
#include "tools/writers/demo_game_writer.h"

CommonEvent DemoClockEvent() {
  CommonEvent clock;
  clock.name = "Clock";
  clock.trigger = static_cast<uint8_t>(CommonEventTrigger::ParallelAlways);
  EventCommand note;
  note.args = {CommandCode::kComment};
  note.strings = {"Runs all the time: one tick per second."};
  EventCommand wait;
  wait.args = {CommandCode::kWait, demo::kClockWaitFrames};
  EventCommand tick;
  // ticks += 1 (assignment operator 1 in bits 8..11 of the flags).
  tick.args = {CommandCode::kVariableOperation, demo::kClockTicksVariable, 1, 0, 1 << 8};
  clock.commands = {note, wait, tick, MakeEndCommand()};
  return clock;
}
