// The window caption, the frame counter and the frame-skip setting.
#pragma once
#include <cstdint>
#include <string>

extern int gMeasuredFps;     // frames counted in the last two 500-ms windows
extern int gInnerFps;        // drawn frames in the last full second
extern int gFrameSkipMode;   // 0..2
extern int gCaptionMode;     // 0 title, 1 information line, -10 put the title back
extern int gLastCaptionMode;
extern int gPlayTimeStampMs;    // start of the current play-time second
extern int gMsSincePlayStamp;   // milliseconds since that stamp
extern int gExtraFrameWaitMs;   // extra milliseconds the next frames wait
// Start times of the last five frames in microseconds, newest first (the newest replaced by the
// update pass's duration once it is done), and the last drawing pass's duration.
extern int64_t gFrameTimes[5];
extern int64_t gLastDrawMicros;

// Counts a frame (when `counted`) and keeps the play time; returns the measured frame rate.
int CountFrame(bool counted);
// Clamps the mode to 0..2 and applies its factor (1.0, 0.5, 0.25); also the "FrameSkip" setting.
void SetFrameSkipMode(int mode);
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
