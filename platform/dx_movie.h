// Movies shown through image handles. Until movie playback lands no image is a movie: every call
// gives -1, which the callers read as "not a movie".
#pragma once

// Starts (or resumes) the movie of `image`; playType 1 plays it in the background.
int DxPlayMovie(int image, int playType, int flag);
int DxPauseMovie(int image, int flag);
int DxSeekMovie(int image, int milliseconds);
int DxSetMovieSpeed(int image, double speed);
// 0..10000.
int DxSetMovieVolume(int image, int volume);
int DxMovieTimeMs(int image);
// 1 playing, 0 stopped or ended.
int DxMovieState(int image);
// Frames of the movie and the time of one frame in microseconds; -1 when `image` is no movie.
int DxMovieFrameCount(int image);
int DxMovieFrameTime(int image);
