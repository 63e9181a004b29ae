// Movies as images: the generated movie's length and frames, stepping on the injected frame clock,
// the restart of a looping play, the sound through the mixer, damaged files and files whose
// stream claims another frame size than their container, a decoder slower than the game, and
// handle rules. The decode speed lives in bench/movie_bench.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/dx_graphics.h"
#include "platform/dx_movie.h"
#include "platform/dx_system.h"
#include "platform/graphics_internal.h"
#include "platform/movie_decoder.h"
#include "platform/movie_playback.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/movie_writer.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kFrameMicros = 33333;

int64_t gNow = 0;
int64_t FakeNow() { return gNow; }
void FakeSleep(int64_t micros) { gNow += micros; }

// A decoder held back: the decode threads stop before their next frame until released.
std::mutex gGateMutex;
std::condition_variable gGateChanged;
bool gGateHeld = false;
void WaitAtGate() {
  std::unique_lock<std::mutex> lock(gGateMutex);
  gGateChanged.wait(lock, [] { return !gGateHeld; });
}
void HoldDecoders(bool held) {
  {
    std::lock_guard<std::mutex> lock(gGateMutex);
    gGateHeld = held;
  }
  gGateChanged.notify_all();
}

// The 1,060-byte kind of file a fuzzer found: a WebM whose track is 16 x 16 while its VP8 key
// frames say 9744 x 9766 (about 143 MB a frame had the codec been let to allocate it).
std::vector<uint8_t> ClaimingMovie(int keyFrameWidth, int keyFrameHeight) {
  MovieSpec spec;
  spec.codec = MovieCodec::Vp8;
  spec.width = 16;
  spec.height = 16;
  spec.frames = 3;
  spec.withSound = false;
  spec.keyFrameWidth = keyFrameWidth;
  spec.keyFrameHeight = keyFrameHeight;
  return EncodeMovie(spec);
}

// The process's resident size and its peak since the last reset, in kB (-1 where the system
// does not tell).
int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtoll(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}
// True when the peak could be reset to the resident size (not every system lets a process).
bool ResetPeakRss() {
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5";
  reset.flush();
  const int64_t peak = StatusKb("VmHWM:"), now = StatusKb("VmRSS:");
  return reset.good() && peak > 0 && now > 0 && peak - now < 16 * 1024;
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MixerUseNoDevice(kRate);
    gNow = 1'000'000;
    platform::SetTimeSourceForTests(FakeNow, FakeSleep);
    // Each frame shows exactly the frame due: the wait only catches a hang.
    platform::SetMovieFrameWaitForTests(30'000'000);
    DxPresentScreen();  // starts the frame clock at gNow
  }
  void TearDown() override {
    HoldDecoders(false);
    platform::SetMovieDecodeHookForTests(nullptr);
    platform::SetMovieFrameWaitForTests(-1);
    DxDeleteAllImages();
    platform::SetTimeSourceForTests(nullptr, nullptr);
  }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder_.path() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // One presented frame, `micros` after the last on the frame clock.
  static void Step(int64_t micros) {
    gNow += micros;
    DxPresentScreen();
  }
  // The left half's colour of the image (a frame's number, see MovieFrameColour).
  static uint32_t LeftColour(int image) {
    platform::gfx::Image* img = platform::gfx::FindImage(image);
    return img == nullptr ? 0 : img->AsSurface().Row(img->height / 2)[img->width / 4] & 0xFFFFFFu;
  }
  // The frame whose colour is nearest to the image's.
  static int FrameShown(int image, int frames) { return NearestMovieFrame(LeftColour(image), frames); }

  testsupport::TempFolder folder_{"grux_movie"};
};

TEST_F(MovieTest, GeneratedMovieHasItsLengthFramesAndFirstFrame) {
  std::vector<uint8_t> bytes = EncodeMovie(MovieSpec{});
  ASSERT_FALSE(bytes.empty());
  int image = DxLoadImage(Write("_loop.mpg", bytes).c_str());
  ASSERT_GT(image, 0);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(image, &w, &h), 0);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(DxMovieFrameCount(image), 30);
  EXPECT_EQ(DxMovieFrameTime(image), kFrameMicros);
  // What the picture information reports as the length in milliseconds.
  EXPECT_EQ(DxMovieFrameCount(image) * DxMovieFrameTime(image) / 1000, 999);
  EXPECT_EQ(FrameShown(image, 30), 0);
  EXPECT_EQ(DxMovieState(image), 0);  // opened paused
  EXPECT_EQ(DxMovieTimeMs(image), 0);
}

