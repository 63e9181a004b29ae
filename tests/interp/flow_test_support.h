// Shared set-up of the flow, call and message command tests: a headless window whose clock
// presses the confirm key at every wait (so an error overlay is acknowledged at once and leaves
// its lines in the error log), a fresh runtime state, and builders of scripts.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/input_state.h"
#include "data/common_event.h"
#include "data/event_command.h"
#include "interp/event_interpreter.h"
#include "interp/script_text.h"
#include "interp/variable_store.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "present/screen/system_state.h"
#include "tests/support/headless_window.h"

namespace flow_test {

inline int64_t gNow = 0;
inline int gSleeps = 0;
inline int64_t Now() { return gNow; }
// Every second wait presses the confirm key anew.
inline void Sleep(int64_t micros) {
  gNow += micros;
  PushKey(SDL_SCANCODE_RETURN, (++gSleeps % 2) == 1);
}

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

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("grux_flow_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    savedExe = gExeFolder;
    gExeFolder = root.string() + "/";
    gScreenWidth = 640;
    gScreenHeight = 480;
    gFrameDivisor = 1;
    gNow = 1000000;
    gSleeps = 0;
    platform::SetTimeSourceForTests(Now, Sleep);
    StartHeadlessWindow();
    ResetInputGlobals();
    ResetState();
  }
  void TearDown() override {
    interpreter = EventInterpreter();
    ResetState();
    gScreen.gSceneState = 0;
    DxShutdownLibrary();
    platform::SetTimeSourceForTests(nullptr, nullptr);
    ResetInputGlobals();
    gExeFolder = savedExe;
    std::filesystem::remove_all(root);
  }
  static void ResetState() {
    gTestPlay = false;
    gCommonEvents = CommonEventList();
    gCommonEventIdsByName.clear();
    gImportedCommonFiles.clear();
    gScreen = ScreenObject();
    gScreen.gSceneState = 1;
    gSystemState = SystemState();
    gVariables = VariableStore();
    gVariables.variableSets[0].assign(1000, 0);
    gCommandsThisFrame = 0;
    gScreen.gReservedCommonEvent = -1;
    gRunningInterpreter = nullptr;
  }

  // Common events 0..n-1 with these scripts (names "ce0", "ce1", ...).
  static void SetCommonEvents(const std::vector<std::vector<EventCommand>>& scripts) {
    gCommonEvents.Resize(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) {
      gCommonEvents[i].commands = Script(scripts[i]);
      gCommonEvents[i].name = "ce" + std::to_string(i);
    }
    RebuildCommonEventNameIndex();
    gVariables = VariableStore();
    gVariables.variableSets[0].assign(1000, 0);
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

  // The error log's text; each overlay appends its lines.
  std::string ErrorLog() const {
    std::ifstream in(root / "Game_ErrorLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Overlays shown so far: each ends its lines with a dashed line.
  int OverlayCount() const {
    std::string log = ErrorLog();
    int count = 0;
    for (size_t at = log.find("--------------------"); at != std::string::npos; at = log.find("--------------------", at + 1))
      ++count;
    return count;
  }

  std::filesystem::path root;
  std::string savedExe;
  EventInterpreter interpreter;
};

}  // namespace flow_test
