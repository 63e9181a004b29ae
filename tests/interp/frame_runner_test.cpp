// The frame runner: children first, the waits, the choice of the next event, the end of a run, the
// abort request, the command guard, and the life of interpreters (copies, moves, destruction).
#include <signal.h>

#include <climits>
#include <functional>

#include "data/save_files.h"
#include "platform/system_services.h"
#include "platform/text_input.h"
#include "tests/interp/interp_fixture.h"
#include "interp/event_interpreter.h"
#include "map/game_map.h"

namespace interptest {
namespace {

// Base id of the normal variables: variable n is kRunnerVar + n.
constexpr int32_t kRunnerVar = 2000000;
// Operation word 0x10C adds v to variable n, as one add per run in the tests below shows.
EventCommand RunnerAddTo(int n, int32_t v) { return Cmd({121, kRunnerVar + n, v, 0, 0x100 | 0x4 | 0x8}); }
// var n := var n x 10 + k: the order in which runs happen.
std::vector<EventCommand> Mark(int k) {
  // Starting from 0, marks 1, 3 and 2 give ((0 * 10 + 1) * 10 + 3) * 10 + 2 = 132, so the decimal
  // digits record the order of the runs.
  return {Cmd({121, kRunnerVar + 4, 10, 0, 0x300 | 0x4 | 0x8}), RunnerAddTo(4, k)};
}
// A key-input command that waits: the run yields on the next pass, so one step runs per frame.
EventCommand WaitForKey() { return Cmd({123, kRunnerVar + 8, 0x80 | 0x10}); }

// Each test starts with the main interpreter set up and the player at tile (3, 5), two tiles left
// of where AddEvent places events. TearDown resets the main interpreter and the map, so events and
// runs do not carry into the next test.
class FrameRunnerTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gMainInterpreter.SetupMain(1);
    gPlayer = Game_Player();
    gPlayer.PlaceAt(3, 5, false);
  }
  void TearDown() override {
    gMainInterpreter = EventInterpreter();
    gGameMap = GameMap();
    InterpTest::TearDown();
  }
  // Map events of the current map at tile (5, 5), one page each.
  void AddEvent(int id, int trigger, std::vector<EventCommand> commands) {
    MapEventRecord record;
    record.id = id;
    record.x = 5;
    record.y = 5;
    // Only page 0 is filled; the caller picks its trigger type (0 or 1 here), and the end command
    // is appended here.
    record.pages[0].conditions.triggerType = static_cast<uint8_t>(trigger);
    commands.push_back(MakeEndCommand());
    record.pages[0].commands = commands;
    gGameMap.mapData.events.push_back(record);
    // The record goes both into the map data and into the live events, in the same order. Event()
    // relies on that when it indexes the live events with FindEvent's index into the map data.
    gGameMap.events.emplace_back(gGameMap.mapId, record);
  }
  Game_Event& Event(int id) { return gGameMap.events[static_cast<size_t>(gGameMap.mapData.FindEvent(id))]; }
  // Clears the per-frame command count first, as the frame loop does, so each call has the full
  // guard budget.
  void Frame(EventInterpreter& interpreter) {
    gCommandsThisFrame = 0;
    interpreter.RunFrame();
  }
  int32_t Var(int n) { return gVariables.GetNumber(kRunnerVar + n); }
};

// A child runs alone. While it counts down its two wait frames, neither the parent's wait nor its
// first command runs. In the frame the child ends, its result is copied into the pending target,
// the target resets to 0, and the parent goes on.
TEST_F(FrameRunnerTest, ARunningChildRunsAloneAndHandsItsResultBack) {
  std::vector<EventCommand> own = List({RunnerAddTo(1, 1), WaitForKey()});
  EventInterpreter parent;
  parent.Start(&own, -1, 0);
  std::vector<EventCommand> called = List({RunnerAddTo(2, 1)});
  EventInterpreter& child = parent.AddChild();
  child.Start(&called, -1, 1);
  // Two wait frames make the child yield twice; its add runs in the third frame.
  child.waitFrames = 2;
  gVariables.SetNumber(15000101, 55);
  gVariables.SetString(15000105, "text");
  // Variable 3 receives the number in slot 15000101 when the child ends.
  parent.pendingResultTarget = kRunnerVar + 3;
  parent.pendingResultSource = 15000101;

  Frame(parent);
  Frame(parent);
  EXPECT_EQ(Var(1), 0) << "the caller's own waits and commands wait for the child";
  EXPECT_EQ(Var(2), 0);
  Frame(parent);
  EXPECT_EQ(Var(2), 1);
  EXPECT_TRUE(parent.children.empty());
  EXPECT_EQ(Var(3), 55) << "a number slot copies the number";
  EXPECT_EQ(parent.pendingResultTarget, 0);
  EXPECT_EQ(Var(1), 1) << "with the child gone the caller goes on in the same frame";

  // A text slot (05..09) copies the text.
  EventInterpreter& second = parent.AddChild();
  second.Start(&called, -1, 1);
  parent.pendingResultTarget = 3000004;
  parent.pendingResultSource = 15000105;
  // Clears the key wait the parent reached in the first part.
  parent.waitingForKey = 0;
  Frame(parent);
  EXPECT_EQ(gVariables.GetString(3000004), "text");
}