TEST_F(MovieTest, FrameClockStepsFramesEndsAndLoopRestartsRepeatably) {
  int image = DxLoadImage(Write("_loop.mpg", EncodeMovie(MovieSpec{})).c_str());
  ASSERT_GT(image, 0);
  auto run = [&] {
    std::vector<int> shown;
    EXPECT_EQ(DxSeekMovie(image, 0), 0);
    EXPECT_EQ(DxPlayMovie(image, 1, 0), 0);
    for (int i = 0; i < 40 && DxMovieState(image) == 1; ++i) {
      Step(kFrameMicros + 1);
      shown.push_back(FrameShown(image, 30));
    }
    return shown;
  };
  std::vector<int> first = run();
  // Frames 1..29 in order, then the end: the state drops to 0 at the length.
  ASSERT_EQ(first.size(), 30u);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(first[static_cast<size_t>(i)], i + 1) << i;
  EXPECT_EQ(DxMovieState(image), 0);
  EXPECT_EQ(DxMovieTimeMs(image), 999);
  // The looping picture's restart: seek to 0 and play shows frame 0 again and runs the same way.
  std::vector<int> second = run();
  EXPECT_EQ(first, second);
  // Paused, time stands; a seek while paused shows the frame there by the next frame.
  DxSeekMovie(image, 500);
  DxPauseMovie(image, 0);
  Step(kFrameMicros);
  Step(kFrameMicros);
  EXPECT_EQ(DxMovieTimeMs(image), 500);
  EXPECT_EQ(FrameShown(image, 30), 15);
  // Double speed moves two frames per frame.
  DxSetMovieSpeed(image, 2.0);
  DxPlayMovie(image, 1, 0);
  Step(kFrameMicros);
  EXPECT_EQ(DxMovieTimeMs(image), 566);
  EXPECT_EQ(FrameShown(image, 30), 16);
  Step(kFrameMicros);
  EXPECT_EQ(FrameShown(image, 30), 18);
}

TEST_F(MovieTest, EveryShippedKindOfMovieOpensStepsAndEnds) {
  const struct {
    MovieCodec codec;
    const char* name;
  } kinds[] = {{MovieCodec::Mpeg1, "k.mpg"}, {MovieCodec::H264, "k.mp4"},   {MovieCodec::Mpeg4, "k.avi"},
               {MovieCodec::Vp8, "k.webm"},  {MovieCodec::Theora, "k.ogv"}, {MovieCodec::Wmv, "k.wmv"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    if (!HasMovieEncoder(kind.codec)) continue;
    MovieSpec spec;
    spec.codec = kind.codec;
    spec.width = 160;
    spec.height = 128;
    spec.frames = 12;
    spec.withSound = false;
    std::vector<uint8_t> bytes = EncodeMovie(spec);
    ASSERT_FALSE(bytes.empty());
    int image = DxLoadImage(Write(kind.name, bytes).c_str());
    ASSERT_GT(image, 0);
    EXPECT_EQ(DxMovieFrameCount(image), 12);
    EXPECT_EQ(DxMovieFrameTime(image), kFrameMicros);
    EXPECT_EQ(FrameShown(image, 12), 0);
    DxPlayMovie(image, 1, 0);
    for (int i = 0; i < 6; ++i) Step(kFrameMicros + 1);
    EXPECT_EQ(FrameShown(image, 12), 6);
    for (int i = 0; i < 12 && DxMovieState(image) == 1; ++i) Step(kFrameMicros + 1);
    EXPECT_EQ(DxMovieState(image), 0);
    EXPECT_EQ(FrameShown(image, 12), 11);
    // The end is the last frame's time stamp (whole milliseconds in some containers) plus a frame.
    EXPECT_NEAR(DxMovieTimeMs(image), 400, 1);
    // Seeks land on their frame in every container; the loop restart plays from frame 0.
    DxSeekMovie(image, 200);
    Step(kFrameMicros);
    EXPECT_EQ(FrameShown(image, 12), 6);
    DxSeekMovie(image, 0);
    DxPlayMovie(image, 1, 0);
    Step(kFrameMicros + 1);
    EXPECT_EQ(FrameShown(image, 12), 1);
    EXPECT_EQ(DxMovieState(image), 1);
    DxDeleteImage(image);
  }
}

TEST_F(MovieTest, ProgramStreamsOfEverySizeShowFrameZeroAtOpenAndAfterSeekingToTheStart) {
  const struct {
    int width, height, frames;
  } cases[] = {{160, 120, 30}, {320, 240, 10}, {320, 240, 30}, {640, 480, 10}, {640, 480, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.frames));
    MovieSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.frames = c.frames;
    const int image = DxLoadImage(Write("start.mpg", EncodeMovie(spec)).c_str());
    ASSERT_GT(image, 0);
    EXPECT_EQ(DxMovieFrameCount(image), c.frames);
    EXPECT_EQ(FrameShown(image, c.frames), 0);
    for (int round = 0; round < 2; ++round) {
      // The looping picture's restart: every frame from 0 to the last, then the end.
      DxSeekMovie(image, 0);
      DxPlayMovie(image, 1, 0);
      Step(1);
      EXPECT_EQ(FrameShown(image, c.frames), 0);
      int last = 0;
      for (int i = 0; i < c.frames + 5 && DxMovieState(image) == 1; ++i) {
        Step(kFrameMicros + 1);
        last = FrameShown(image, c.frames);
      }
      EXPECT_EQ(DxMovieState(image), 0);
      EXPECT_EQ(last, c.frames - 1);
    }
    DxDeleteImage(image);
  }
}

