// libFuzzer driver over the movie opener: the input is a movie file image, opened through the
// in-memory reader, decoded for a few frames (with its sound resampled), sought back to the
// start and decoded again. A damaged file must be refused or decode within its bounds: no frame
// of another size than the track's comes out (the codec is never let to allocate what a stream
// claims beyond the frame bound), and nothing is written past the frame (guard words follow it:
// FFmpeg is not instrumented, so the sanitizers would not see such a write).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"
#include "tools/writers/movie_writer.h"

namespace {

void WriteSeed(const std::string& dir, const char* name, const std::vector<uint8_t>& image) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

void CountSound(const float*, int, void* user) { ++*static_cast<int*>(user); }

constexpr size_t kGuardWords = 64;
constexpr uint32_t kGuard = 0x5AC3E1F0u;

void CheckGuard(const std::vector<uint32_t>& frame, size_t pixels) {
  for (size_t i = pixels; i < frame.size(); ++i)
    if (frame[i] != kGuard) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (dir == nullptr || !std::filesystem::is_directory(dir) || !std::filesystem::is_empty(dir)) return 0;
  MovieSpec small;
  small.width = 32;
  small.height = 24;
  small.frames = 6;
  WriteSeed(dir, "mpeg1_mp2.mpg", EncodeMovie(small));
  // A width that is no whole number of 16-pixel groups: the colour conversion's rows are wider.
  small.width = 7;
  small.withSound = false;
  WriteSeed(dir, "mpeg1_width_7.mpg", EncodeMovie(small));
  small.width = 32;
  small.withSound = true;
  small.codec = MovieCodec::Mpeg4;
  WriteSeed(dir, "mpeg4.mkv", EncodeMovie(small));
  if (HasMovieEncoder(MovieCodec::H264)) {
    small.codec = MovieCodec::H264;
    WriteSeed(dir, "h264.mkv", EncodeMovie(small));
  }
  if (HasMovieEncoder(MovieCodec::Vp8)) {
    // A 16 x 16 track whose key frames claim 9744 x 9766 (the committed seed is one such file).
    small.codec = MovieCodec::Vp8;
    small.width = 16;
    small.height = 16;
    small.withSound = false;
    small.keyFrameWidth = 9744;
    small.keyFrameHeight = 9766;
    WriteSeed(dir, "vp8_claims_9744x9766.webm", EncodeMovie(small));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoder = platform::MovieDecoder::OpenMemory(data, size);
  if (!decoder) return 0;
  const platform::MovieInfo& info = decoder->Info();
  if (info.width <= 0 || info.height <= 0 || info.frameTimeUs < 1) std::abort();
  int soundCalls = 0;
  decoder->SetAudioOutput(22050, CountSound, &soundCalls);
  const size_t count = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  std::vector<uint32_t> pixels(count + kGuardWords, kGuard);
  int64_t pts = 0;
  for (int i = 0; i < 4 && decoder->NextFrame(pixels.data(), &pts); ++i) {
    if (pts < 0) std::abort();
    CheckGuard(pixels, count);
  }
  decoder->Seek(0);
  decoder->NextFrame(pixels.data(), &pts);
  CheckGuard(pixels, count);
  return 0;
}