// With a divisor of 2, a wait of 10 holds the run for 5 frames. Here yielded counts the frames in
// which variable 1 is still 0.
TEST_F(FrameRunnerTest, WaitsCountDownByTheFrameDivisor) {
  gScreenFacts.frameDivisor = 2;
  std::vector<EventCommand> list = List({RunnerAddTo(1, 1), WaitForKey()});
  EventInterpreter run;
  run.Start(&list, -1, 0);
  run.waitFrames = 10;
  int yielded = 0;
  // The bound of 20 ends the loop if the wait never runs out.
  while (Var(1) == 0 && yielded < 20) {
    Frame(run);
    if (Var(1) == 0) ++yielded;
  }
  EXPECT_EQ(yielded, 5);

  // The other waits hold the run until they clear.
  struct Wait {
    const char* what;
    std::function<void(EventInterpreter&)> set, clear;
  } waits[] = {
      {"blocking", [](EventInterpreter& r) { r.blockingWait = 1; }, [](EventInterpreter& r) { r.blockingWait = 0; }},
      {"window", [](EventInterpreter& r) { r.waitingForWindow = 1; }, [](EventInterpreter& r) { r.waitingForWindow = 0; }},
      {"transition", [](EventInterpreter&) { gScreen.transitionActive = true; },
       [](EventInterpreter&) { gScreen.transitionActive = false; }},
      {"routes", [](EventInterpreter& r) { r.waitingForAllRoutes = 1; gPlayer.forcedRoute = 1; },
       [](EventInterpreter&) { gPlayer.forcedRoute = 0; }},
      {"scroll", [](EventInterpreter& r) { r.waitingForScroll = 1; gGameMap.scrollRemainX = 4; },
       [](EventInterpreter&) { gGameMap.scrollRemainX = 0; }},
      {"transfer", [](EventInterpreter&) { gTransferRequest.requested = true; gTransferRequest.mapId = 9; },
       [](EventInterpreter&) { gTransferRequest.requested = false; }},
  };
  // Divisor back to 1, so the frame counts below do not depend on it.
  gScreenFacts.frameDivisor = 1;
  for (const Wait& w : waits) {
    gVariables.SetNumber(kRunnerVar + 1, 0);
    // Each case restarts the same list from its first command.
    run.Start(&list, -1, 0);
    w.set(run);
    Frame(run);
    Frame(run);
    EXPECT_EQ(Var(1), 0) << w.what;
    w.clear(run);
    Frame(run);
    EXPECT_EQ(Var(1), 1) << w.what;
    EXPECT_FALSE(run.waitingForAllRoutes || run.waitingForScroll) << w.what;
  }
}

TEST_F(FrameRunnerTest, TheRouteWaitEndsWhenItsCharacterIsGone) {
  AddEvent(2, 0, {});
  std::vector<EventCommand> list = List({Cmd({201, 2}), RunnerAddTo(1, 1), WaitForKey()});
  EventInterpreter run;
  run.Start(&list, -1, 0);
  // Points currentCommand at the route command, as if it had just run.
  run.currentCommand = &list[0];
  run.line = 1;
  run.waitedCharacter = 2;
  Event(2).forcedRoute = 1;
  Frame(run);
  EXPECT_EQ(Var(1), 0) << "the event still runs its route";
  // The map changed: event 2 is gone.
  gGameMap.events.clear();
  gGameMap.mapData.events.clear();
  Frame(run);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(run.waitedCharacter, kNoWaitedCharacter);
}

