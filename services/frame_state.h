// The frame loop's counters and the frame-skip mode that scripts read: frame rates, play-time
// stamp, the owed wait, recent frame times and the caption request. The shell's frame loop and
// caption (app/window_caption.h) keep them; system variables read and set them.
#pragma once
#include <cstdint>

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

