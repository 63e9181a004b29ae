// Sound decoders over a file image in memory, chosen by content: Ogg Vorbis, Ogg Opus,
// WAV/AIFF/FLAC and MP3. Internal to platform/.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

using AudioImage = std::shared_ptr<const std::vector<unsigned char>>;

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // Reads up to `frames` frames of interleaved float samples (channels() per frame); returns the
  // frames read, 0 at the end of the data or on an error.
  virtual int Read(float* out, int frames) = 0;
  // Moves to source frame `frame`, sample-exact; false when the stream cannot seek there.
  virtual bool Seek(int64_t frame) = 0;
  // Length in frames as the stream tells it (used only for reports); -1 when unknown.
  virtual int64_t StatedLength() = 0;
  int channels() const { return channels_; }
  int rate() const { return rate_; }

 protected:
  int channels_ = 0;
  int rate_ = 0;
};

// Accepted source formats: 1 or 2 channels at 1000..384000 Hz.
constexpr int kMinSourceRate = 1000;
constexpr int kMaxSourceRate = 384000;

// The decoder for the image's format, positioned at frame 0; null when the image is no sound
// this layer can play (unknown or damaged format, other channel counts or rates).
std::unique_ptr<AudioDecoder> OpenAudioDecoder(const AudioImage& image);

}  // namespace platform