// In one frame, three runs happen in turn: reserved common event 1, map event 0 with its start
// flag, and auto-start common event 2. The Mark digits read 132, both start requests are cleared,
// and nothing is logged.
TEST_F(FrameRunnerTest, StartOrderIsReservationThenMapEventThenAutoStart) {
  for (int i = 1; i <= 2; ++i) {
    std::vector<EventCommand> marks = Mark(i);
    gCommonEvents[static_cast<size_t>(i)].commands = List({marks[0], marks[1]});
  }
  // Common event 2 starts by itself while normal variable 9 is 0, and ends its own condition.
  gCommonEvents[2].trigger = 0x21;
  gCommonEvents[2].conditionVariable = kRunnerVar + 9;
  // Inserted ahead of the marks, so event 2 first sets variable 9 and does not start again.
  gCommonEvents[2].commands.insert(gCommonEvents[2].commands.begin(), RunnerAddTo(9, 1));
  gMainInterpreter.SetupMain(1);
  std::vector<EventCommand> eventMarks = Mark(3);
  AddEvent(0, 0, eventMarks);
  Event(0).starting = 1;
  gScreen.reservedCommonEvent = 1;

  Frame(gMainInterpreter);
  EXPECT_EQ(Var(4), 132) << "reserved 1, map event 3, auto-start 2";
  EXPECT_EQ(gScreen.reservedCommonEvent, -1);
  EXPECT_EQ(Event(0).starting, 0);
  EXPECT_FALSE(gMainInterpreter.IsRunning());
  EXPECT_EQ(TakeLog(), "");
}

// The player is at (3, 5) and the event at (5, 5). A started event with direction 2 is turned to 4
// and locked while it runs. When the run ends, it is unlocked, its old direction comes back, and
// the main run drops the map event id.
TEST_F(FrameRunnerTest, TheMainRunTurnsItsEventAndGivesItsDirectionBack) {
  AddEvent(0, 0, {WaitForKey()});
  Event(0).direction = 2;
  Event(0).starting = 1;
  Frame(gMainInterpreter);
  EXPECT_EQ(Event(0).direction, 4) << "turned toward the player on its left";
  EXPECT_TRUE(Event(0).IsLocked());
  gMainInterpreter.waitingForKey = 0;
  Frame(gMainInterpreter);
  EXPECT_FALSE(Event(0).IsLocked());
  EXPECT_EQ(Event(0).direction, 2);
  EXPECT_EQ(gMainInterpreter.mapEventId, -1);

  // A parallel run of the same event does not unlock it.
  Event(0).Lock();
  std::vector<EventCommand> list = List({});
  EventInterpreter parallel;
  parallel.SetupMain(0);
  parallel.Start(&list, 0, -1);
  Frame(parallel);
  EXPECT_FALSE(parallel.IsRunning());
  EXPECT_TRUE(Event(0).IsLocked());
}

// With trigger 1, the start flag stays 1 after the start and the event is not turned. Once the key
// wait clears, the same list starts again in the next frame without a new copy of ownCommands.
TEST_F(FrameRunnerTest, AnAutomaticEventKeepsItsStartFlagAndStartsAgain) {
  AddEvent(0, 1, {RunnerAddTo(1, 1), WaitForKey()});
  Event(0).starting = 1;
  Frame(gMainInterpreter);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Event(0).starting, 1);
  EXPECT_FALSE(Event(0).IsLocked()) << "an automatic event is not turned";
  // Address of the copied list, compared after the restart.
  const EventCommand* copy = gMainInterpreter.ownCommands.data();
  gMainInterpreter.waitingForKey = 0;
  Frame(gMainInterpreter);
  EXPECT_EQ(Var(1), 2);
  EXPECT_EQ(gMainInterpreter.ownCommands.data(), copy) << "the same list restarting keeps its copy";
}

// Each reservation lies past the common event store here. Each one is cleared to -1 and nothing
// starts, INT_MAX included.
TEST_F(FrameRunnerTest, AReservationBeyondTheCommonEventsIsDropped) {
  for (int reserved : {3, 500000, INT_MAX}) {
    gScreen.reservedCommonEvent = reserved;
    Frame(gMainInterpreter);
    EXPECT_FALSE(gMainInterpreter.IsRunning()) << reserved;
    EXPECT_EQ(gScreen.reservedCommonEvent, -1);
  }
}

