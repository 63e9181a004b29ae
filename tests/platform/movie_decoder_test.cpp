// The movie decoder alone, over every codec and container the writers make: converted frames stay
// inside the caller's frame at any width, and the first frame shown (at open and after seeking
// back to the start) is frame 0 with the file's own frame count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"
#include "tools/writers/movie_writer.h"

namespace {

struct DecoderKind {
  MovieCodec codec;
  const char* name;
};
constexpr DecoderKind kDecoderKinds[] = {{MovieCodec::Mpeg1, "mpeg1/ps"}, {MovieCodec::H264, "h264/mp4"},
                                         {MovieCodec::Mpeg4, "mpeg4/avi"}, {MovieCodec::Vp8, "vp8/webm"},
                                         {MovieCodec::Theora, "theora/ogg"}, {MovieCodec::Wmv, "wmv/asf"}};

constexpr int kGuardWords = 256;
constexpr uint32_t kGuard = 0xA5C3E10Fu;

// A frame with guard words after it, as big as a frame of `width` x `height`.
struct GuardedFrame {
  GuardedFrame(int width, int height)
      : pixels(static_cast<size_t>(width) * static_cast<size_t>(height)), words(pixels + kGuardWords, kGuard) {}
  uint32_t* data() { return words.data(); }
  // Bytes written past the frame: up to the last guard byte that changed (0 when none did).
  size_t Overrun() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data() + pixels);
    const auto* guard = reinterpret_cast<const uint8_t*>(&kGuard);
    size_t last = 0;
    for (size_t i = 0; i < kGuardWords * 4; ++i)
      if (bytes[i] != guard[i % 4]) last = i + 1;
    return last;
  }
  uint32_t At(int x, int y, int width) const { return words[static_cast<size_t>(y) * width + x]; }
  size_t pixels;
  std::vector<uint32_t> words;
};

// The frame number a decoded frame shows, -1 when none is near. The left half's colour tells it
// to a few frames in long movies; of those, the frame is the one whose white bar is where the
// writer draws it.
int FrameNumber(const GuardedFrame& frame, int width, int height, int frames) {
  const int nearest = NearestMovieFrame(frame.At(width / 4, height / 2, width) & 0xFFFFFFu, frames);
  if (nearest < 0 || frames <= 12) return nearest;
  auto white = [](uint32_t p) { return ((p >> 16) & 0xFF) > 192 && ((p >> 8) & 0xFF) > 192 && (p & 0xFF) > 192; };
  int found = -1;
  for (int k = std::max(0, nearest - 3); k <= std::min(frames - 1, nearest + 3); ++k) {
    const int bar = width / 2 + (k * 7) % std::max(width / 2 - 8, 1);
    if (white(frame.At(bar + 4, height / 2, width))) {
      if (found >= 0) return -1;
      found = k;
    }
  }
  return found;
}

// Widths no file of the codec has: H.264 and WMV encoders take only even widths, and FFmpeg's
// Theora decoder refuses pictures narrower than 18 pixels.
bool WidthPlays(MovieCodec codec, int width) {
  if (codec == MovieCodec::H264 || codec == MovieCodec::Wmv) return width % 2 == 0;
  return codec != MovieCodec::Theora || width >= 18;
}

