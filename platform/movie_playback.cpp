// Movies as images: each movie has a decode thread that keeps at most two decoded frames queued;
// the main thread moves the movie's time on by the frame clock once per presented frame and
// copies the newest frame due into the image. The frame loop waits for the decoder only a small
// part of a frame (all movies together); when no new frame is ready the image keeps the last one,
// and a decoder that falls behind skips converting frames that are already over, so a movie too
// heavy for the machine drops frames instead of slowing the game. The first frame is decoded when
// the movie is opened; a file whose first frame does not decode opens as an ended movie.
#include "platform/movie_playback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_voice.h"
#include "platform/dx_movie.h"
#include "platform/dx_system.h"
#include "platform/graphics_internal.h"
#include "platform/movie_decoder.h"

namespace platform {

namespace {

constexpr int kQueueFrames = 2;
constexpr int kBuffers = kQueueFrames + 1;  // the queue plus the one being decoded
// A frame that took longer (a stall, a debugger) moves the movie on by at most this much.
constexpr int64_t kMaxStepMicros = 250 * 1000;
// The longest the frame loop waits for decoders in one presented frame: an eighth of a frame at
// 60 Hz, for a frame that is nearly done to show on time.
constexpr int64_t kFrameWaitMicros = 2000;
// Late frames in a row whose conversion the decoder may skip before it converts one anyway, so
// that a decoder slower than real time still moves the picture.
constexpr int kMaxSkippedInARow = 3;
constexpr int64_t kMaxTimeMicros = int64_t{1} << 45;
// Sound kept decoded ahead in the mixer's ring, in parts of a second of mixing (at any speed).
constexpr int kSoundAheadDivisor = 2;
constexpr auto kSoundPoll = std::chrono::milliseconds(10);

struct Movie {
  int image = -1;
  std::unique_ptr<MovieDecoder> decoder;
  std::unique_ptr<MovieDecoder> soundDecoder;  // its own reader of the file, ahead of the frames
  MovieInfo info;
  std::unique_ptr<MixerStream> sound;
  int mixerRate = 0;

  // --- main thread ---
  bool playing = false;
  double speed = 1.0;
  int64_t timeUs = 0;
  bool shownSinceSeek = false;
  int64_t lastShownPts = 0;
  // No frame of the file decodes: play and seek leave it ended, and no thread runs.
  bool broken = false;

  // --- under m ---
  std::mutex m;
  std::condition_variable cv;
  // Frame buffers of the image's size, from std::aligned_alloc: a frame due trades places with
  // the image's pixels instead of being copied into them.
  uint32_t* buffers[kBuffers] = {};
  int freeList[kBuffers] = {};
  int freeCount = 0;
  struct Entry {
    int buffer;
    int64_t pts;
  };
  Entry queue[kQueueFrames] = {};
  int queued = 0;
  uint64_t generation = 0;
  bool seekPending = false;
  int64_t seekUs = 0;
  bool atEnd = false;  // the decoder has no more frames in this generation
  int64_t clockUs = 0;  // the movie's time as the main thread last set it
  int64_t lastSkippedPts = -1;  // the newest frame of this generation skipped as late
  bool quit = false;
  int audioRate = 0;

  std::thread thread;

