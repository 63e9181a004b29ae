// The frame loop's counters and the frame-skip mode that scripts read: frame rates, play-time
// stamp, the owed wait, recent frame times and the caption request. The shell's frame loop and
// caption (app/window_caption.h) keep them; system variables read and set them.
#pragma once
#include <cstdint>

struct FrameState {
  int measuredFps = 0;       // frames counted in the last two 500-ms windows
  int innerFps = 0;          // drawn frames in the last full second
  int frameSkipMode = 0;     // 0..2
  int captionMode = 0;       // 0 title, 1 information line, -10 put the title back
  int playTimeStampMs = 0;   // start of the current play-time second
  int extraFrameWaitMs = 0;  // extra milliseconds the next frames wait
  // Start times of the last five frames in microseconds, newest first (the newest replaced by the
  // update pass's duration once it is done).
  int64_t frameTimes[5] = {};
};
extern FrameState gFrameState;
