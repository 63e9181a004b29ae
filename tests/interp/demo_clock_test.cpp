// The demo's "Clock" common event in the running game: its slot restarts it after every run, one
// tick per 60-frame wait, also after a reload of the game data with a larger variable store.
#include <gtest/gtest.h>

#include <vector>

#include "interp/common_event_slot.h"
#include "tests/interp/store_block_support.h"
#include "tests/support/demo_session.h"

namespace {

class DemoClock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.Start(folder.path())); }
  static int32_t Ticks() { return gVariables.GetNumber(demo::kClockTicksVariable); }

  testsupport::TempFolder folder{"grux_clock"};
  testsupport::DemoSession session;
};

TEST_F(DemoClock, CountsOneTickPerWait) {
  ASSERT_EQ(gCommonEvents[1].name, "Clock");
  EXPECT_EQ(gCommonEvents[1].commands[2].Code(), 210010) << "the tick is prepared";
  std::vector<int> tickFrames;
  int32_t last = Ticks();
  session.Run([&](int frame) {
    if (Ticks() != last) {
      last = Ticks();
      tickFrames.push_back(frame);
    }
    return tickFrames.size() < 10;
  }, 1000);
  ASSERT_EQ(tickFrames.size(), 10u);
  EXPECT_EQ(Ticks(), 10);
  // The wait takes 60 frames and the run that ends it one more; the next run starts a frame later.
  for (size_t i = 1; i < tickFrames.size(); ++i) EXPECT_EQ(tickFrames[i] - tickFrames[i - 1], 61) << i;
  // The parallel slots: the clock and the message backdrop.
  ASSERT_EQ(gCommonEventSlots.size(), 2u);
  EXPECT_EQ(gCommonEventSlots[0].id, 1);
  EXPECT_EQ(gCommonEventSlots[1].id, demo::kBackdropEventId);
}

// A loaded save whose variable sets are larger moves their storage. The reload that follows
// replaces the common events, prepares them again and builds the slots again, so the clock goes
// on counting into the new storage (the sanitizers would see a stale pointer).
TEST_F(DemoClock, GoesOnAfterAReloadWithALargerStore) {
  int reloadFrame = -1;
  int32_t ticksAtReload = 0;
  session.Run([&](int frame) {
    if (reloadFrame < 0 && frame == 70) {
      VariableStore larger;
      larger.LinkSystemState(&gSystemState);
      larger.Assign(gVariables);
      for (auto& set : larger.variableSets) set.resize(set.size() + 1000, 0);
      larger.variableSets[0][97] = 500;
      EXPECT_TRUE(LoadStoreBlock(larger, gVariables));
      gScreen.reloadPending = true;
      reloadFrame = frame;
      ticksAtReload = Ticks();
    }
    return reloadFrame < 0 || frame < reloadFrame + 130;
  }, 1000);
  EXPECT_EQ(ticksAtReload, 500);
  EXPECT_EQ(Ticks(), 502) << "two more waits after the reload";
  EXPECT_EQ(gCommonEvents[1].commands[2].Code(), 210010) << "the reloaded events are prepared again";
  ASSERT_EQ(gCommonEventSlots.size(), 2u);
  EXPECT_EQ(gCommonEventSlots[0].id, 1);
  EXPECT_EQ(gCommonEventSlots[0].interpreter.size(), 1u);
}

}  // namespace