TEST_F(MovieTest, SoundReachesTheMixerAtItsVolumeAndOnlyWhilePlaying) {
  int image = DxLoadImage(Write("tone.mpg", EncodeMovie(MovieSpec{})).c_str());
  ASSERT_GT(image, 0);
  std::vector<float> out(2 * 800);
  auto level = [&](int frames) {
    double sum = 0;
    int n = 0;
    for (int f = 0; f < frames; ++f) {
      Step(16667);
      platform::MixerRender(out.data(), 800);
      for (float v : out) sum += static_cast<double>(v) * v;
      n += 1600;
    }
    return std::sqrt(sum / n);
  };
  EXPECT_LT(level(10), 1e-6);  // paused
  DxPlayMovie(image, 1, 0);
  double full = level(20);
  EXPECT_GT(full, 0.15);  // a sine at 12000 / 32768 has an RMS of 0.26
  DxSetMovieVolume(image, 2500);
  double quarter = level(10);
  EXPECT_NEAR(quarter / full, 0.25, 0.05);
  DxSetMovieVolume(image, -5);
  EXPECT_LT(level(5), 1e-6);
  DxSetMovieVolume(image, 99999);  // clamped to full
  EXPECT_NEAR(level(5) / full, 1.0, 0.1);
  // At other speeds the sound goes on without gaps (at a shifted pitch); the frame that a seek
  // waits for comes after half a second of sound.
  for (double speed : {0.5, 2.0}) {
    SCOPED_TRACE(speed);
    DxSetMovieSpeed(image, speed);
    DxSeekMovie(image, 500);  // past the encoder's silent start
    EXPECT_NEAR(level(12) / full, 1.0, 0.15);
  }
}

TEST_F(MovieTest, DamagedTruncatedAndHugeFilesGiveMinusOne) {
  std::vector<uint8_t> good = EncodeMovie(MovieSpec{});
  ASSERT_GT(good.size(), 2000u);
  std::vector<uint8_t> noise(good.size());
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  MovieSpec huge;
  huge.codec = MovieCodec::Mpeg4;
  huge.width = 4112;  // 4112 x 4112 is beyond the frame bound
  huge.height = 4112;
  huge.frames = 1;
  huge.bitRate = 400000;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty.mpg", {}},
      {"noise.mpg", noise},
      {"header_only.mpg", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"huge.mkv", EncodeMovie(huge)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DxLoadImage(Write(c.name, c.bytes).c_str()), -1) << c.name;
  }
  EXPECT_EQ(DxLoadImage((folder_.path() + "/missing.mp4").c_str()), -1);
  // Cut in the middle: what is there plays and the play ends.
  int image = DxLoadImage(Write("half.mpg", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)).c_str());
  if (image > 0) {
    DxPlayMovie(image, 1, 0);
    for (int i = 0; i < 60 && DxMovieState(image) == 1; ++i) Step(kFrameMicros);
    EXPECT_EQ(DxMovieState(image), 0);
    EXPECT_LT(DxMovieTimeMs(image), 999);
  }
}

