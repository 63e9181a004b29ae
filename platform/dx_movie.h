// Movies shown through image handles: DxLoadImage opens a movie file as an image that always holds
// the movie's current frame. Every call on an image that is not a movie gives -1.
#pragma once
#include <string_view>

// Starts (or resumes) the movie of `image`; playType 1 plays it in the background.
int DxPlayMovie(int image, int playType, int flag);
int DxPauseMovie(int image, int flag);
// Moves to `milliseconds` (below 0 counts as 0); the image shows the frame there by the next frame.
int DxSeekMovie(int image, int milliseconds);
// 1.0 is normal speed; the sound follows at a shifted pitch. Clamped to 0.01..100.
int DxSetMovieSpeed(int image, double speed);
// 0..10000 (clamped), linear gain of the movie's sound.
int DxSetMovieVolume(int image, int volume);
int DxMovieTimeMs(int image);
// 1 playing, 0 paused or ended.
int DxMovieState(int image);
// Frames in the movie (as the file states them, else its length over the frame time).
int DxMovieFrameCount(int image);
// Microseconds per frame.
int DxMovieFrameTime(int image);

namespace platform {
// True when the name ends in a movie extension (any case): the one list of movie files, which
// DxLoadImage opens as movies and the game treats as movies.
bool IsMovieFileExtension(std::string_view name);
}  // namespace platform