// Starting 100 commands short of kMaxCommandsPerFrame, the two looping commands reach the guard
// within this frame. One overlay is logged, the run then waits for two frames, and it goes on in
// the third.
TEST_F(FrameRunnerTest, TooManyCommandsShowTheGuardAndWaitThreeFrames) {
  std::vector<EventCommand> list = List({RunnerAddTo(1, 1), Cmd({498000})});
  // The jump list on the second command makes the two commands loop, which is how 100 commands of
  // budget are used up.
  list[1].jumpList = {-1};
  EventInterpreter run;
  run.Start(&list, -1, 0);
  gCommandsThisFrame = kMaxCommandsPerFrame - 100;
  run.RunFrame();
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "1フレームあたりの処理が500万回を越えました！")) << log;
  // Searching again from just past the first match finds no second report.
  EXPECT_EQ(log.find("500万回", log.find("500万回") + 1), std::string::npos) << "one overlay";
  int32_t afterGuard = Var(1);
  EXPECT_GT(afterGuard, 0);
  for (int frame = 0; frame < 2; ++frame) {
    gCommandsThisFrame = kMaxCommandsPerFrame - 100;
    run.RunFrame();
    EXPECT_EQ(Var(1), afterGuard) << "waiting, frame " << frame;
  }
  gCommandsThisFrame = kMaxCommandsPerFrame - 100;
  run.RunFrame();
  EXPECT_GT(Var(1), afterGuard) << "the run goes on";
  TakeLog();
}

// A save hook that counts its calls and sends the process SIGTERM at the third, as a player's
// stop arrives while a script saves in a loop.
int gSavesSeen = 0;
bool SaveAndStopAtTheThird(int, const std::string&) {
  // Sends SIGTERM to this process. The handler installed in SetUp takes it, so the test process
  // keeps running.
  if (++gSavesSeen == 3) ::raise(SIGTERM);
  return true;
}

// Installs the stop handler and swaps in the counting save hook. TearDown restores the saved hooks
// and forgets the stop, so later tests run normally.
class StopSignalTest : public FrameRunnerTest {
 protected:
  void SetUp() override {
    FrameRunnerTest::SetUp();
    platform::InstallStopSignalHandler();  // as the program does first thing
    savedHooks = CurrentSaveHooks();
    SaveHooks hooks;
    hooks.saveGame = SaveAndStopAtTheThird;
    SetSaveHooks(hooks);
    gSavesSeen = 0;
  }
  void TearDown() override {
    SetSaveHooks(savedHooks);
    platform::ForgetStopSignalForTests();
    FrameRunnerTest::TearDown();
  }
  // An endless loop (no wait) of a save of slot 1 and a count in variable n.
  static std::vector<EventCommand> SavingLoop(int n) {
    EventCommand add = RunnerAddTo(n, 1);
    add.indent = 1;
    // The save command sits at indent 1 inside the 170..498 loop, so the loop never waits and only
    // the stop can end it.
    return List({Cmd({170}), add, Cmd({220, 0, 1}, 1), Cmd({498})});
  }
  SaveHooks savedHooks;
};

// A stop signal that arrives inside a command ends the frame after that command: no further
// command of this run or of any other interpreter runs, the run stays where it was (the game ends
// at the frame loop's next pump), and the command guard reports nothing.
TEST_F(StopSignalTest, AStopEndsTheFrameAfterTheCommandItArrivedIn) {
  std::vector<EventCommand> saving = SavingLoop(1);
  std::vector<EventCommand> counting = List({Cmd({170}), Cmd({121, kRunnerVar + 2, 1, 0, 0x10C}, 1), Cmd({498})});
  EventInterpreter run;
  run.Start(&saving, -1, 0);
  EventInterpreter other;
  other.Start(&counting, -1, 1);
  Frame(run);
  EXPECT_EQ(gSavesSeen, 3);
  EXPECT_EQ(Var(1), 3);
  EXPECT_TRUE(run.IsRunning());
  // The frame ended right after the third save, far below the guard.
  EXPECT_LT(gCommandsThisFrame, 100);
  Frame(other);
  EXPECT_EQ(Var(2), 0) << "nothing starts once the stop is there";
  // A further frame of the stopped run saves nothing more.
  Frame(run);
  EXPECT_EQ(gSavesSeen, 3);
  EXPECT_EQ(TakeLog(), "");
}

