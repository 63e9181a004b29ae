#include "app/frame_pacing.h"

#include <algorithm>

#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "platform/dx_sound.h"

int64_t PacingClock::NowMicros() { return DxMicroCount(); }
void PacingClock::SleepPumping(int ms) { DxSleepPumping(ms); }
bool PacingClock::Pump() { return DxPumpMessages() != 0; }
bool PacingClock::PumpUntil(int64_t targetMicros) {
  while (NowMicros() <= targetMicros)
    if (Pump()) return true;
  return false;
}
bool PlatformPacingClock::PumpUntil(int64_t targetMicros) { return DxWaitUntilMicro(targetMicros + 1) != 0; }

int FrameDivisorFromRate(int framesPerSecond) {
  // Above 60 frames per second the division would give 0, by which every timer divides.
  if (framesPerSecond < 1) framesPerSecond = 1;
  if (framesPerSecond > 60) framesPerSecond = 60;
  return std::max(1, 60 / framesPerSecond);
}

void FramePacer::ShiftDurations(int newest) {
  durationsMs[0] = durationsMs[1];
  durationsMs[1] = durationsMs[2];
  durationsMs[2] = newest;
}

void FramePacer::Begin(int frameDivisor, PacingClock& clock) {
  if (frameDivisor < 1) frameDivisor = 1;
  lastStampMs = clock.NowMs();
  basePeriodMs = static_cast<int>(frameDivisor * 16.6 + 0.5);
  longPeriodMs = static_cast<int>(frameDivisor * 16.6 * 3 + 0.5);
  framePeriodMs = basePeriodMs;
  for (int& d : durationsMs) d = basePeriodMs;
  skipAccumulator = 0.0f;
  skipCount = 0;
  lateness = 0;
}

bool FramePacer::Pace(int measuredFps, int& extraWaitMs, float skipFactor, PacingClock& clock) {
  // Fast replay play shortens the period below the fixed slot, so it takes the slow path.
  bool slowPath = measuredFps < 54 || framePeriodMs < basePeriodMs;
  if (slowPath) {
    int now = clock.NowMs();
    int late = now - framePeriodMs - lastStampMs;
    if (drawFlag) {
      lateness += std::max(0, late);
    } else {
      lateness = late;
    }
    ShiftDurations(now - lastStampMs);
    if (lateness <= 0) {
      if (drawFlag) {
        // Waits even out over a window of three periods (of the short period in fast play).
        int window = framePeriodMs < basePeriodMs ? 3 * framePeriodMs : longPeriodMs;
        int wait = std::max(0, std::min(window, window - SumDurations()));
        clock.SleepPumping(wait);
        durationsMs[2] += wait;
        extraWaitMs -= wait;
      }
      drawFlag = true;
      skipCount = 0;
      if (extraWaitMs >= 1) {
        clock.SleepPumping(extraWaitMs);
        extraWaitMs = 0;
      }
    } else {
      // A late frame skips its drawing, but never two frames in a row.
      ++skipCount;
      drawFlag = false;
      if (skipCount > 1) {
        drawFlag = true;
        skipCount = 0;
        lateness = 0;
      }
      if (extraWaitMs >= 1) {
        if (extraWaitMs >= lateness) {
          extraWaitMs -= lateness;
          lateness = 0;
          if (extraWaitMs >= 1) clock.SleepPumping(extraWaitMs);
        } else {
          lateness -= extraWaitMs;
        }
        extraWaitMs = 0;
      }
    }
    skipAccumulator += skipFactor;
  } else {
    int now = clock.NowMs();
    ShiftDurations(now - lastStampMs);
    lateness = 0;
    clock.SleepPumping(std::max(0, extraWaitMs + 16 - durationsMs[2]));
    if (clock.PumpUntil(frameStartMicros + 16650)) return false;
    extraWaitMs = 0;
    // The test sees this turn's factor, so modes 0, 1 and 2 draw every first, second and fourth
    // frame at full speed.
    skipAccumulator += skipFactor;
    drawFlag = skipAccumulator >= 1.0f;
  }
  lastStampMs = clock.NowMs();
  frameStartMicros = clock.NowMicros();
  return true;
}
