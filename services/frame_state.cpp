/*
 * Defines the single frame-loop record that the shell and the scripts share.
 */
#include "services/frame_state.h"

FrameState gFrameState;
