#include "services/frame_state.h"

int gMeasuredFps = 0;
int gInnerFps = 0;
int gFrameSkipMode = 0;
int gCaptionMode = 0;
int gLastCaptionMode = 0;
int gPlayTimeStampMs = 0;
int gMsSincePlayStamp = 0;
int gExtraFrameWaitMs = 0;
int64_t gFrameTimes[5] = {};
int64_t gLastDrawMicros = 0;
