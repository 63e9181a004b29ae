// The ends of a run, erasing events, waits, the screen freeze, move routes, and how long the
// loops that reach the per-frame guard take.
#include <gtest/gtest.h>

#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "map/game_event.h"
#include "services/shell_requests.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "tests/interp/flow_test_support.h"

namespace flow_test {
namespace {

using Ends = FlowTest;

TEST_F(Ends, EndsOfARunSetTheSceneState) {
  struct Case {
    int32_t code;
    int sceneState;
    int32_t variable120;
  } cases[] = {{172, 1, 0}, {174, 0, 2}, {175, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    gScene.state = 1;
    gVariables.SetNumber(9000120, 0);
    std::vector<EventCommand> list = Script({Cmd({c.code}), AddVar(1, 1)});
    Run(list);
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(gScene.state, c.sceneState);
    EXPECT_EQ(gVariables.GetNumber(9000120), c.variable120);
  }
}

TEST_F(Ends, WaitsCountFramesAndANegativeCountDoesNotWait) {
  gVariables.SetNumber(Var(9), -4);
  struct Case {
    int32_t frames;
    int framesRun;
  } cases[] = {{3, 4}, {0, 1}, {-5, 1}, {Var(9), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    gVariables.SetNumber(Var(1), 0);
    std::vector<EventCommand> list = Script({Cmd({180, c.frames}), AddVar(1, 1)});
    EXPECT_EQ(Run(list, 10), c.framesRun);
    EXPECT_EQ(V(1), 1);
  }
}

TEST_F(Ends, FreezeAndUnfreezeSwitchTheMapDisplay) {
  std::vector<EventCommand> list = Script({Cmd({177}), Cmd({180, 1}), Cmd({178})});
  Run(list);
  EXPECT_EQ(gSystemState.mapDisplayLive, 0);
  RunFrames(2);
  EXPECT_EQ(gSystemState.mapDisplayLive, 1);
}

TEST_F(Ends, ErasingACommonEventRepeatsItsErrorEachFrame) {
  std::vector<EventCommand> list = Script({Cmd({173, -1}), AddVar(1, 1)});
  interpreter.Start(&list, -1, 2);
  for (int frame = 0; frame < 3; ++frame) {
    gCommandsThisFrame = 0;
    interpreter.RunFrame();
  }
  EXPECT_EQ(TakeOverlayCount(), 3);
  EXPECT_EQ(interpreter.line, 0);
  EXPECT_EQ(V(1), 0);
}

TEST_F(Ends, ErasingTheRunningEventEndsTheRunAndTheNextEventStartsInTheSameFrame) {
  PlaceMapEvent(Script({AddVar(1, 1), Cmd({173, -1, -8}), AddVar(1, 1)}));
  // One page, so that the refresh before the next start keeps showing it.
  gGameMap.mapData.events[0].pages.resize(1);
  gGameMap.events[0].record.pages.resize(1);
  std::vector<EventCommand> next = Script({AddVar(2, 1)});
  SetCommonEvents({next});
  EventInterpreter& main = gMainInterpreter;
  main.SetupMain(1);
  main.Start(&gGameMap.events[0].commands, 5, -1);
  gScreen.reservedCommonEvent = 0;  // the next event to start
  gCommandsThisFrame = 0;
  main.RunFrame();
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(gGameMap.events[0].fadeLength, 0);  // a negative frame count erases at once
  // The reserved event was taken in the same frame; its first command runs in the next.
  EXPECT_EQ(main.commonEventId, 0);
  EXPECT_EQ(gScreen.reservedCommonEvent, -1);
  gCommandsThisFrame = 0;
  main.RunFrame();
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(V(2), 1);
}

TEST_F(Ends, ErasingAnotherEventGoesOnNextFrame) {
  PlaceMapEvent(Script({}));
  std::vector<EventCommand> list = Script({Cmd({173, 5, 12}), AddVar(1, 1)});
  Run(list);
  EXPECT_EQ(gGameMap.events[0].fadeLength, 12);
  EXPECT_EQ(V(1), 0);
  RunFrames(1);
  EXPECT_EQ(V(1), 1);
}

TEST_F(Ends, AMoveRouteWithTheWaitOptionWaitsForItsCharacter) {
  for (uint8_t flags : {0x00, 0x04}) {
    SCOPED_TRACE(flags);
    EventCommand route = Cmd({201, -2});
    route.moveRoutes.resize(1);
    route.moveRoutes[0].bytes[5] = flags;
    std::vector<EventCommand> list = Script({route});
    interpreter.Start(&list, -1, -1);
    interpreter.currentCommand = &list[0];
    EXPECT_TRUE(interpreter.CmdMoveRoute());
    EXPECT_EQ(interpreter.waitedCharacter, flags ? -2 : kNoWaitedCharacter);
    interpreter.waitedCharacter = kNoWaitedCharacter;
  }
  std::vector<EventCommand> list = Script({Cmd({202})});
  Run(list);
  EXPECT_FALSE(interpreter.IsRunning());  // no forced route runs: the wait ends at once
}

// A map page of 5,000 commands whose loop runs variable operations until the per-frame guard
// stops it: the frame must end well within the time a frame may take.
TEST_F(Ends, LoopsInALongPageReachTheGuardQuickly) {
  auto page = [](std::vector<EventCommand> head, std::vector<EventCommand> tail) {
    std::vector<EventCommand> list = std::move(head);
    while (list.size() + tail.size() < 5000) list.push_back(AddVar(2, 1));
    list.insert(list.end(), tail.begin(), tail.end());
    return Script(list);
  };
  // A case body of 2,000 lines that is never entered.
  std::vector<EventCommand> skippedBody{Cmd({170}), Cmd({111, 1, 1, 2, 2 | 0x10}, 1), Cmd({401, 1}, 1)};
  for (int i = 0; i < 2000; ++i) skippedBody.push_back(AddVar(3, 1, 2));
  skippedBody.push_back(Cmd({499}, 1));
  skippedBody.push_back(AddVar(1, 1, 1));
  skippedBody.push_back(Cmd({498}));
  struct Case {
    const char* name;
    std::vector<EventCommand> list;
  } cases[] = {
      {"an unbounded loop", page({Cmd({170}), AddVar(1, 1, 1), AddVar(1, 1, 1), Cmd({498})}, {})},
      {"a label jump", page({Cmd({212}, 0, {"top"}), AddVar(1, 1), AddVar(1, 1)}, {Cmd({213}, 0, {"top"})})},
      {"a label jump back to the top", page({Cmd({212}, 0, {"top"}), AddVar(1, 1), Cmd({213}, 0, {"top"})}, {})},
      {"a skipped case body", page(skippedBody, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVariables.SetNumber(Var(1), 0);
    gVariables.SetNumber(Var(3), 0);
    TakeLog();
    // Processor time, so that a loaded machine does not count against the loop.
    std::clock_t start = std::clock();
    Run(c.list);
    double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_TRUE(interpreter.IsRunning());
    EXPECT_EQ(TakeOverlayCount(), 1);  // the guard's report
    EXPECT_GT(interpreter.waitFrames, 0);
    EXPECT_GT(V(1), 1000);
    EXPECT_EQ(V(3), 0);
    // Printed, not limited: the optimised build's figures are in the architecture notes.
    std::printf("%s: %.3f s\n", c.name, seconds);
    interpreter = EventInterpreter();
  }
}

}  // namespace
}  // namespace flow_test
