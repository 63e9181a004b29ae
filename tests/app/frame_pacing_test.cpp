/*
 * Checks the frame pacer against a fake clock. Each test calls Begin with a divisor, then calls
 * Pace once per frame and reads frameStartMicros and drawFlag after each call. RunFrames records
 * those two values, reports each drawn frame through FrameDrawn, and then advances the clock by
 * the frame's simulated work. The cases cover the divisor taken from a rate, slow-path periods,
 * late frames that skip drawing, the 60-per-second path, skip factors, extra waits, fast replay
 * play and a closed window.
 */
#include "app/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Time moves only when the pacer sleeps or pumps, or when a test spends frame work.
class FakeClock : public PacingClock {
 public:
  int64_t NowMicros() override { return now; }
  void SleepPumping(int ms) override { now += int64_t{ms} * 1000; }
  // Each pump costs 100 microseconds, so a pacer that spins on Pump still sees time move; closed
  // is what Pump reports back to it.
  bool Pump() override {
    now += 100;
    return closed;
  }
  int64_t now = 1000000;
  bool closed = false;
};

struct FrameRun {
  std::vector<int64_t> starts;  // frame starts in microseconds
  std::vector<bool> draws;
};

// Runs `frames` frames; `workMs(i)` is the time frame i spends after pacing.
template <typename Work>
FrameRun RunFrames(FramePacer& pacer, FakeClock& clock, int fps, int frames, Work workMs, float factor = 1.0f) {
  FrameRun run;
  int extra = 0;
  for (int i = 0; i < frames; ++i) {
    // extra stays 0 across these frames; Pace is expected to return true throughout because closed
    // is never set here.
    EXPECT_TRUE(pacer.Pace(fps, extra, factor, clock));
    run.starts.push_back(pacer.frameStartMicros);
    run.draws.push_back(pacer.drawFlag);
    if (pacer.drawFlag) pacer.FrameDrawn();
    clock.now += int64_t{workMs(i)} * 1000;
  }
  return run;
}

TEST(FramePacing, DivisorFromRateIsNeverZero) {
  // Rates of 0 and below give divisor 60, and rates above 60 give 1; for example, 20 gives 60 / 20
  // = 3.
  struct { int rate, divisor; } cases[] = {{60, 1}, {30, 2}, {20, 3}, {15, 4}, {0, 60}, {-5, 60}, {61, 1}, {120, 1}, {127, 1}};
  for (auto& c : cases) EXPECT_EQ(FrameDivisorFromRate(c.rate), c.divisor) << c.rate;
}

TEST(FramePacing, SlowPathPeriodsFollowTheDivisor) {
  // The expected average is longPeriod / 3: for divisor 1 that is 50 ms over three frames, about
  // 16.67 ms, although basePeriodMs alone is 17.
  struct { int divisor, base, longPeriod; double period; } cases[] = {
      {1, 17, 50, 50.0 / 3}, {2, 33, 100, 100.0 / 3}, {3, 50, 149, 149.0 / 3}, {4, 66, 199, 199.0 / 3}};
  for (auto& c : cases) {
    FakeClock clock;
    FramePacer pacer;
    pacer.Begin(c.divisor, clock);
    EXPECT_EQ(pacer.basePeriodMs, c.base);
    EXPECT_EQ(pacer.longPeriodMs, c.longPeriod);
    FrameRun run = RunFrames(pacer, clock, 0, 61, [](int) { return 2; });
    // Averages the 30 gaps from frame 30 to frame 60, skipping the early frames, and converts
    // microseconds to milliseconds.
    double average = (run.starts[60] - run.starts[30]) / 30.0 / 1000.0;
    EXPECT_NEAR(average, c.period, 0.5) << "divisor " << c.divisor;
    for (size_t i = 1; i < run.draws.size(); ++i) EXPECT_TRUE(run.draws[i]) << i;
  }
}

