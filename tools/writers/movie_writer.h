// Movie files for tests and the demo game, encoded with libavcodec's encoders: every frame shows
// its own number as a colour (and a moving bar), the sound is a steady sine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The demo's looping movie, in the game's data folder.
inline constexpr const char* kDemoLoopMovie = "Picture/_loop.mpg";

// The codec and its container: MPEG-1 in an MPEG program stream, H.264 in MP4, MPEG-4 part 2 in
// AVI, VP8 in WebM, Theora in Ogg, WMV (version 8) in ASF.
enum class MovieCodec { Mpeg1, H264, Mpeg4, Vp8, Theora, Wmv };

struct MovieSpec {
  MovieCodec codec = MovieCodec::Mpeg1;
  int width = 160;
  int height = 120;
  int fps = 30;
  int frames = 30;
  // Sound (MP2) goes with MPEG-1 only.
  bool withSound = true;
  int soundRate = 44100;
  double soundFrequency = 440.0;
  int soundPeak = 12000;  // the sine's peak in 16-bit sample units
  int64_t bitRate = 0;  // 0: the encoder's choice for the size
  // VP8 only, for damaged files: the size written into every key frame's header in place of the
  // real one (the container keeps stating width x height). 0: the real size.
  int keyFrameWidth = 0;
  int keyFrameHeight = 0;
};

// True when this machine's libavcodec has the encoder.
bool HasMovieEncoder(MovieCodec codec);
// The file image; empty when it cannot be encoded here.
std::vector<uint8_t> EncodeMovie(const MovieSpec& spec);
// The colour (0xRRGGBB) of the left half of frame `index` of `frames`; the right half holds the bar.
uint32_t MovieFrameColour(int index, int frames);
// The frame of `frames` whose left-half colour is nearest to `rgb` (0xRRGGBB, as drawn after the
// codec's colour conversion), or -1 when none is near.
int NearestMovieFrame(uint32_t rgb, int frames);
