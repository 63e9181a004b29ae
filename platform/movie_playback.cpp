// Least bodies until movie playback lands: no image is a movie.
#include "platform/dx_movie.h"

int DxPlayMovie(int, int, int) { return -1; }
int DxPauseMovie(int, int) { return -1; }
int DxSeekMovie(int, int) { return -1; }
int DxSetMovieSpeed(int, double) { return -1; }
int DxSetMovieVolume(int, int) { return -1; }
int DxMovieTimeMs(int) { return -1; }
int DxMovieState(int) { return -1; }
int DxMovieFrameCount(int) { return -1; }
int DxMovieFrameTime(int) { return -1; }
