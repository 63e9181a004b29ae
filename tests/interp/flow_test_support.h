// Shared set-up of the flow, call and message command tests: the interpreter tests' world (a
// headless window whose error overlays return at once and leave their lines in the error log),
// and builders of scripts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/common_event.h"
#include "data/event_command.h"
#include "interp/event_interpreter.h"
#include "interp/script_text.h"
#include "interp/variable_store.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "tests/interp/interp_fixture.h"

namespace flow_test {

inline EventCommand Cmd(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}
// The commands followed by the end command.
inline std::vector<EventCommand> Script(std::vector<EventCommand> commands) {
  commands.push_back(MakeEndCommand());
  return commands;
}

// Variable i of the normal set.
constexpr int32_t Var(int i) { return 2000000 + i; }
// 121: variable i := n, and variable i += n.
inline EventCommand SetVar(int i, int32_t n, int indent = 0) { return Cmd({121, Var(i), n, 0, 0x0C}, indent); }
inline EventCommand AddVar(int i, int32_t n, int indent = 0) { return Cmd({121, Var(i), n, 0, 0x10C}, indent); }
inline int32_t V(int i) { return gVariables.GetNumber(Var(i)); }

class FlowTest : public interptest::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gStartup.testPlay = false;
    gCommonEventIdsByName.clear();
    gImportedCommonFiles.clear();
    gSystemState = SystemState();
    ResetMainInterpreter();
  }
  void TearDown() override {
    interpreter = EventInterpreter();
    gCommonEventIdsByName.clear();
    gImportedCommonFiles.clear();
    gStartup.testPlay = false;
    InterpTest::TearDown();
  }

  // Common events 0..n-1 with these scripts (names "ce0", "ce1", ...), and a store sized for them.
  static void SetCommonEvents(const std::vector<std::vector<EventCommand>>& scripts) {
    gCommonEvents.Resize(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) {
      gCommonEvents[i].commands = Script(scripts[i]);
      gCommonEvents[i].name = "ce" + std::to_string(i);
    }
    RebuildCommonEventNameIndex();
    gVariables = VariableStore();
  }

  // Runs the list as common event `commonEventId` for up to `frames` frames, until it ends.
  // Returns the frames run.
  int Run(const std::vector<EventCommand>& list, int frames = 1, int commonEventId = -1) {
    interpreter.Start(&list, -1, commonEventId);
    return RunFrames(frames);
  }
  int RunFrames(int frames) {
    int run = 0;
    while (run < frames && interpreter.IsRunning()) {
      gCommandsThisFrame = 0;
      interpreter.RunFrame();
      ++run;
    }
    return run;
  }
  // Overlays shown since the last call: each ends its lines with a dashed line.
  int TakeOverlayCount() {
    std::string log = TakeLog();
    int count = 0;
    for (size_t at = log.find("--------------------"); at != std::string::npos; at = log.find("--------------------", at + 1))
      ++count;
    return count;
  }

  // Map event 5 on the current map showing page 0 of its two pages.
  static Game_Event& PlaceMapEvent(const std::vector<EventCommand>& current,
                                   const std::vector<EventCommand>& page1 = {MakeEndCommand()}) {
    MapEventRecord record;
    record.id = 5;
    record.pages.resize(2);
    record.pages[0].commands = current;
    record.pages[1].commands = page1;
    gGameMap.mapData.events = {record};
    gGameMap.events.clear();
    Game_Event& event = gGameMap.events.emplace_back();
    event.record = record;
    event.mapId = gGameMap.mapId;
    event.id = 5;
    event.pageIndex = 0;
    event.commands = current;
    return event;
  }

  EventInterpreter interpreter;
};

}  // namespace flow_test
