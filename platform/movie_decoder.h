// One movie file opened through FFmpeg's libraries: video frames converted to the image pixel
// format, the sound track resampled to interleaved stereo float. Internal to platform/; one
// thread at a time uses a decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct MovieInfo {
  int width = 0;
  int height = 0;
  int64_t frameTimeUs = 0;  // microseconds per frame, at least 1
  int64_t frameCount = 0;
  int64_t durationUs = 0;
  bool hasAudio = false;
};

// Receives resampled sound: `frames` frames of interleaved stereo float.
using MovieAudioSink = void (*)(const float* stereo, int frames, void* user);

class MovieDecoder {
 public:
  // nullptr when no demuxer or video decoder takes the file, or its frames are out of bounds.
  // `soundOnly`: a second reader of the same file for the sound track alone (its own position,
  // so sound is decoded ahead of the frames); nullptr when the file has no sound.
  static std::unique_ptr<MovieDecoder> OpenPath(const char* path, bool soundOnly = false);
  // The same over bytes in memory, which must outlive the decoder.
  static std::unique_ptr<MovieDecoder> OpenMemory(const uint8_t* data, size_t size, bool soundOnly = false);
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  const MovieInfo& Info() const;
  // Sound goes to `sink` at `rate` Hz from now on; rate 0 or no sink drops it.
  void SetAudioOutput(int rate, MovieAudioSink sink, void* user);
  // Decodes up to the next video frame into `pixels` (width x height opaque a8r8g8b8, stride
  // width) and its time from the start in microseconds. False at the end or on damage.
  bool NextFrame(uint32_t* pixels, int64_t* ptsUs);
  // NextFrame in two halves, so that a frame that is already late is decoded (later frames need
  // it) but never converted: DecodeFrame decodes the next frame and gives its time (false at the
  // end, on damage, or when the frame's size differs from the track's); ConvertFrame puts the
  // frame just decoded into `pixels` (false when there is none).
  bool DecodeFrame(int64_t* ptsUs);
  bool ConvertFrame(uint32_t* pixels);
  // Sound-only reader: decodes the next sound packet to the sink; false at the end.
  bool NextSound();
  // Back to the key frame at or before `us` (the caller drops frames before it); false when the
  // file cannot seek.
  bool Seek(int64_t us);

  struct State;

 private:
  explicit MovieDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace platform