// The commands with a handler test for the stop themselves, so a run ends inside its list too,
// not only when it hands back to the frame runner: here a plain loop (no fast forms), which
// without the test would run to the guard.
TEST_F(StopSignalTest, ALoopOfHandledCommandsEndsAtTheFirstOne) {
  std::vector<EventCommand> list = List({Cmd({170}), Cmd({121, kRunnerVar + 1, 1, 0, 0x10C}, 1), Cmd({498})});
  EventInterpreter run;
  run.Start(&list, -1, 0);
  ::raise(SIGTERM);
  gCommandsThisFrame = 0;
  EXPECT_TRUE(run.ExecuteCommands());
  EXPECT_EQ(gCommandsThisFrame, 1);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(FrameRunnerTest, ADatabaseReadPastTheEndIsReportedOnce) {
  std::vector<EventCommand> list = List({Cmd({121, kRunnerVar + 1, 1000000000 + 5 * 1000000, 0, 0x8}), WaitForKey()});
  EventInterpreter run;
  run.Start(&list, -1, 2);
  Frame(run);
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "Ev-1 Common2 Line1 DBの存在しない部分を読みに行こうとしました")) << log;
  EXPECT_EQ(gDbReadPastEnd, 0);
}

// The main interpreter has two nested children and every wait set. It takes gMainEventAbortRequest
// at its next frame: the flag is cleared, the children and waits are dropped, the player's forced
// route ends, and the run stops before its add. Another interpreter's frame leaves the request
// alone and runs its own add.
TEST_F(FrameRunnerTest, TheAbortRequestEndsTheMainRunOnly) {
  std::vector<EventCommand> list = List({RunnerAddTo(1, 1), WaitForKey()});
  gMainInterpreter.Start(&list, -1, 0);
  gMainInterpreter.AddChild().AddChild();
  gMainInterpreter.waitingForWindow = 1;
  gMainInterpreter.waitFrames = 9;
  gMainInterpreter.blockingWait = 1;
  gMainInterpreter.waitedCharacter = 3;
  gMainInterpreter.waitingForAllRoutes = 1;
  gPlayer.forcedRoute = 1;
  gMainInterpreter.currentCommand = &list[0];
  EventInterpreter other;
  other.Start(&list, -1, 1);
  gMainEventAbortRequest = 1;
  Frame(other);
  EXPECT_EQ(gMainEventAbortRequest, 1) << "only the main interpreter takes the request";
  Frame(gMainInterpreter);
  EXPECT_EQ(gMainEventAbortRequest, 0);
  EXPECT_TRUE(gMainInterpreter.children.empty());
  EXPECT_EQ(gMainInterpreter.waitFrames, 0);
  EXPECT_EQ(gMainInterpreter.blockingWait, 0);
  EXPECT_EQ(gMainInterpreter.waitedCharacter, kNoWaitedCharacter);
  EXPECT_EQ(gPlayer.forcedRoute, 0);
  EXPECT_FALSE(gMainInterpreter.waitingForWindow);
  EXPECT_FALSE(gMainInterpreter.IsRunning());
  EXPECT_EQ(Var(1), 1) << "only the other run's command ran";
}

// -2 is the player and -3 to -7 are followers 0 to 4. -1 is the run's own map event, and
// non-negative ids are map events by id. A variable id names the character given by its value, so
// -4 gives follower 1. Ids outside these give null.
TEST_F(FrameRunnerTest, FindCharacterNamesEveryKind) {
  AddEvent(0, 0, {});
  AddEvent(7, 0, {});
  EventInterpreter run;
  run.mapEventId = 7;
  gVariables.SetNumber(kRunnerVar + 2, -4);
  struct Case {
    int32_t id;
    Game_Character* expected;
  } cases[] = {
      {-2, &gPlayer},           {-3, &gPlayer.followers[0]}, {-7, &gPlayer.followers[4]}, {-8, nullptr},
      {INT_MIN, nullptr},       {-1, &Event(7)},              {0, &Event(0)},              {7, &Event(7)},
      {8, nullptr},             {kRunnerVar + 2, &gPlayer.followers[1]},
  };
  for (const Case& c : cases) EXPECT_EQ(run.FindCharacter(c.id), c.expected) << c.id;
  run.mapEventId = -1;
  EXPECT_EQ(run.FindCharacter(-1), nullptr);
}

