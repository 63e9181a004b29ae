// Calls of common events and map pages: arguments, results, relative ids, missing targets, the
// depth warnings and the hard nesting limit, calls by name with ".common" imports, reservations.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/title_processing.h"
#include "interp/common_event_slot.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "tests/interp/flow_test_support.h"
#include "tools/writers/common_event_writer.h"

namespace flow_test {
namespace {

using Calls = FlowTest;

// Bit 24 of the argument layout word: the call also names a result target, given as the argument
// after the call's own arguments.
constexpr int32_t kResultFlag = 0x1000000;
// 121 copying common self slot `slot` of the running event into variable i.
EventCommand CopySelf(int i, int slot) { return Cmd({121, Var(i), 1600000 + slot, 0, 0x08}); }
// 121 setting this event's self slot.
EventCommand SetSelf(int slot, int32_t n) { return Cmd({121, 1600000 + slot, n, 0, 0x0C}); }

TEST_F(Calls, ArgumentsAreInTheSlotsBeforeTheFirstCommand) {
  // Common event 1 copies its self slots 0 and 1 into variables 1 and 2.
  SetCommonEvents({{}, {CopySelf(1, 0), CopySelf(2, 1)}});
  gVariables.SetString(3000005, "from a variable");
  // Two numbers, two texts: the first literal (bit 12), the second read from string variable 5.
  std::vector<EventCommand> caller =
      Script({Cmd({210, 500001, 2 | (2 << 4) | (1 << 12), 7, 8, 0, 3000005}, 0, {"", "literal"})});
  // Numbers go to self slots 0 and 1 and texts to slots 5 and 6; for common event 1 these are ids
  // 15000105 and 15000106, the id being 15000000 + 100 * event + slot.
  Run(caller);
  EXPECT_EQ(V(1), 7);
  EXPECT_EQ(V(2), 8);
  EXPECT_EQ(gVariables.GetString(15000105), "literal");
  EXPECT_EQ(gVariables.GetString(15000106), "from a variable");
  // The child ended within the frame and was removed from children.
  EXPECT_TRUE(interpreter.children.empty());
}

TEST_F(Calls, ResultsArriveInTheCallersSlotOnceTheChildEnded) {
  struct Case {
    const char* name;
    int32_t resultSlot;
    std::vector<EventCommand> callee;
    int32_t target;
    int32_t readBack;        // the id that should hold the result
    std::string expected;    // as text; "" for none
    int overlays;
  } cases[] = {
      {"number into this common event's slot 2", 3, {SetSelf(3, 42)}, 1600002, 15000402, "42", 0},
      {"number into a variable", 3, {SetSelf(3, -9)}, Var(7), Var(7), "-9", 0},
      {"text slot copied as text", 5, {}, 1600006, 15000406, "hi", 0},
      {"a result slot beyond 99 gives none", 100, {SetSelf(3, 42)}, Var(7), Var(7), "0", 0},
      {"a map self variable without a map event is refused", 3, {SetSelf(3, 42)}, 1100001, 1000001, "0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCommonEvents({{}, {}, c.callee, {}, {}});
    // The callee is common event 2, whose resultSlot names the self slot handed back to the
    // caller.
    gCommonEvents[2].resultSlot = c.resultSlot;
    TakeLog();
      // Common event 4 calls 2 with one literal text argument "hi" (its variable place unused)
    // and the result.
    std::vector<EventCommand> caller =
        Script({Cmd({210, 500002, (1 << 4) | (1 << 12) | kResultFlag, 0, c.target}, 0, {"", "hi"})});
    // The caller runs as common event 4, so target 1600002 (this event's slot 2) is read back as
    // 15000402.
    interpreter.Start(&caller, -1, 4);
    RunFrames(1);
    // Text slots are ids from 15000000 up whose last two digits are 5 to 9; those are compared as
    // strings and others as numbers turned to text, so "0" means nothing was written.
    bool text = c.readBack % 100 >= 5 && c.readBack % 100 <= 9 && c.readBack >= 15000000;
    EXPECT_EQ(text ? gVariables.GetString(c.readBack) : std::to_string(gVariables.GetNumber(c.readBack)), c.expected);
    EXPECT_EQ(TakeOverlayCount(), c.overlays);
    // The pending target is cleared whether the result was delivered or refused.
    EXPECT_EQ(interpreter.pendingResultTarget, 0);
  }
}

TEST_F(Calls, RelativeIdsCountFromTheRunningEvent) {
  // Common event 0 counts and calls itself until the count is 3.
  for (int32_t relative : {600100, 600099, 699999}) {
    SCOPED_TRACE(relative);
    // Event 0 adds 1 to Var(1) and, while the branch holds, calls the id under test; common event
    // 1 adds 1 to Var(2).
    std::vector<EventCommand> self{AddVar(1, 1), Cmd({111, 1, Var(1), 3, 4 | 0x10}), Cmd({401, 1}),
                                   Cmd({210, relative}, 1), Cmd({499})};
    SetCommonEvents({self, {AddVar(2, 1)}});
    interpreter.Start(&gCommonEvents[0].commands, -1, 0);
    RunFrames(1);
    // 600100 and 600099 (clamped to 0) call event 0 itself; far beyond the list clamps to the last.
    EXPECT_EQ(V(1), relative == 600100 || relative == 600099 ? 3 : 1);
    // With 699999 the call goes to event 1, so event 0 runs only once.
    EXPECT_EQ(V(2), relative == 600100 || relative == 600099 ? 0 : 1);
  }
}

TEST_F(Calls, AMissingCommonEventIsReportedInTestPlayOnly) {
  for (bool testPlay : {false, true}) {
    SCOPED_TRACE(testPlay);
    SetCommonEvents({{AddVar(1, 1)}, {AddVar(1, 1)}, {AddVar(1, 1)}});
    gStartup.testPlay = testPlay;
    TakeLog();
    // Both the numbered call to event 3, beyond the three events, and the name "nobody" call
    // nothing; together they give one report in test play and none otherwise, and the script goes
    // on to count Var(2).
    std::vector<EventCommand> caller = Script({Cmd({210, 500003}), Cmd({300}, 0, {"nobody"}), AddVar(2, 1)});
    Run(caller);
    EXPECT_EQ(TakeOverlayCount(), testPlay ? 1 : 0);
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(V(2), 1);
  }
}

TEST_F(Calls, PastDepth500NumbersAreRefusedAndNamesWarnedAndCalled) {
  SetCommonEvents({{AddVar(1, 1)}});
  struct Case {
    EventCommand call;
    int v1;
  } cases[] = {{Cmd({210, 500000}), 0}, {Cmd({300}, 0, {"ce0"}), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.Code());
    gVariables.SetNumber(Var(1), 0);
    TakeLog();
    std::vector<EventCommand> caller = Script({c.call});
    interpreter.Start(&caller, -1, -1);
    // Depth 501 puts any further call past 500: the numbered call is refused with a report, while
    // the call by name reports and still runs the event.
    interpreter.callDepth = 501;
    RunFrames(1);
    EXPECT_EQ(TakeOverlayCount(), 1);
    EXPECT_EQ(V(1), c.v1);
    // At depth 500 neither says anything.
    gVariables.SetNumber(Var(1), 0);
    interpreter.Start(&caller, -1, -1);
    interpreter.callDepth = 500;
    RunFrames(1);
    EXPECT_EQ(TakeOverlayCount(), 0);
    EXPECT_EQ(V(1), 1);
  }
}

// A chain of `length` interpreters, the deepest running `list`; every other one waits for its
// child, as map pages calling map pages do (their depth stays 0, so only the nesting counts).
EventInterpreter& BuildChain(EventInterpreter& top, int length, const std::vector<EventCommand>& waiting,
                             const std::vector<EventCommand>& list) {
  // Every link but the last runs `waiting`, whose 180 wait keeps it alive with its child; only the
  // last runs `list`.
  EventInterpreter* at = &top;
  at->Start(&waiting, -1, -1);
  for (int i = 1; i < length; ++i) {
    at = &at->AddChild();
    at->Start(i + 1 == length ? &list : &waiting, -1, -1);
  }
  return *at;
}

TEST_F(Calls, TheHardNestingLimitIsReportedAndTheDeepestChainRuns) {
  SetCommonEvents({{AddVar(1, 1)}});
  std::vector<EventCommand> waiting = Script({Cmd({180, 100})});
  std::vector<EventCommand> call = Script({Cmd({300}, 0, {"ce0"}), AddVar(2, 1)});
  // One short of the limit the call from the deepest link still fits; at the limit it is refused.
  for (int length : {kMaxCallNesting - 1, kMaxCallNesting}) {
    SCOPED_TRACE(length);
    gVariables.SetNumber(Var(1), 0);
    gVariables.SetNumber(Var(2), 0);
    TakeLog();
    BuildChain(interpreter, length, waiting, call);
    // One frame runs down the whole chain on the stack: the call either makes the chain
    // kMaxCallNesting long and runs, or is refused.
    gCommandsThisFrame = 0;
    interpreter.RunFrame();
    bool made = length < kMaxCallNesting;
    EXPECT_EQ(V(1), made ? 1 : 0);
    // Var(2) counts in both cases: a refused call does not stop the script that made it.
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(TakeOverlayCount(), made ? 0 : 1);
    interpreter = EventInterpreter();
  }
}

TEST_F(Calls, MapPagesRunAsChildrenOfDepthZero) {
  struct Case {
    const char* name;
    int32_t event, page;
    std::vector<EventCommand> current;
    int v1, v2, overlays;
  } cases[] = {
      {"page 1", 5, 1, Script({AddVar(1, 1)}), 0, 1, 0},
      {"a negative page is the current one", 5, -1, Script({AddVar(1, 1)}), 1, 0, 0},
      {"an empty current page runs one end command", 5, -3, {}, 0, 0, 0},
      {"page 2 does not exist", 5, 2, Script({AddVar(1, 1)}), 0, 0, 1},
      {"event 6 does not exist", 6, 0, Script({AddVar(1, 1)}), 0, 0, 1},
      {"-1 without a map event of the caller", -1, 0, Script({AddVar(1, 1)}), 0, 0, 1},
  };
  gStartup.testPlay = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Event 5 gets `current` as its current page and a page 1 that adds to Var(2) and then waits,
    // which keeps that child alive after the frame.
    PlaceMapEvent(c.current, Script({AddVar(2, 1), Cmd({180, 5})}));
    gVariables.SetNumber(Var(1), 0);
    gVariables.SetNumber(Var(2), 0);
    TakeLog();
    std::vector<EventCommand> caller = Script({Cmd({210, c.event, c.page}), AddVar(3, 1)});
    interpreter.callDepth = 0;
    Run(caller);
    EXPECT_EQ(V(1), c.v1);
    EXPECT_EQ(V(2), c.v2);
    EXPECT_EQ(TakeOverlayCount(), c.overlays);
    // Only when page 1 ran is the child still waiting, so only then can its fields be checked.
    if (c.v2 == 1) {
      ASSERT_EQ(interpreter.children.size(), 1u);
      EXPECT_EQ(interpreter.children[0].callDepth, 0);
      EXPECT_EQ(interpreter.children[0].mapEventId, 5);
      EXPECT_EQ(interpreter.children[0].commonEventId, -1);
      EXPECT_EQ(interpreter.DescribeCallers(), "");
      // The caller has no callers to describe; the child gives its own event and line, then its
      // caller's line.
      EXPECT_EQ(interpreter.children[0].DescribeCallers(), "Ev5  line2 <-  line0");
    }
    interpreter = EventInterpreter();
  }
}

TEST_F(Calls, ReservationsTakeCommonEventsAndStartMapEvents) {
  PlaceMapEvent(Script({AddVar(1, 1)}), Script({}));
  SetCommonEvents({{}, {}, {}});
  struct Case {
    EventCommand command;
    int32_t commonEventId;
    int reserved;
    bool starting;
  } cases[] = {
      {Cmd({211, 500002}), -1, 2, false},
      {Cmd({211, 600101}), 0, 1, false},
      {Cmd({211, 699999}), 0, 2, false},  // clamped to the last
      {Cmd({211, 5, 1}), -1, -1, true},
      {Cmd({211, 5, 2}), -1, -1, false},  // the page number only gates
      {Cmd({211, 6, 0}), -1, -1, false},
  };
  // 211 with a common event id stores it in gScreen.reservedCommonEvent: 500002 is event 2, 600101
  // is one after the running event 0, and 699999 clamps to the last, 2; with map event 5 page 1
  // marks it starting, page 2 and event 6 do not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.Arg(1));
    gScreen.reservedCommonEvent = -1;
    gGameMap.events[0].starting = 0;
    std::vector<EventCommand> list = Script({c.command});
    Run(list, 1, c.commonEventId);
    EXPECT_EQ(gScreen.reservedCommonEvent, c.reserved);
    EXPECT_EQ(gGameMap.events[0].starting != 0, c.starting);
  }
}

// Fixture for calls by name that load ".common" files written into gStartup.exeFolder.
class Imports : public FlowTest {
 protected:
  // A ".common" file beside the executable with `count` events named "imported0", ...; each adds
  // its index + 1 to variable 1.
  void WriteImport(const std::string& name, int count) {
    std::vector<CommonEvent> events(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      events[static_cast<size_t>(i)].name = "imported" + std::to_string(i);
      events[static_cast<size_t>(i)].commands = Script({AddVar(1, i + 1)});
    }
    std::vector<uint8_t> bytes = WriteCommonImportFile(events);
    std::ofstream(gStartup.exeFolder + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
  }
  // Marks the run as the main one after Start; the refused cases show a run not marked main does
  // not import.
  void RunMain(const std::vector<EventCommand>& list) {
    interpreter.Start(&list, -1, -1);
    interpreter.isMain = 1;
    RunFrames(1);
  }
};

TEST_F(Imports, AFileIsReadOnceAndItsFirstEventCalled) {
  SetCommonEvents({{}, {}});
  // Two events already exist, so the import adds imported0 and imported1 as ids 2 and 3.
  WriteImport("extra.common", 2);
  std::vector<EventCommand> list = Script({Cmd({300}, 0, {"extra.common"}), Cmd({300}, 0, {"extra.common"}),
                                           Cmd({300}, 0, {"imported1"})});
  RunMain(list);
  EXPECT_EQ(gCommonEvents.size(), 4u);
  // The file is read once but each call by its name runs its first event, adding 1 twice, and
  // "imported1" adds 2.
  EXPECT_EQ(V(1), 1 + 1 + 2);
  EXPECT_EQ(gImportedCommonFiles.at("extra.common"), 2);
  EXPECT_EQ(gCommonEventIdsByName.at("imported1"), 3);
  // The imported events have their self slots.
  gVariables.SetNumber(15000301, 6);
  EXPECT_EQ(gVariables.GetNumber(15000301), 6);
}

TEST_F(Imports, RefusedImportsCallNothing) {
  WriteImport("extra.common", 2);
  struct Case {
    const char* name;
    size_t events;
    uint8_t isMain;
    std::string file;
    size_t eventsAfter;
    int overlays;
  } cases[] = {
      {"from a parallel run", 2, 0, "extra.common", 2, 1},
      {"beyond 10000 events", 9999, 1, "extra.common", 9999, 1},
      {"at 10000 events", 10000, 1, "extra.common", 10000, 1},
      {"outside the game folder", 2, 1, "../extra.common", 2, 0},
      {"a missing file", 2, 1, "none.common", 2, 0},
  };
  // With 9999 or 10000 events and two more to add the import is refused with a report, as is one
  // from a run not marked main; a path out of the folder or a missing file is refused without one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCommonEvents = CommonEventList();
    gCommonEvents.Resize(c.events);
    gImportedCommonFiles.clear();
    gVariables.SetNumber(Var(1), 0);
    TakeLog();
    std::vector<EventCommand> list = Script({Cmd({300}, 0, {c.file})});
    interpreter.Start(&list, -1, -1);
    interpreter.isMain = c.isMain;
    RunFrames(1);
    EXPECT_EQ(gCommonEvents.size(), c.eventsAfter);
    EXPECT_TRUE(gImportedCommonFiles.empty());
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(TakeOverlayCount(), c.overlays);
  }
}

TEST_F(Imports, NamesBeyondAListReadAgainCallNothing) {
  SetCommonEvents({{AddVar(1, 1)}});
  // Name and file entries point past the single event the list holds: both calls are passed over
  // and the script continues to Var(2).
  gCommonEventIdsByName["ghost"] = 7;
  gImportedCommonFiles["gone.common"] = 9;
  std::vector<EventCommand> list = Script({Cmd({300}, 0, {"ghost"}), Cmd({300}, 0, {"gone.common"}), AddVar(2, 1)});
  RunMain(list);
  EXPECT_EQ(V(1), 0);
  EXPECT_EQ(V(2), 1);
}

}  // namespace
}  // namespace flow_test
