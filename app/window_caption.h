// The window caption, the frame counter and the frame-skip setting.
#pragma once
#include <cstdint>
#include <string>

#include "services/frame_state.h"

// What the frame counter and the caption keep for themselves between frames.
struct CaptionState {
  int lastCaptionMode = 0;   // the caption mode of the last drawn frame
  int msSincePlayStamp = 0;  // milliseconds since the play-time stamp
  int64_t lastDrawMicros = 0;  // the last drawing pass's duration (the test-play information line)
};
extern CaptionState gCaptionState;

// Counts a frame (when `counted`) and keeps the play time; returns the measured frame rate.
int CountFrame(bool counted);
// Once per drawn frame: the caption by gFrameState.captionMode and the replay clock.
void UpdateWindowTitle();
// Something the caption shows changed: the next update shows it anew in the mode the player
// chose with F8 (the information line stays the information line).
void RefreshCaption();
// Stage -1: the play caption; 0..4: the start-up gauge with that many filled squares.
void UpdateWindowCaption(int stage);

// The caption texts, for UpdateWindowTitle and the tests; the play caption (not `forStartUp`)
// gives way to the window title a script set.
std::string BuildTitleCaption(bool forStartUp);
std::string BuildStartupCaption(int stage);
// "16.6ms||||||||||■■": the slowest recent update and its bar.
std::string FormatFrameTimeText(int64_t micros);
// "01:02:03" for a frame count at 60 frames per second.
std::string FormatReplayClock(int frames);
// Resets the counters (a new run, or a test).
void ResetFrameCounter();