TEST_F(FrameRunnerTest, SkipToSameIndentStopsBeforeTheNextCommandAtTheIndent) {
  std::vector<EventCommand> list = {Cmd({111}, 0), Cmd({0}, 1), Cmd({0}, 2), Cmd({401}, 0), Cmd({0}, 1)};
  list.push_back(MakeEndCommand());
  list.back().indent = 1;
  EventInterpreter run;
  run.Start(&list, -1, 0);
  run.SkipToSameIndent();
  EXPECT_EQ(run.line, 2);
  run.line = 3;
  run.SkipToSameIndent();
  EXPECT_EQ(run.line, 5) << "the last command at the latest";
}

// --- Life of interpreters ---------------------------------------------------------------------

TEST_F(FrameRunnerTest, CopiesRunTheirOwnListAndOwnNoTextInput) {
  EventInterpreter original;
  original.ownCommands = List({RunnerAddTo(1, 1), RunnerAddTo(1, 2)});
  original.Start(&original.ownCommands, -1, 0);
  original.currentCommand = &original.ownCommands[1];
  const int field = DxNewTextInput(10, 0, 0, 0, 0, 0);
  original.textInputHandle = field;
  original.textInputTarget = 3000001;
  original.textInputBuffer = "kept";
  // Marks the text input as open, as a running input command would.
  gTextInputOpen = 1;
  gVariables.SetString(3000001, "live");
  {
    EventInterpreter copy(original);
    EXPECT_EQ(copy.commands, &copy.ownCommands);
    EXPECT_EQ(copy.currentCommand, &copy.ownCommands[1]);
    EXPECT_EQ(copy.textInputHandle, 0);
    EXPECT_EQ(copy.textInputBuffer, "kept");
    EventInterpreter assigned;
    assigned = original;
    EXPECT_EQ(assigned.commands, &assigned.ownCommands);
  }
  EXPECT_EQ(gTextInputOpen, 1) << "destroying a copy leaves the live input alone";
  EXPECT_EQ(gVariables.GetString(3000001), "live");

  // A move carries the input; the moved-to interpreter ends it when it dies.
  {
    EventInterpreter moved(std::move(original));
    EXPECT_EQ(moved.commands, &moved.ownCommands);
    EXPECT_EQ(moved.textInputHandle, field);
  }
  EXPECT_EQ(gTextInputOpen, 0);
  EXPECT_EQ(gVariables.GetString(3000001), "kept");
  EXPECT_EQ(DxTextInputState(field), -1) << "the field is deleted with its interpreter";
}

// While its frame runs, the run is the running interpreter. Destroying it resets the pointer to
// null.
TEST_F(FrameRunnerTest, TheRunningInterpreterIsForgottenWhenItDies) {
  std::vector<EventCommand> list = List({WaitForKey()});
  {
    EventInterpreter run;
    run.Start(&list, -1, 0);
    Frame(run);
    EXPECT_EQ(gRunningInterpreter, &run);
  }
  EXPECT_EQ(gRunningInterpreter, nullptr);
  // The live error texts never read a destroyed interpreter.
  DescribeProcessingPoint();
}

}  // namespace
}  // namespace interptest

