// Pacing of the frame loop: when the next frame starts and whether it draws.
#pragma once
#include <cstdint>

// The clock the pacer reads and waits on; the default one is the platform's, tests give their own.
class PacingClock {
 public:
  virtual ~PacingClock() = default;
  virtual int64_t NowMicros();
  int NowMs() { return static_cast<int>(NowMicros() / 1000); }
  // Waits `ms` milliseconds while pumping window messages.
  virtual void SleepPumping(int ms);
  // Pumps window messages; true when the window was closed.
  virtual bool Pump();
  // Pumps window messages until NowMicros() passes `targetMicros`; true when the window was
  // closed. This one spins on Pump, so that a clock that moves by its own pumps ends it.
  virtual bool PumpUntil(int64_t targetMicros);
};

// The game's clock: it sleeps until just before the target instead of spinning on the messages,
// which cost an idle game a tenth of a core.
class PlatformPacingClock : public PacingClock {
 public:
  bool PumpUntil(int64_t targetMicros) override;
};

// Frames per second of the basic data to the frame divisor: 60 / fps, a setting below 1 or above
// 60 kept so that the divisor is at least 1.
int FrameDivisorFromRate(int framesPerSecond);

struct FramePacer {
  bool drawFlag = false;        // the frame being run will draw
  float skipAccumulator = 0.0f; // frame-skip factors since the last drawn frame
  int lastStampMs = 0;
  int framePeriodMs = 16;
  int basePeriodMs = 16;
  int longPeriodMs = 49;
  int durationsMs[3] = {16, 16, 16};  // oldest first
  int64_t frameStartMicros = 0;
  int lateness = 0;
  int skipCount = 0;

  // The loop starts: periods from the frame divisor, durations reset.
  void Begin(int frameDivisor, PacingClock& clock);
  // Waits for the next frame and decides whether it draws. `measuredFps` picks the path (54 or
  // more: the fixed 60-per-second slot); `extraWaitMs` is paid off and reset; `skipFactor` is the
  // frame-skip factor (1, 0.5, 0.25). False when the window was closed during the wait.
  bool Pace(int measuredFps, int& extraWaitMs, float skipFactor, PacingClock& clock);
  // Replay fast play: the period of the next frames (the base period when `fast` is 0).
  void SetFastPlay(int periodMs) { framePeriodMs = periodMs > 0 ? periodMs : basePeriodMs; }
  // The drawing pass ran.
  void FrameDrawn() { skipAccumulator = 0.0f; }

 private:
  void ShiftDurations(int newest);
  int SumDurations() const { return durationsMs[0] + durationsMs[1] + durationsMs[2]; }
};
