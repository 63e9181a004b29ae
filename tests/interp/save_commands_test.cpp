// The save commands in the interpreter: a single value written by 222 is on disk before 220 does
// anything, 221 reads it back, a file name from a string variable is checked before use, and a
// load from a parallel interpreter is refused while one from the main interpreter waits, checked,
// for the frame's reload point.
#include <filesystem>
#include <string>
#include <vector>

#include "app/save_game.h"
#include "app/save_image.h"
#include "data/basic_data.h"
#include "tests/interp/flow_test_support.h"
#include "tests/support/game_files.h"
#include "tools/writers/database_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace flow_test;

class SaveCommandsTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    savedRoot = gStartup.dataRoot;
    gStartup.dataRoot = gStartup.exeFolder + "Data/";
    gBasicData.SetDefaults();
    Database current;
    current.types.clear();
    current.definitions.clear();
    AddDatabaseType(current, "t0", {1}, 1);
    ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/CDataBase", current));
    gChangeableDatabase = current;
    gSaveManager = SaveManager();
    gPendingSaves.clear();
  }
  void TearDown() override {
    ApplyPendingLoadAway();
    gSaveManager = SaveManager();
    gPendingSaves.clear();
    gStartup.dataRoot = savedRoot;
    FlowTest::TearDown();
  }
  // A checked load left waiting would be applied by a later frame loop: drop it.
  static void ApplyPendingLoadAway() { ResetSaveManager(); }

  std::string savedRoot;
};

TEST_F(SaveCommandsTest, WriteThenSaveWritesThePendingValueFirst) {
  const std::string slot2 = gStartup.exeFolder + "Save/SaveData02.sav";
  Run(Script({SetVar(1, 55),
              Cmd({222, Var(1), 2, Var(7)}),  // variable 1's value into variable 7 of slot 2
              Cmd({220, 0, 3})}));
  EXPECT_TRUE(gPendingSaves.empty());
  ASSERT_TRUE(fs::exists(slot2));
  EXPECT_GT(fs::file_size(slot2), 24u);  // the full save, not the empty file
  EXPECT_TRUE(fs::exists(gStartup.exeFolder + "Save/SaveData03.sav"));
  gSaveManager = SaveManager();
  Run(Script({Cmd({221, Var(2), 2, Var(7)}), Cmd({221, Var(3), 3, Var(1)})}));
  EXPECT_EQ(V(2), 55);
  EXPECT_EQ(V(3), 55);
}

TEST_F(SaveCommandsTest, FileNamesFromStringsStayInTheGameFolder) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: refused with the folder message
  } cases[] = {
      {"Save/Game1.sav", "Save/Game1.sav"},
      {"Save\\\\Game2.sav", "Save/Game2.sav"},  // a doubled backslash is one separator
      {"../Game3.sav", nullptr},
      {"C:Game4.sav", nullptr},
      {"./Game5.sav", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVariables.SetString(3000001, c.name);
    TakeLog();
    Run(Script({Cmd({220, 0, 3000001})}));
    const std::string log = TakeLog();
    if (c.file) {
      EXPECT_TRUE(fs::exists(gStartup.exeFolder + c.file)) << log;
    } else {
      EXPECT_TRUE(Logged(log, "ゲームフォルダ外部")) << log;
    }
  }
  EXPECT_FALSE(fs::exists(folder.path() + "/../Game3.sav"));
}

TEST_F(SaveCommandsTest, TheGamesOwnFilesAreNeverSavedOverLoadedOrPokedInto) {
  testsupport::GameFilesInFolder files(gStartup.exeFolder);
  const auto before = files.Snapshot();
  for (const char* name : testsupport::kGameFileNames) {
    SCOPED_TRACE(name);
    gVariables.SetString(3000001, name);
    TakeLog();
    Run(Script({Cmd({220, 0, 3000001})}));
    EXPECT_TRUE(Logged(TakeLog(), "ゲームフォルダ外部"));
    // A load sets aside a file it cannot read as a save: it must not get to one of these.
    Run(Script({Cmd({220, 1, 3000001}), Cmd({222, Var(1), 3000001, Var(7)}), Cmd({221, Var(2), 3000001, Var(7)})}));
    FlushPendingSaves();
    EXPECT_FALSE(LoadPending());
    EXPECT_EQ(TakeOverlayCount(), 3);
    EXPECT_EQ(files.Snapshot(), before);
  }
  for (const char* name : testsupport::kOrdinaryNames) {
    gVariables.SetString(3000001, name);
    Run(Script({Cmd({220, 0, 3000001})}));
    EXPECT_GT(fs::file_size(gStartup.exeFolder + name), 24u) << name;
  }
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(SaveCommandsTest, LoadsWaitForTheReloadPointAndNeverRunInParallel) {
  Run(Script({SetVar(1, 11), Cmd({220, 0, 1})}));
  gVariables.SetNumber(Var(1), 99);

  interpreter.isParallel = 1;
  TakeLog();
  Run(Script({Cmd({220, 1, 1})}));
  EXPECT_TRUE(Logged(TakeLog(), "並列実行イベント内でのロードはできません"));
  EXPECT_FALSE(LoadPending());
  EXPECT_FALSE(gLoadRequested);

  interpreter.isParallel = 0;
  Run(Script({Cmd({220, 1, 1}), SetVar(2, 1)}));
  EXPECT_TRUE(LoadPending());
  EXPECT_TRUE(gLoadRequested);
  EXPECT_EQ(V(1), 99);  // nothing of the game changed yet
}

}  // namespace