namespace interptest {
namespace {

// Event 2 stands at tile 5, which its x holds as 10: slot 9100020 reads 5, 9100022 reads 10, and
// writing 7 stores 14. The slots of missing event 3 read 0, and follower 6 reads -1.
TEST_F(FrameRunnerTest, CharacterFactsReadAndWriteTheCharacters) {
  AddEvent(2, 0, {});
  Event(2).height = 6;
  Event(2).chipSettings = {3};
  struct Read {
    int32_t id;
    int32_t expected;
  } reads[] = {
      {9100020, 5},  {9100021, 5},  {9100022, 10}, {9100023, 10}, {9100024, 6}, {9100025, 3},
      {9100026, 2},  {9100027, 0},  {9100029, 0},  {9100030, 0},  // no event 3
      {9180000, 3},  {9180002, 6},  {9180010, gPlayer.followers[0].x / 2},     {9180060, -1},  // no follower 6
  };
  for (const Read& r : reads) EXPECT_EQ(gVariables.GetNumber(r.id), r.expected) << r.id;

  // The direction rule: map events without diagonal graphics face 2 for any odd value; the
  // party turns 1, 3, 5 into 2 and 7, 9 into 8; with diagonals only 5 becomes 2.
  struct Direction {
    int32_t id;
    bool diagonal;
    int32_t value, expected;
  } directions[] = {
      {9100026, false, 7, 2}, {9100026, false, 4, 4},  {9100026, false, 100, 2}, {9100026, true, 7, 7},
      {9100026, true, 5, 2},  {9180006, false, 7, 8},  {9180006, false, 3, 2},   {9180006, false, -9, 2},
      {9180006, true, 9, 9},  {9180016, false, 9, 8},
  };
  for (const Direction& d : directions) {
    // Ids below 9180000 name event 2, those below 9180010 the player, and the rest here follower
    // 0.
    Game_Character& character = d.id < 9180000 ? static_cast<Game_Character&>(Event(2))
                                : d.id < 9180010 ? static_cast<Game_Character&>(gPlayer)
                                                 : gPlayer.followers[0];
    character.diagonalGraphics = d.diagonal;
    gVariables.SetNumber(d.id, d.value);
    EXPECT_EQ(gVariables.GetNumber(d.id), d.expected) << d.id << " " << d.value;
  }

  gVariables.SetNumber(9100020, 7);
  EXPECT_EQ(Event(2).x, 14);
  gVariables.SetNumber(9100021, INT_MAX);
  EXPECT_EQ(Event(2).y, INT_MAX) << "value x 2 saturates";
  // A chip-setting write keeps only the low byte on the player (300 & 0xFF = 44), while system
  // variable 36 keeps the full 300.
  gVariables.SetNumber(9180005, 300);
  EXPECT_EQ(gPlayer.chipSettings[0], 300 & 0xFF);
  EXPECT_EQ(gVariables.GetSystemVariable(36), 300);
  gVariables.SetNumber(9180015, 0x12345);
  EXPECT_EQ(gVariables.GetSystemVariable(87), 0x12345);
  gVariables.SetString(9100029, "CharaChip/a.png");
  EXPECT_EQ(Event(2).graphicName, "CharaChip/a.png");
  EXPECT_EQ(gVariables.GetString(9100029), "CharaChip/a.png");
  EXPECT_EQ(gVariables.GetString(9100039), "<<ERROR>>") << "no event 3";
  EXPECT_FALSE(gVariables.IsNumeric(9100029));
  // Slides by any amount keep to 32 bits.
  for (int32_t value : {INT_MAX, INT_MIN, 5}) {
    gVariables.SetNumber(9180007, value);
    gVariables.SetNumber(9180008, value);
  }
  // None of the writes above logged an error.
  EXPECT_EQ(TakeLog().find("ERROR"), std::string::npos);

  // This map event's facts, through a run.
  EventInterpreter run;
  // Started with no list for map event 2, so slot 9190004 resolves to event 2's height.
  run.Start(nullptr, 2, -1);
  EXPECT_EQ(run.ReadVariable(9190004), 6);
  run.StoreVariable(9190004, 9);
  EXPECT_EQ(Event(2).height, 9);
}

// A route argument that holds a variable id is replaced by that variable's value, 33. For code 28,
// the first argument stays an id. The second reads the slot of the moved event 4 (set at 1000000 +
// 4 * 10 + 2), not the slot of the run's event 9.
TEST_F(FrameRunnerTest, MoveRoutesResolveTheirArgumentsForTheMovedCharacter) {
  AddEvent(4, 0, {});
  gVariables.SetNumber(kRunnerVar + 1, 33);
  MoveRoute route;
  MoveCommand step;
  step.code = 1;
  step.args = {kRunnerVar + 1, 7};
  MoveCommand variableStep;
  variableStep.code = 28;
  variableStep.args = {1100000 + 2, 1100000 + 2};
  route.commands = {step, variableStep};
  gVariables.SetNumber(1000000 + 4 * 10 + 2, 12);

  std::vector<EventCommand> list = List({Cmd({201, 4})});
  EventInterpreter run;
  // The run belongs to map event 9 while the route moves event 4; mapEventId is still 9 after
  // resolving.
  run.Start(&list, 9, -1);
  run.currentCommand = &list[0];
  MoveRoute resolved = run.ResolveMoveRoute(route);
  EXPECT_EQ(resolved.commands[0].args, (std::vector<int32_t>{33, 7}));
  // The target of a variable step stays an id; its other arguments read the moved event's slots.
  EXPECT_EQ(resolved.commands[1].args, (std::vector<int32_t>{1100002, 12}));
  EXPECT_EQ(run.mapEventId, 9);
}

}  // namespace
}  // namespace interptest
