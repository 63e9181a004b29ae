// Movies: a two-second 1280x720 H.264 movie decoded and converted frame by frame (the aim: at
// least twice as fast as real time on one core; the "x_real_time" counter); a 1280x720 looping
// movie shown as a full-screen picture beside a still picture of the same size, through the
// picture update, the picture layer's draw and the presentation's movie step, on a frame clock
// that moves a 60-frame game on (a new movie frame every second frame, or every frame), each
// frame waiting for its due movie frame (the aim: at most 1.5 times the still picture in the main
// thread's processor time, the "CPU" column; the decode runs on its own thread); and a file whose stream claims 9744x9766 in a 16x16 track,
// opened, played and restarted as a looping picture restarts it (it must stay cheap).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "data/basic_data.h"
#include "platform/back_buffer.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "platform/dx_movie.h"
#include "platform/dx_system.h"
#include "platform/movie_decoder.h"
#include "platform/movie_playback.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_range.h"
#include "services/startup_facts.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/movie_writer.h"
#include "bench/screen_game_folder.h"
#include "bench/shell_hooks.h"

namespace {

constexpr int kW = 1280, kH = 720;

MovieSpec Spec720(int frames) {
  MovieSpec spec;
  spec.codec = HasMovieEncoder(MovieCodec::H264) ? MovieCodec::H264 : MovieCodec::Mpeg4;
  spec.width = kW;
  spec.height = kH;
  spec.frames = frames;
  spec.withSound = false;
  spec.bitRate = 4'000'000;
  return spec;
}

void Decode1280x720(benchmark::State& state) {
  MovieSpec spec = Spec720(60);  // two seconds
  const std::vector<uint8_t> bytes = EncodeMovie(spec);
  if (bytes.empty()) {
    state.SkipWithError("no encoder for the movie");
    return;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  int frames = 0;
  for (auto _ : state) {
    auto decoder = platform::MovieDecoder::OpenMemory(bytes.data(), bytes.size());
    int64_t pts = 0;
    while (decoder && decoder->NextFrame(pixels.data(), &pts)) ++frames;
    benchmark::ClobberMemory();
  }
  // Seconds of movie per second of the run.
  state.counters["x_real_time"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  state.counters["frames_per_run"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.SetLabel(spec.codec == MovieCodec::H264 ? "H.264" : "MPEG-4 part 2");
}

// The frame clock moves on by one movie frame per game frame.
int64_t gNow = 1'000'000;
int64_t BenchNow() { return gNow; }
void BenchSleep(int64_t micros) { gNow += micros; }

// A game folder with a 1280x720 looping movie and a still of the same size.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  StartBenchScreenAndFolder(kW, kH, "movie");
  WriteBenchFile("m_loop.mp4", EncodeMovie(Spec720(120)));
  RgbaImage still(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) still.At(x, y) = 0xFF000000u | static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 90);
  WriteBenchFile("still.png", EncodePng(still));
  MovieSpec claiming;
  claiming.codec = MovieCodec::Vp8;
  claiming.width = claiming.height = 16;
  claiming.frames = 3;
  claiming.withSound = false;
  claiming.keyFrameWidth = 9744;
  claiming.keyFrameHeight = 9766;
  WriteBenchFile("claims_loop.webm", EncodeMovie(claiming));
}

// One game frame of the picture layers: the update, the layer's draw and the presentation's
// movie step.
void FullScreen(benchmark::State& state, const char* name, int64_t microsPerFrame) {
  Setup();
  platform::SetTimeSourceForTests(BenchNow, BenchSleep);
  // Each frame shows its due frame: the main thread copies a new one every frame.
  platform::SetMovieFrameWaitForTests(30'000'000);
  gPictureList.Clear(true);
  PictureShowArgs a;
  a.fileName = name;
  a.opacity = 255;
  a.blendFlags = 1;
  ShowPictureRange(0, 0, a, false);
  for (int k = 0; k < 3; ++k) UpdateAllPictures();
  for (auto _ : state) {
    // The rest of a game frame, untimed: the decode thread gets ahead as it does in a game.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    state.ResumeTiming();
    gNow += microsPerFrame;
    UpdateAllPictures();
    DrawPictureLayer(0);
    DxPresentScreen();  // no window here: only the movie step and the mixer's commit
    benchmark::ClobberMemory();
  }
  gPictureList.Clear(true);
  platform::SetMovieFrameWaitForTests(-1);
  platform::SetTimeSourceForTests(nullptr, nullptr);
}

void FullScreenStill(benchmark::State& state) { FullScreen(state, "still.png", 16667); }
// Argument: game frames per movie frame (2: a 30-frame movie in a 60-frame game; 1: a new movie
// frame at every game frame, the most the main thread can have to copy).
void FullScreenMovie(benchmark::State& state) {
  if (!HasMovieEncoder(MovieCodec::H264)) state.SetLabel("MPEG-4 part 2");
  FullScreen(state, "m_loop.mp4", 33334 / state.range(0));
}

// Opened, played and restarted for five frames, as a looping picture of it would be.
void ClaimingMovieAsLoopingPicture(benchmark::State& state) {
  Setup();
  if (!HasMovieEncoder(MovieCodec::Vp8)) {
    state.SkipWithError("no VP8 encoder");
    return;
  }
  const std::string path = gStartup.dataRoot + "claims_loop.webm";
  for (auto _ : state) {
    const int image = DxLoadImage(path.c_str());
    for (int k = 0; k < 5; ++k) {
      DxSeekMovie(image, 0);
      DxPlayMovie(image, 1, 0);
      DxPresentScreen();
    }
    DxDeleteImage(image);
  }
}

}  // namespace

BENCHMARK(Decode1280x720)->Name("Movie_Decode1280x720_TwoSeconds")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullScreenStill)->Name("FullScreen_StillPicture")->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenMovie)->Arg(2)->Name("FullScreen_MoviePicture_30In60")->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenMovie)->Arg(1)->Name("FullScreen_MoviePicture_NewFrameEachFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(ClaimingMovieAsLoopingPicture)->Name("Movie_Claiming9744x9766_OpenPlayRestart")->Unit(benchmark::kMillisecond);
