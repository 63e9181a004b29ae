// The seam between movie playback and the rest of platform/: opening a movie as an image,
// forgetting it with its image, and the step of every playing movie once per presented frame.
#pragma once
#include <cstdint>

namespace platform {

// A new image handle showing the movie's first frame, or -1 when no decoder opens the file.
int OpenMovieImage(const char* path);
// The image was deleted: its movie stops and is freed. Harmless for any other handle.
void CloseMovieOfImage(int image);
void CloseAllMovies();
// Moves every playing movie on by the time of the frame clock since the last step, and puts the
// frame due then into its image.
void StepMovies();

// Tests: the longest one presented frame waits for the movies' decoders (below 0: the game's own
// small bound). A test on an injected clock sets a long one, so that each frame shows exactly the
// frame due.
void SetMovieFrameWaitForTests(int64_t micros);
// Tests: runs on each movie's decode thread before every frame it decodes (a slow decoder).
void SetMovieDecodeHookForTests(void (*hook)());

}  // namespace platform
