// The world the interpreter tests run in: a headless window whose error overlays return at once
// (a debug key is held) and are read back from the error log, a system database that sizes the
// variable sets, three common events, and a current map.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "services/random.h"
#include "data/common_event.h"
#include "dict/message_dictionary.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "app/error_overlay.h"
#include "tests/support/scene_records.h"

namespace interptest {

inline int64_t gFakeNow = 0;
inline int64_t FakeNow() { return gFakeNow; }
inline void FakeSleep(int64_t micros) { gFakeNow += micros; }

// A command with its code and integer arguments.
inline EventCommand Cmd(std::initializer_list<int32_t> args, int indent = 0) {
  EventCommand command;
  command.args.assign(args.begin(), args.end());
  command.indent = static_cast<int8_t>(indent);
  return command;
}

// A list closed by the end command.
inline std::vector<EventCommand> List(std::initializer_list<EventCommand> commands) {
  std::vector<EventCommand> list(commands);
  list.push_back(MakeEndCommand());
  return list;
}

class InterpTest : public ::testing::Test {
 protected:
  // Sizes of the normal variables and of reserve set 1; the other sets are empty.
  static constexpr int kNormalVariables = 100;
  static constexpr int kReserve1Variables = 10;

  void SetUp() override {
    savedExe = gStartup.exeFolder;
    gStartup.exeFolder = folder.path() + "/";
    gFakeNow = 1000000;
    platform::SetTimeSourceForTests(FakeNow, FakeSleep);
    StartHeadlessWindow();
    // A held reset key lets every overlay return at once; the frame loop would take the request.
    PushFocusGained();
    PushKey(SDL_SCANCODE_F12, true);
    DxPumpMessages();
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScene.state = 1;
    savedLanguage = gLanguage;
    gLanguage = 0;
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.drawScale = 1;
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;

    gSystemDatabase = Database();
    gSystemDatabase.kind = kSystemDb;
    gSystemDatabase.types.resize(24);
    gSystemDatabase.types[14].entries.resize(kNormalVariables);
    gSystemDatabase.types[15].entries.resize(kReserve1Variables);
    for (int t = 16; t < 24; ++t) gSystemDatabase.types[static_cast<size_t>(t)].entries.clear();
    gChangeableDatabase = Database();
    gChangeableDatabase.kind = kChangeableDb;
    gUserDatabase = Database();
    gUserDatabase.kind = kUserDb;
    gCommonEvents.Resize(3);
    for (size_t i = 0; i < gCommonEvents.size(); ++i) {
      gCommonEvents[i].trigger = 0x20;
      gCommonEvents[i].commands = List({});
    }
    gVariables = VariableStore();
    gGameMap = GameMap();
    gGameMap.mapId = 3;
    ResetInputGlobals();
    gCommandsThisFrame = 0;
    gRunningInterpreter = nullptr;
    gMainEventAbortRequest = 0;
    gLoadRequested = false;
    gDbReadPastEnd = 0;
    gEventsNeedRefresh = false;
    GenerateRandom(2, 12345);
  }

  void TearDown() override {
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    DxShutdownLibrary();
    platform::SetTimeSourceForTests(nullptr, nullptr);
    ResetInputGlobals();
    gRunningInterpreter = nullptr;
    gCommandsThisFrame = 0;
    gStartup.exeFolder = savedExe;
    gLanguage = savedLanguage;
    TakeOverlayDebugKeyRequest();
  }

  // The error log written since the last call (emptied), for one overlay per separator.
  std::string TakeLog() {
    std::string path = gStartup.exeFolder + "Game_ErrorLog.txt";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    return text;
  }
  bool Logged(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

  testsupport::TempFolder folder{"grux_interp"};
  std::string savedExe;
  int savedLanguage = 0;
};

}  // namespace interptest
