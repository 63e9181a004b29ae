// Movie files for tests and the demo game, encoded with libavcodec's encoders: every frame shows
// its own number as a colour (and a moving bar), the sound is a steady sine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The demo's looping movie, in the game's data folder.
inline constexpr const char* kDemoLoopMovie = "Picture/_loop.mpg";

enum class MovieCodec { Mpeg1, H264, Mpeg4 };

struct MovieSpec {
  MovieCodec codec = MovieCodec::Mpeg1;
  int width = 160;
  int height = 120;
  int fps = 30;
  int frames = 30;
  // MPEG-1 goes with MP2 sound in an MPEG program stream; the others go into Matroska with no sound.
  bool withSound = true;
  int soundRate = 44100;
  double soundFrequency = 440.0;
  int64_t bitRate = 0;  // 0: the encoder's choice for the size
};

// True when this machine's libavcodec has the encoder.
bool HasMovieEncoder(MovieCodec codec);
// The file image; empty when it cannot be encoded here.
std::vector<uint8_t> EncodeMovie(const MovieSpec& spec);
// The colour (0xRRGGBB) of the left half of frame `index` of `frames`; the right half holds the bar.
uint32_t MovieFrameColour(int index, int frames);
