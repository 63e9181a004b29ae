// End to end on the generated demo: title processing and frames of the game scene run the
// start-values common event and the field's counting pages; the variables then hold the table's
// values and nothing was reported.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "data/database.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "state/system_state.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"
#include "interp/event_interpreter.h"

namespace {

// The greeting and the automatic pages are left to the test; frames are run one by one through
// the session's scene, with the input state set directly.
class DemoGameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.Start(folder.path(), false)); }
  std::string ErrorLog() {
    std::ifstream in(gStartup.exeFolder + "Game_ErrorLog.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  testsupport::TempFolder folder{"grux_demo_interp"};
  testsupport::DemoSession session;
};

TEST_F(DemoGameTest, StartValuesAndCountersReachTheirTable) {
  // The walkers' self-erasing event is left to run and erase itself. The start-up's greeting
  // closes by itself; the confirm key, pressed every other frame, may close it sooner.
  for (int frame = 0; frame < 40 && gScene.state == 1; ++frame) {
    gInput.confirmPressed = gInput.confirm = static_cast<uint8_t>(frame % 2);
    session.scene.UpdateFrame();
  }
  ASSERT_EQ(gScene.state, 1);
  ASSERT_EQ(gGameMap.mapId, demo::kFieldMapId);
  struct Value {
    int n;
    int32_t expected;
    const char* what;
  } values[] = {
      {demo::kDemoStartDone, 1, "the start event stopped holding"},
      {41, 42, "6 x 7"},
      {42, 14, "100 / 7"},
      {43, 2, "17 mod 5"},
      {44, 9, "range 0"},
      {45, 9, "range 1"},
      {46, 9, "range 2"},
      {47, 3, "real 7 / 2"},
      {48, 40, "the map's price"},
      {49, 3, "the inventory cell read back"},
      {demo::kDemoAutoCounter, 5, "the automatic page ran until its condition failed"},
      {demo::kDemoParallelCounter, 10, "the parallel page ran once per frame until its condition failed"},
  };
  for (const Value& v : values) EXPECT_EQ(gVariables.GetNumber(demo::kDemoVariable0 + v.n), v.expected) << v.what;
  EXPECT_EQ(gVariables.GetString(3000000), "AppleMap");
  EXPECT_EQ(gChangeableDatabase.GetInt(1, 2, 0), 3);
  // The walkers' automatic event erased itself; every other event shows its first page.
  for (const Game_Event& event : gGameMap.events) {
    if (event.id == demo::kAutoEraseId) EXPECT_TRUE(event.erased);
    else EXPECT_EQ(event.pageIndex, 0) << event.id;
  }
  EXPECT_FALSE(gMainInterpreter.IsRunning());
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