  Movie() = default;
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;
  ~Movie() {
    for (uint32_t* b : buffers) std::free(b);
  }
};

std::unordered_map<int, std::unique_ptr<Movie>>& Movies() {
  static auto* movies = new std::unordered_map<int, std::unique_ptr<Movie>>();  // lives to exit
  return *movies;
}

int64_t gLastStepMicros = -1;
std::atomic<int64_t> gFrameWaitMicros{kFrameWaitMicros};
std::atomic<void (*)()> gBeforeDecode{nullptr};

Movie* FindMovie(int image) {
  auto& movies = Movies();
  auto it = movies.find(image);
  return it == movies.end() ? nullptr : it->second.get();
}

void SoundSink(const float* stereo, int frames, void* user) {
  static_cast<MixerStream*>(user)->Write(stereo, frames);
}

int AudioRateFor(const Movie& mv) {
  return static_cast<int>(std::clamp(std::lround(mv.mixerRate / mv.speed), 1000L, 1000000L));
}

void DecodeLoop(Movie* mv) {
  std::unique_lock<std::mutex> lock(mv->m);
  int appliedRate = -1;
  int64_t dropBefore = -1;  // after a seek: frames that end at or before it are skipped
  int skippedInARow = 0;
  bool soundEnd = mv->soundDecoder == nullptr;
  for (;;) {
    if (mv->quit) return;
    if (mv->audioRate != appliedRate && mv->soundDecoder) {
      appliedRate = mv->audioRate;
      mv->soundDecoder->SetAudioOutput(appliedRate, SoundSink, mv->sound.get());
    }
    if (mv->seekPending) {
      mv->seekPending = false;
      const int64_t to = mv->seekUs;
      lock.unlock();
      mv->decoder->Seek(to);
      if (mv->soundDecoder) {
        mv->soundDecoder->Seek(to);
        mv->sound->DiscardWritten();
        soundEnd = false;
      }
      lock.lock();
      dropBefore = to;
      skippedInARow = 0;
      continue;
    }
    if (!soundEnd && mv->sound->Buffered() < static_cast<uint64_t>(mv->mixerRate / kSoundAheadDivisor)) {
      lock.unlock();
      soundEnd = !mv->soundDecoder->NextSound();
      lock.lock();
      continue;
    }
    if (mv->atEnd || mv->freeCount == 0 || mv->queued >= kQueueFrames) {
      // The mixer drains the sound without telling: look again shortly while there is more.
      if (soundEnd) mv->cv.wait(lock);
      else mv->cv.wait_for(lock, kSoundPoll);
      continue;
    }
    const int b = mv->freeList[--mv->freeCount];
    const uint64_t generation = mv->generation;
    lock.unlock();
    if (void (*hook)() = gBeforeDecode.load()) hook();
    int64_t pts = 0;
    bool ok = mv->decoder->DecodeFrame(&pts);
    lock.lock();
    bool stale = generation != mv->generation || mv->seekPending;
    const int64_t frameEnd = pts + mv->info.frameTimeUs;
    const bool beforeSeek = ok && dropBefore >= 0 && frameEnd <= dropBefore;
    // Over already by the movie's clock: decoded (the next frames need it), not converted.
    const bool late = ok && !stale && !beforeSeek && frameEnd <= mv->clockUs && skippedInARow < kMaxSkippedInARow;
    if (ok && !stale && !beforeSeek && !late) {
      lock.unlock();
      ok = mv->decoder->ConvertFrame(mv->buffers[b]);
      lock.lock();
      stale = generation != mv->generation || mv->seekPending;
    }
    if (!ok || stale || beforeSeek || late) {
      mv->freeList[mv->freeCount++] = b;
      if (late) {
        ++skippedInARow;
        mv->lastSkippedPts = pts;
        dropBefore = -1;
      }
      if (!ok && !stale) {
        mv->atEnd = true;
        mv->cv.notify_all();
      }
      continue;
    }
    dropBefore = -1;
    skippedInARow = 0;
    mv->queue[mv->queued++] = {b, pts};
    mv->cv.notify_all();
  }
}

// The frame in `buffer` becomes the image's pixels; the image's old pixels become the buffer.
void ShowBuffer(Movie& mv, int buffer) {
  if (gfx::SwapStorePixels(mv.image, &mv.buffers[buffer])) return;
  gfx::Image* image = gfx::FindImage(mv.image);
  if (image == nullptr) return;
  gfx::Surface to = image->AsSurface();
  const int w = std::min(to.width, mv.info.width);
  const int h = std::min(to.height, mv.info.height);
  const uint32_t* from = mv.buffers[buffer];
  for (int y = 0; y < h; ++y)
    std::memcpy(to.Row(y), from + static_cast<size_t>(y) * mv.info.width, static_cast<size_t>(w) * 4);
}

uint32_t* AllocateFrame(const MovieInfo& info) {
  const size_t bytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4;
  return static_cast<uint32_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
}

// Puts the newest frame whose time has come into the image (the first frame after a seek in
// any case), and ends the play once the last frame's time is over. Waits for the decoder until
// `deadline` at the latest; the image keeps its frame when none is ready by then.
void ShowDueFrame(Movie& mv, std::chrono::steady_clock::time_point deadline) {
  if (mv.broken) {
    mv.playing = false;
    return;
  }
  std::unique_lock<std::mutex> lock(mv.m);
  if (mv.clockUs != mv.timeUs) {
    mv.clockUs = mv.timeUs;
    mv.cv.notify_all();
  }
  int shown = -1;
  int64_t shownPts = 0;
  for (;;) {
    while (mv.queued > 0 && (mv.queue[0].pts <= mv.timeUs || (!mv.shownSinceSeek && shown < 0))) {
      if (shown >= 0) mv.freeList[mv.freeCount++] = shown;
      shown = mv.queue[0].buffer;
      shownPts = mv.queue[0].pts;
      mv.queue[0] = mv.queue[1];
      --mv.queued;
      mv.cv.notify_all();
    }
    if (mv.queued > 0 || mv.atEnd) break;
    if (mv.cv.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  const bool atEnd = mv.atEnd && mv.queued == 0;
  const int64_t lastSkipped = mv.lastSkippedPts;
  if (shown >= 0) {
    lock.unlock();
    ShowBuffer(mv, shown);
    lock.lock();
    mv.freeList[mv.freeCount++] = shown;
    mv.cv.notify_all();
    mv.shownSinceSeek = true;
    mv.lastShownPts = shownPts;
  }
  lock.unlock();
  if (!atEnd) return;
  // With no frame since a seek (a seek past the end) the time stays where the seek put it.
  int64_t end = mv.timeUs;
  if (mv.shownSinceSeek || lastSkipped >= 0)
    end = std::max(mv.shownSinceSeek ? mv.lastShownPts : 0, lastSkipped) + mv.info.frameTimeUs;
  if (mv.playing && mv.timeUs >= end) {
    mv.playing = false;
    mv.timeUs = end;
    if (mv.sound) mv.sound->playing.store(false);
  }
}

void UpdateSound(Movie& mv) {
  if (mv.sound) mv.sound->playing.store(mv.playing);
}

void CloseMovie(std::unique_ptr<Movie> mv) {
  {
    std::lock_guard<std::mutex> lock(mv->m);
    mv->quit = true;
  }
  mv->cv.notify_all();
  if (mv->thread.joinable()) mv->thread.join();
  if (mv->sound) MixerRemoveStream(mv->sound.get());
}

int Saturate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

bool IsMovieFileExtension(std::string_view name) {
  static constexpr std::string_view kExtensions[] = {".avi", ".mp4", ".m4v", ".mpg", ".mpeg", ".m1v", ".m2v",
                                                     ".ogv", ".wmv", ".asf", ".webm", ".mkv", ".mov"};
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  for (std::string_view e : kExtensions) {
    if (e.size() != ext.size()) continue;
    bool same = true;
    for (size_t i = 0; i < e.size() && same; ++i) {
      const char c = ext[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) == e[i];
    }
    if (same) return true;
  }
  return false;
}

int OpenMovieImage(const char* path) {
  auto decoder = MovieDecoder::OpenPath(path);
  if (!decoder) return -1;
  const MovieInfo info = decoder->Info();
  auto store = gfx::AllocatePixels(info.width, info.height);
  if (!store) return -1;
  auto mv = std::make_unique<Movie>();
  mv->decoder = std::move(decoder);
  mv->info = info;
  for (int i = 0; i < kBuffers; ++i) {
    mv->buffers[i] = AllocateFrame(info);
    if (mv->buffers[i] == nullptr) return -1;
    mv->freeList[mv->freeCount++] = i;
  }
  // The first frame here, as an image's pixels are there when it is loaded; the thread goes on
  // from the second.
  int64_t firstPts = 0;
  mv->broken = !mv->decoder->NextFrame(mv->buffers[0], &firstPts);
  if (!mv->broken && info.hasAudio) mv->soundDecoder = MovieDecoder::OpenPath(path, true);
  if (mv->soundDecoder) {
    EnsureAudioDevice();
    mv->mixerRate = MixerOutputRate();
    mv->audioRate = AudioRateFor(*mv);
    // Two seconds: the sound decoded ahead of the two queued frames, with room to spare.
    mv->sound = std::make_unique<MixerStream>(mv->mixerRate * 2);
    MixerAddStream(mv->sound.get());
  }
  // Movie frames are opaque; the empty image of a movie that never shows one is transparent.
  mv->image = gfx::AddImage(std::move(store), mv->broken);
  if (mv->image < 0) {
    if (mv->sound) MixerRemoveStream(mv->sound.get());
    return -1;
  }
  if (mv->broken) {
    mv->atEnd = true;
  } else {
    ShowBuffer(*mv, 0);
    mv->shownSinceSeek = true;
    mv->lastShownPts = firstPts;
    mv->thread = std::thread(DecodeLoop, mv.get());
  }
  const int image = mv->image;
  Movies()[image] = std::move(mv);
  return image;
}

void CloseMovieOfImage(int image) {
  auto& movies = Movies();
  auto it = movies.find(image);
  if (it == movies.end()) return;
  std::unique_ptr<Movie> mv = std::move(it->second);
  movies.erase(it);
  CloseMovie(std::move(mv));
}

void CloseAllMovies() {
  auto& movies = Movies();
  while (!movies.empty()) CloseMovieOfImage(movies.begin()->first);
}

void StepMovies() {
  const int64_t now = DxMicroCount();
  const int64_t delta = gLastStepMicros < 0 ? 0 : std::clamp<int64_t>(now - gLastStepMicros, 0, kMaxStepMicros);
  gLastStepMicros = now;
  // One budget for all movies: two pictures of movies wait no longer than one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(gFrameWaitMicros.load());
  for (auto& [image, mv] : Movies()) {
    if (mv->playing) {
      const double advance = static_cast<double>(delta) * mv->speed;
      mv->timeUs = std::min<int64_t>(mv->timeUs + static_cast<int64_t>(advance), kMaxTimeMicros);
    }
    ShowDueFrame(*mv, deadline);
  }
}

void SetMovieFrameWaitForTests(int64_t micros) { gFrameWaitMicros.store(micros < 0 ? kFrameWaitMicros : micros); }

void SetMovieDecodeHookForTests(void (*hook)()) { gBeforeDecode.store(hook); }

}  // namespace platform

using platform::Movie;

int DxPlayMovie(int image, int, int) {
  Movie* mv = platform::FindMovie(image);
  if (mv == nullptr) return -1;
  mv->playing = !mv->broken;
  platform::UpdateSound(*mv);
  return 0;
}

int DxPauseMovie(int image, int) {
  Movie* mv = platform::FindMovie(image);
  if (mv == nullptr) return -1;
  mv->playing = false;
  platform::UpdateSound(*mv);
  return 0;
}

int DxSeekMovie(int image, int milliseconds) {
  Movie* mv = platform::FindMovie(image);
  if (mv == nullptr) return -1;
  if (mv->broken) return 0;
  mv->timeUs = int64_t{std::max(milliseconds, 0)} * 1000;
  mv->shownSinceSeek = false;
  {
    std::lock_guard<std::mutex> lock(mv->m);
    for (int i = 0; i < mv->queued; ++i) mv->freeList[mv->freeCount++] = mv->queue[i].buffer;
    mv->queued = 0;
    ++mv->generation;
    mv->seekPending = true;
    mv->seekUs = mv->timeUs;
    mv->clockUs = mv->timeUs;
    mv->lastSkippedPts = -1;
    mv->atEnd = false;
  }
  mv->cv.notify_all();
  return 0;
}

int DxSetMovieSpeed(int image, double speed) {
  Movie* mv = platform::FindMovie(image);
  if (mv == nullptr) return -1;
  mv->speed = std::isfinite(speed) ? std::clamp(speed, 0.01, 100.0) : 1.0;
  if (mv->soundDecoder) {
    std::lock_guard<std::mutex> lock(mv->m);
    mv->audioRate = platform::AudioRateFor(*mv);
  }
  mv->cv.notify_all();
  return 0;
}

int DxSetMovieVolume(int image, int volume) {
  Movie* mv = platform::FindMovie(image);
  if (mv == nullptr) return -1;
  if (mv->sound) mv->sound->gain.store(static_cast<float>(std::clamp(volume, 0, 10000)) / 10000.0f);
  return 0;
}

int DxMovieTimeMs(int image) {
  Movie* mv = platform::FindMovie(image);
  return mv == nullptr ? -1 : platform::Saturate(mv->timeUs / 1000);
}

int DxMovieState(int image) {
  Movie* mv = platform::FindMovie(image);
  return mv == nullptr ? -1 : (mv->playing ? 1 : 0);
}

int DxMovieFrameCount(int image) {
  Movie* mv = platform::FindMovie(image);
  return mv == nullptr ? -1 : platform::Saturate(mv->info.frameCount);
}

int DxMovieFrameTime(int image) {
  Movie* mv = platform::FindMovie(image);
  return mv == nullptr ? -1 : platform::Saturate(mv->info.frameTimeUs);
}