TEST(FramePacing, LateFrameSkipsDrawingButNeverTwoInARow) {
  FakeClock clock;
  FramePacer pacer;
  pacer.Begin(2, clock);
  // Frames 10..13 each take 80 ms, far beyond the 33 ms period.
  FrameRun run = RunFrames(pacer, clock, 0, 30, [](int i) { return i >= 10 && i <= 13 ? 80 : 2; });
  int skipped = 0;
  for (size_t i = 1; i < run.draws.size(); ++i) {
    if (!run.draws[i]) {
      ++skipped;
      EXPECT_TRUE(run.draws[i - 1]) << "two skipped frames in a row at " << i;
    }
  }
  EXPECT_GE(skipped, 2);
  // Frame 10 spends 80 ms of work, so frame 11 starts late and does not draw.
  EXPECT_FALSE(run.draws[11]);  // the first late frame skips
  EXPECT_TRUE(run.draws[29]);   // back on time: every frame draws
}

TEST(FramePacing, FastPathKeepsTheSixtyPerSecondSlot) {
  FakeClock clock;
  FramePacer pacer;
  pacer.Begin(1, clock);
  FrameRun run = RunFrames(pacer, clock, 60, 40, [](int) { return 3; });
  for (size_t i = 2; i < run.starts.size(); ++i) {
    int64_t gap = run.starts[i] - run.starts[i - 1];
    // Each gap stays within one 60-per-second slot, between 16.65 and 17.2 ms, despite 3 ms of
    // work per frame.
    EXPECT_GT(gap, 16650);
    EXPECT_LT(gap, 17200);
  }
}

TEST(FramePacing, FrameSkipModesThinDrawingAtFullSpeed) {
  struct { float factor; int every; } cases[] = {{1.0f, 1}, {0.5f, 2}, {0.25f, 4}};
  for (auto& c : cases) {
    FakeClock clock;
    FramePacer pacer;
    pacer.Begin(1, clock);
    // Starting the accumulator at 0 fixes the phase, so 16 frames draw exactly 8 at factor 0.5 and
    // exactly 4 at factor 0.25.
    pacer.skipAccumulator = 0;
    FrameRun run = RunFrames(pacer, clock, 60, 16, [](int) { return 1; }, c.factor);
    int drawn = 0;
    for (bool d : run.draws) drawn += d ? 1 : 0;
    EXPECT_EQ(drawn, 16 / c.every) << c.factor;
  }
}

TEST(FramePacing, ExtraWaitDelaysTheNextFrame) {
  FakeClock clock;
  FramePacer pacer;
  pacer.Begin(1, clock);
  int extra = 0;
  for (int i = 0; i < 5; ++i) pacer.Pace(60, extra, 1.0f, clock);
  int64_t before = pacer.frameStartMicros;
  extra = 50;
  pacer.Pace(60, extra, 1.0f, clock);
  // Pace uses up the extra wait and sets it back to 0; the 50 ms adds to the usual slot of about
  // 16.67 ms, giving about 66.7 ms.
  EXPECT_EQ(extra, 0);
  EXPECT_GE(pacer.frameStartMicros - before, 66000);
  EXPECT_LT(pacer.frameStartMicros - before, 68000);
}

TEST(FramePacing, FastReplayPlayTakesTheShortPeriod) {
  FakeClock clock;
  FramePacer pacer;
  pacer.Begin(1, clock);
  pacer.SetFastPlay(5);
  FrameRun run = RunFrames(pacer, clock, 60, 40, [](int) { return 0; });
  // Averages the 30 gaps from frame 9 to frame 39, in milliseconds.
  double average = (run.starts[39] - run.starts[9]) / 30.0 / 1000.0;
  EXPECT_LT(average, 8.0);  // far faster than the 16.65 ms slot
  pacer.SetFastPlay(0);
  EXPECT_EQ(pacer.framePeriodMs, pacer.basePeriodMs);
}

TEST(FramePacing, ClosedWindowEndsTheSpin) {
  FakeClock clock;
  FramePacer pacer;
  pacer.Begin(1, clock);
  clock.closed = true;
  int extra = 0;
  // With the frame start set to now, the next slot lies in the future, so Pace must wait; the
  // closed pump then makes it return false.
  pacer.frameStartMicros = clock.now;
  EXPECT_FALSE(pacer.Pace(60, extra, 1.0f, clock));
}

}  // namespace
