// The window caption, the frame counter and the frame-skip setting.
#pragma once
#include <cstdint>
#include <string>

#include "services/frame_state.h"

// Counts a frame (when `counted`) and keeps the play time; returns the measured frame rate.
int CountFrame(bool counted);
// Once per drawn frame: the caption by gCaptionMode and the replay clock.
void UpdateWindowTitle();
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