TEST_F(MovieTest, DeletedMovieImageIsGoneAndItsNumberNotReused) {
  std::string path = Write("a.mpg", EncodeMovie(MovieSpec{}));
  int image = DxLoadImage(path.c_str());
  ASSERT_GT(image, 0);
  DxPlayMovie(image, 1, 0);
  Step(kFrameMicros);
  EXPECT_EQ(DxDeleteImage(image), 0);
  EXPECT_EQ(DxDeleteImage(image), -1);  // harmless
  for (int r : {DxPlayMovie(image, 1, 0), DxPauseMovie(image, 0), DxSeekMovie(image, 0), DxSetMovieSpeed(image, 1),
                DxSetMovieVolume(image, 1), DxMovieTimeMs(image), DxMovieState(image), DxMovieFrameCount(image),
                DxMovieFrameTime(image)})
    EXPECT_EQ(r, -1);
  Step(kFrameMicros);
  int again = DxLoadImage(path.c_str());
  EXPECT_GT(again, 0);
  EXPECT_NE(again, image);
  // A plain image is no movie.
  EXPECT_EQ(DxMovieState(DxCreateBlankImage(8, 8, 0)), -1);
}

TEST_F(MovieTest, StreamClaimingAnotherSizeThanItsContainerPlaysAsAnEndedMovie) {
  if (!HasMovieEncoder(MovieCodec::Vp8)) GTEST_SKIP() << "no VP8 encoder here";
  const struct {
    int width, height;
  } claims[] = {{9744, 9766}, {64, 48}, {4112, 4112}};
  for (const auto& claim : claims) {
    SCOPED_TRACE(std::to_string(claim.width) + "x" + std::to_string(claim.height));
    std::vector<uint8_t> bytes = ClaimingMovie(claim.width, claim.height);
    ASSERT_FALSE(bytes.empty());
    const bool peakKnown = ResetPeakRss();
    const int64_t before = StatusKb("VmRSS:");
    // The decoder gives no frame of another size than the track's.
    auto decoder = platform::MovieDecoder::OpenMemory(bytes.data(), bytes.size());
    if (decoder) {
      std::vector<uint32_t> pixels(static_cast<size_t>(decoder->Info().width) * decoder->Info().height);
      int64_t pts = 0;
      for (int i = 0; i < 4; ++i) EXPECT_FALSE(decoder->NextFrame(pixels.data(), &pts));
    }
    decoder.reset();
    // As an image: opened, ended at once, and play and seek leave it ended.
    int image = DxLoadImage(Write("claim_loop.webm", bytes).c_str());
    if (image > 0) {
      EXPECT_EQ(DxPlayMovie(image, 1, 0), 0);
      for (int i = 0; i < 5; ++i) {
        Step(kFrameMicros);
        EXPECT_EQ(DxMovieState(image), 0);
        // The looping picture's restart.
        DxSeekMovie(image, 0);
        DxPlayMovie(image, 1, 0);
      }
      EXPECT_EQ(DxMovieTimeMs(image), 0);
      int w = 0, h = 0;
      DxGetImageSize(image, &w, &h);
      EXPECT_EQ(w, 16);
      EXPECT_EQ(h, 16);
      DxDeleteImage(image);
    }
    if (peakKnown) {
      // The frame the stream claims was never allocated (143 MB, more with its buffer pool).
      EXPECT_LT(StatusKb("VmHWM:") - before, 100 * 1024);
    }
  }
}

TEST_F(MovieTest, FramesGoOnWhileTheDecoderIsHeldAndLateFramesAreDropped) {
  const std::string path = Write("slow.mpg", EncodeMovie(MovieSpec{}));
  // Two images of one file: two movies, two decoders, one frame loop.
  const int images[2] = {DxLoadImage(path.c_str()), DxLoadImage(path.c_str())};
  for (int image : images) ASSERT_GT(image, 0);
  HoldDecoders(true);
  platform::SetMovieDecodeHookForTests(WaitAtGate);
  platform::SetMovieFrameWaitForTests(-1);  // the game's own small wait
  for (int image : images) {
    DxSeekMovie(image, 0);
    DxPlayMovie(image, 1, 0);
  }
  // The game's frames go on with the decoders stopped: the movies' time follows the frame clock,
  // the pictures keep the last frame they had.
  for (int i = 0; i < 10; ++i) Step(kFrameMicros + 1);
  for (int image : images) {
    EXPECT_EQ(DxMovieState(image), 1);
    EXPECT_EQ(DxMovieTimeMs(image), 333);
    EXPECT_EQ(FrameShown(image, 30), 0);
  }
  // Released, the next frame shows the frame due (10), not the ones the decoders fell behind by.
  platform::SetMovieFrameWaitForTests(30'000'000);
  HoldDecoders(false);
  Step(kFrameMicros + 1);
  for (int image : images) EXPECT_EQ(FrameShown(image, 30), 11);
  Step(kFrameMicros + 1);
  for (int image : images) EXPECT_EQ(FrameShown(image, 30), 12);
}

}  // namespace