TEST(MovieDecoderTest, ConvertedFramesStayInsideTheCallersFrame) {
  const int widths[] = {7, 16, 24, 40, 200, 360, 1280};
  for (const DecoderKind& kind : kDecoderKinds) {
    if (!HasMovieEncoder(kind.codec)) continue;
    for (int width : widths) {
      if (!WidthPlays(kind.codec, width)) continue;
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(width));
      MovieSpec spec;
      spec.codec = kind.codec;
      spec.width = width;
      spec.height = 18;
      spec.frames = 3;
      spec.withSound = false;
      spec.bitRate = 1'000'000;  // tiny frames at the encoder's rate for their size lose their colours
      const std::vector<uint8_t> bytes = EncodeMovie(spec);
      ASSERT_FALSE(bytes.empty());
      auto decoder = platform::MovieDecoder::OpenMemory(bytes.data(), bytes.size());
      ASSERT_NE(decoder, nullptr);
      ASSERT_EQ(decoder->Info().width, width);
      GuardedFrame frame(width, spec.height);
      int64_t pts = 0;
      int decoded = 0;
      while (decoder->NextFrame(frame.data(), &pts)) {
        EXPECT_EQ(frame.Overrun(), 0u) << "frame " << decoded;
        // The copy keeps the rows in place: the last row's left half is the frame's colour, and
        // every pixel is opaque.
        EXPECT_EQ(FrameNumber(frame, width, spec.height, spec.frames), decoded);
        EXPECT_EQ(NearestMovieFrame(frame.At(0, spec.height - 1, width) & 0xFFFFFFu, spec.frames), decoded);
        EXPECT_EQ(frame.At(width - 1, spec.height - 1, width) >> 24, 0xFFu);
        ++decoded;
      }
      EXPECT_EQ(decoded, spec.frames);
    }
  }
}

// One movie: every frame from the start in order, at open and again after a seek to 0; then
// seeks to other frames land at or before them and decoding on reaches them.
void CheckStartAndSeeks(MovieCodec codec, int width, int height, int frames) {
  MovieSpec spec;
  spec.codec = codec;
  spec.width = width;
  spec.height = height;
  spec.frames = frames;
  spec.withSound = codec == MovieCodec::Mpeg1;
  const std::vector<uint8_t> bytes = EncodeMovie(spec);
  ASSERT_FALSE(bytes.empty());
  auto decoder = platform::MovieDecoder::OpenMemory(bytes.data(), bytes.size());
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->Info().frameCount, frames);
  const int64_t frameUs = decoder->Info().frameTimeUs;
  GuardedFrame frame(width, height);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "at open" : "after seek to 0");
    if (pass == 1) {
      ASSERT_TRUE(decoder->Seek(0));
    }
    std::vector<int> shown;
    int64_t pts = -1, firstPts = -1;
    while (shown.size() <= static_cast<size_t>(frames) && decoder->NextFrame(frame.data(), &pts)) {
      if (shown.empty()) firstPts = pts;
      shown.push_back(FrameNumber(frame, width, height, frames));
    }
    EXPECT_EQ(firstPts, 0);
    EXPECT_EQ(shown.size(), static_cast<size_t>(frames));
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], static_cast<int>(i)) << i;
  }
  for (int target : {frames / 2, frames - 1, 1, 0}) {
    SCOPED_TRACE("seek to frame " + std::to_string(target));
    // The middle of the frame: containers that keep whole milliseconds round its start.
    const int64_t at = target * frameUs + frameUs / 2;
    ASSERT_TRUE(decoder->Seek(at));
    int64_t pts = -1;
    int got = -1;
    bool first = true;
    while (decoder->NextFrame(frame.data(), &pts)) {
      if (first) {
        EXPECT_LE(pts, at);
      }
      first = false;
      if (pts + frameUs > at) {
        got = FrameNumber(frame, width, height, frames);
        break;
      }
    }
    EXPECT_EQ(got, target);
  }
}

TEST(MovieDecoderTest, OpenAndSeekToTheStartShowFrameZeroAndCountEveryFrame) {
  const struct {
    int width, height;
  } sizes[] = {{160, 120}, {320, 240}, {640, 480}};
  for (const DecoderKind& kind : kDecoderKinds) {
    if (!HasMovieEncoder(kind.codec)) continue;
    for (const auto& size : sizes) {
      // Program streams are sought by the time stamps of their packs, so where a seek lands
      // depends on how many packs a frame takes; the other containers index their key frames.
      if (size.width > 320 && kind.codec != MovieCodec::Mpeg1) continue;
      for (int frames : {10, 30}) {
        SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " " + std::to_string(frames) + " frames");
        CheckStartAndSeeks(kind.codec, size.width, size.height, frames);
      }
    }
  }
}

}  // namespace
