// The runners of the parallel common events: which events get a slot and an interpreter, restarts
// from the first command, and dropping a slot's run when its condition stops holding.
#include "interp/common_event_slot.h"

#include "tests/interp/flow_test_support.h"
#include "present/text/window_hand_over.h"

namespace flow_test {
namespace {

class Slots : public FlowTest {
 protected:
  void TearDown() override {
    gCommonEventSlots.clear();
    FlowTest::TearDown();
  }
  // Common events 0..2: called only, parallel while variable 9 is 1 (kind 2, operator =), and
  // parallel always (kind 3), with these scripts.
  void SetParallelEvents(std::vector<EventCommand> whileHolds, std::vector<EventCommand> always) {
    SetCommonEvents({{Cmd({121, Var(8), 1, 0, 0x10C})}, std::move(whileHolds), std::move(always)});
    gCommonEvents[0].trigger = 0x00;
    gCommonEvents[1].trigger = 0x22;
    gCommonEvents[1].conditionVariable = Var(9);
    gCommonEvents[1].conditionValue = 1;
    gCommonEvents[2].trigger = 0x03;
  }
  static void RunSlots(int frames) {
    for (int f = 0; f < frames; ++f) {
      gCommandsThisFrame = 0;
      for (size_t i = 0; i < gCommonEventSlots.size(); ++i) gCommonEventSlots[i].RunFrame();
    }
  }
  static void RefreshSlots() {
    for (CommonEventSlot& slot : gCommonEventSlots) slot.Refresh();
  }
};

TEST_F(Slots, ParallelEventsGetSlotsAndKindThreeRestartsEveryFrame) {
  SetParallelEvents({AddVar(1, 1)}, {AddVar(2, 1)});
  BuildCommonEventSlots();
  ASSERT_EQ(gCommonEventSlots.size(), 2u);
  EXPECT_EQ(gCommonEventSlots[0].id, 1);
  EXPECT_EQ(gCommonEventSlots[1].id, 2);
  EXPECT_EQ(gCommonEventSlots[0].GetTriggerKind(), 2);
  EXPECT_EQ(gCommonEventSlots[1].GetTriggerKind(), 3);
  EXPECT_EQ(gCommonEventSlots[1].GetCommands(), &gCommonEvents[2].commands);
  EXPECT_TRUE(gCommonEventSlots[0].interpreter.empty()) << "its condition does not hold";
  ASSERT_EQ(gCommonEventSlots[1].interpreter.size(), 1u);
  EXPECT_EQ(gCommonEventSlots[1].interpreter[0].isParallel, 1);
  EXPECT_EQ(gCommonEventSlots[1].interpreter[0].isMain, 0);
  gCommonEventSlots[0].DrawTextInput();  // nothing to draw without an interpreter

  RunSlots(3);
  EXPECT_EQ(V(2), 3) << "once per frame, each time from the first command";
  EXPECT_EQ(V(1), 0);
  EXPECT_FALSE(gCommonEventSlots[1].interpreter[0].IsRunning()) << "the run ended within the frame";

  // A slot for an id beyond the list runs nothing.
  CommonEventSlot stray(7);
  EXPECT_EQ(stray.GetTriggerKind(), 0);
  EXPECT_EQ(stray.GetCommands(), nullptr);
  EXPECT_TRUE(stray.interpreter.empty());
  stray.RunFrame();
}

TEST_F(Slots, KindTwoIsCutOffWhenItsConditionFailsAndComesBack) {
  SetParallelEvents({AddVar(1, 1), Cmd({180, 5}), AddVar(2, 1)}, {});
  BuildCommonEventSlots();
  CommonEventSlot& slot = gCommonEventSlots[0];
  gVariables.SetNumber(Var(9), 1);
  EXPECT_TRUE(slot.IsConditionMet());
  RefreshSlots();
  ASSERT_EQ(slot.interpreter.size(), 1u);
  RunSlots(2);
  EXPECT_EQ(V(1), 1);
  ASSERT_TRUE(slot.interpreter[0].IsRunning()) << "waiting";

  gVariables.SetNumber(Var(9), 0);
  RefreshSlots();
  EXPECT_TRUE(slot.interpreter.empty()) << "dropped in the middle of its run";
  RunSlots(10);
  EXPECT_EQ(V(2), 0);

  gVariables.SetNumber(Var(9), 1);
  RefreshSlots();
  RunSlots(1);
  EXPECT_EQ(V(1), 2) << "started again from the first command";
  // A refresh while the condition holds keeps the running interpreter.
  RefreshSlots();
  RunSlots(8);
  EXPECT_EQ(V(2), 1);
}

TEST_F(Slots, TheConditionReadsTheEventsOwnSelfSlot) {
  SetParallelEvents({AddVar(1, 1)}, {});
  gCommonEvents[1].conditionVariable = 1600003;
  gCommonEvents[1].conditionValue = 4;
  gCommonEvents[1].trigger = 0x12;  // >=
  BuildCommonEventSlots();
  EXPECT_FALSE(gCommonEventSlots[0].IsConditionMet());
  gVariables.SetNumber(15000000 + 1 * 100 + 3, 5);
  EXPECT_TRUE(gCommonEventSlots[0].IsConditionMet());
  gCommonEvents[1].trigger = 0x72;  // operator 7 never holds
  EXPECT_FALSE(gCommonEventSlots[0].IsConditionMet());
}

TEST_F(Slots, ASlotDroppedWhileItsMessageWaitsLeavesNoRegistration) {
  SetParallelEvents({Cmd({101}, 0, {"Hello"}), AddVar(1, 1)}, {});
  gVariables.SetNumber(Var(9), 1);
  BuildCommonEventSlots();
  RunSlots(1);
  ASSERT_EQ(gCommonEventSlots[0].interpreter.size(), 1u);
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &gCommonEventSlots[0].interpreter[0]);
  // The slot list grows: the interpreter moves and its registration with it.
  gCommonEventSlots.reserve(gCommonEventSlots.capacity() + 8);
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &gCommonEventSlots[0].interpreter[0]);

  gVariables.SetNumber(Var(9), 0);
  RefreshSlots();
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, nullptr);
  EXPECT_EQ(V(1), 0);
}

// The slots run on the common events' own lists, which the precompiler prepares.
TEST_F(Slots, APreparedEventRunsInItsSlot) {
  SetParallelEvents({}, {Cmd({179, 4}), Cmd({121, Var(4), 3, 0, 1 << 8}, 1), Cmd({498})});
  PrecompileCommonEvents();
  ASSERT_EQ(gCommonEvents[2].commands[1].Code(), 210010);
  BuildCommonEventSlots();
  RunSlots(2);
  EXPECT_EQ(V(4), 2 * 4 * 3);
}

}  // namespace
}  // namespace flow_test
