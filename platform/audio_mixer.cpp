// The software mixer: voices resampled linearly into interleaved stereo float, pulled by one SDL
// audio device (48 kHz, 1024-frame buffers) or rendered directly by tests.
#include "platform/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio_voice.h"
#include "platform/window_state.h"

namespace platform {
namespace {

// Streams added beyond this count are ignored by MixerAddStream.
constexpr int kMaxMixerStreams = 32;

// State shared by the main thread and the audio callback. dirtyList and graveyard are touched only
// by main-thread calls, published only under handover, and mix with mixCount only by the render
// side.
struct MixerState {
  // MixerCommit holds this lock while it copies; the render side only tries it, so the audio
  // thread never waits, and changes it misses are applied on a later buffer.
  std::mutex handover;
  // main thread
  std::vector<Voice*> dirtyList;
  // Published voices awaiting deletion; each stays here until the render side sets its released
  // flag, so the audio thread never touches freed memory.
  std::vector<Voice*> graveyard;
  // under the hand-over lock
  std::vector<Voice*> published;
  // mixer side
  Voice* mix[kMaxMixVoices] = {};
  // mix[0..mixCount) is kept dense, and each listed voice's mixSlot holds its index; an unlisted
  // voice has mixSlot -1.
  int mixCount = 0;
  // the extra source; the callback holds extraLock (try_lock) while it calls it
  std::mutex extraLock;
  MixerExtraSource extra = nullptr;
  void* extraUser = nullptr;
  // streams pulled from rings; the callback holds streamLock (try_lock) while it reads them
  std::mutex streamLock;
  MixerStream* streams[kMaxMixerStreams] = {};
  int streamCount = 0;
  // Output rate in Hz, which sets the step of every voice; changed only by EnsureAudioDevice and
  // MixerUseNoDevice.
  std::atomic<int> rate{48000};
  std::atomic<int> curve{0};
  SDL_AudioDeviceID device = 0;
  // Set by MixerUseNoDevice; from then on EnsureAudioDevice opens nothing and MixerRender is
  // driven by its caller.
  bool noDevice = false;
};

// Lives for the whole process: the audio thread may still run while static objects are destroyed.
MixerState& S() {
  static MixerState* state = new MixerState;
  return *state;
}

// Voice positions are 32.32 fixed point: the high half is the source frame and the low half the
// fraction. For example, (5 << 32) | 0x80000000 is frame 5 with a fraction of 0.5 after
// kFracScale.
constexpr uint64_t kFracMask = 0xFFFFFFFFu;
constexpr float kFracScale = 1.0f / 4294967296.0f;
// Gain changes are spread over this many output frames rather than applied at once; at 48 kHz that
// is about 5.3 ms.
constexpr int kRampFrames = 256;

// When every slot is taken, the voice is stopped and its endedSerial set, so it reports as ended
// just as one that played out.
void AddToMix(Voice* v) {
  MixerState& s = S();
  if (v->mixSlot >= 0) return;
  if (s.mixCount >= kMaxMixVoices) {
    v->cur.playing = false;
    v->endedSerial.store(v->cur.startSerial);
    return;
  }
  v->mixSlot = s.mixCount;
  s.mix[s.mixCount++] = v;
}

// Swap-remove: the last voice fills the freed slot, so the order of mix changes but removal costs
// O(1).
void RemoveFromMix(Voice* v) {
  MixerState& s = S();
  if (v->mixSlot < 0) return;
  int slot = v->mixSlot;
  Voice* last = s.mix[--s.mixCount];
  s.mix[slot] = last;
  last->mixSlot = slot;
  s.mix[s.mixCount] = nullptr;
  v->mixSlot = -1;
}

// Applies the published changes (audio thread, under the hand-over lock).
void ApplyPublished() {
  MixerState& s = S();
  const int rate = s.rate.load();
  for (Voice* v : s.published) {
    const VoiceParams& n = v->shared;
    if (n.deleted) {
      RemoveFromMix(v);
      v->released = true;
      continue;
    }
    const bool restart = n.startSerial != v->cur.startSerial;
    const bool wasMixing = v->mixSlot >= 0;
    const float oldTarget = v->cur.gain;
    v->cur = n;
    // Source frames per output frame in 32.32. For example, 44100 Hz at a 48000 rate gives 0.91875
    // * 2^32. A frequency below 1 counts as 1, and the step is never 0, so the position always
    // moves.
    v->step = (static_cast<uint64_t>(std::max(n.frequency, 1)) << 32) / static_cast<uint64_t>(rate);
    if (v->step == 0) v->step = 1;
    // A restart of a silent voice starts at full target gain. Otherwise a new target, or one given
    // mid-ramp, starts a fresh 256-frame ramp from the current gain: 0.2 towards 1.0 steps by
    // 0.003125 a frame.
    if (restart && !wasMixing) {
      v->gainNow = n.gain;
      v->rampLeft = 0;
    } else if (n.gain != oldTarget || v->rampLeft > 0) {
      v->rampLeft = kRampFrames;
      v->gainStep = (n.gain - v->gainNow) / kRampFrames;
    }
    if (!n.playing) {
      RemoveFromMix(v);
      continue;
    }
    if (restart) {
      // A negative start frame plays from 0, and the fraction is cleared.
      int64_t start = std::max<int64_t>(0, n.startFrame);
      v->pos = static_cast<uint64_t>(start) << 32;
      v->positionFrame.store(start);
      AddToMix(v);
    }
  }
  s.published.clear();
}

// Makes the window of a streamed voice begin at `frame`, keeping what it holds from there on.
// False when the decoder gives nothing at that frame.
bool FillWindow(Voice& v, int64_t frame) {
  // A seek is needed only when the frame lies outside the window and the decoder is not already at
  // it. Reading straight on past the window therefore continues without seeking.
  const int ch = v.source->channels;
  int keep = 0;
  if (frame >= v.windowStart && frame < v.windowStart + v.windowFrames) {
    int offset = static_cast<int>(frame - v.windowStart);
    keep = v.windowFrames - offset;
    // The regions overlap, hence memmove. For example, windowStart 1000 with 500 frames and frame
    // 1400 keeps 100 frames and reads kStreamWindowFrames - 100 more.
    std::memmove(v.window.data(), v.window.data() + static_cast<size_t>(offset) * ch,
                 static_cast<size_t>(keep) * ch * sizeof(float));
  } else if (v.decoderAt != frame) {
    if (!v.decoder->Seek(frame)) {
      // A failed seek empties the window and sets decoderAt to -1, so the next fill seeks again.
      v.windowFrames = 0;
      v.decoderAt = -1;
      return false;
    }
    v.decoderAt = frame;
  }
  v.windowStart = frame;
  int want = kStreamWindowFrames - keep;
  int got = v.decoder->Read(v.window.data() + static_cast<size_t>(keep) * ch, want);
  v.decoderAt += got;
  v.windowFrames = keep + got;
  // A short read is taken as the end of the stream; this fixes knownEnd for RenderVoice.
  if (got < want) v.knownEnd = v.windowStart + v.windowFrames;
  return v.windowFrames > 0;
}

// Specialised by channel count and ramping, so the inner loop has no branches. Each output frame
// interpolates linearly between frames i and i+1, so the caller must ensure frame i+1 exists. Mono
// is copied to both outputs.
template <int CH, bool RAMP>
void MixRun(const float* d, uint64_t pos, uint64_t step, float* out, int n, float& gain, float gainStep) {
  float g = gain;
  for (int k = 0; k < n; ++k) {
    const size_t i = static_cast<size_t>(pos >> 32);
    const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
    if constexpr (CH == 1) {
      const float a = d[i];
      const float smp = (a + (d[i + 1] - a) * f) * g;
      out[2 * k] += smp;
      out[2 * k + 1] += smp;
    } else {
      const float l = d[2 * i], r = d[2 * i + 1];
      out[2 * k] += (l + (d[2 * i + 2] - l) * f) * g;
      out[2 * k + 1] += (r + (d[2 * i + 3] - r) * f) * g;
    }
    pos += step;
    if constexpr (RAMP) g += gainStep;
  }
  gain = g;
}

void MixFrames(Voice& v, const float* data, int64_t base, float* out, int n) {
  const float* d = data + static_cast<size_t>(0);
  // The position is made relative to the first frame in data, which is the window start for
  // streamed sources and 0 otherwise.
  uint64_t rel = v.pos - (static_cast<uint64_t>(base) << 32);
  const bool ramp = v.rampLeft > 0;
  if (v.source->channels == 1) {
    if (ramp) MixRun<1, true>(d, rel, v.step, out, n, v.gainNow, v.gainStep);
    else MixRun<1, false>(d, rel, v.step, out, n, v.gainNow, 0.0f);
  } else {
    if (ramp) MixRun<2, true>(d, rel, v.step, out, n, v.gainNow, v.gainStep);
    else MixRun<2, false>(d, rel, v.step, out, n, v.gainNow, 0.0f);
  }
  // The position advances exactly as far as MixRun's own copy of it did.
  v.pos += v.step * static_cast<uint64_t>(n);
  if (ramp) {
    v.rampLeft -= n;
    // Once the ramp ends, the gain snaps to the target, dropping rounding drift from the repeated
    // additions.
    if (v.rampLeft <= 0) {
      v.rampLeft = 0;
      v.gainNow = v.cur.gain;
    }
  }
}

// Adds the voice into `out`; false once its play has ended.
bool RenderVoice(Voice& v, float* out, int frames) {
  const SoundSource& src = *v.source;
  const int ch = src.channels;
  int done = 0;
  // Counts passes that produce no output; it is reset whenever frames are mixed.
  int idle = 0;
  while (done < frames) {
    // A loop whose data yields nothing makes no progress: stop rather than spin.
    if (++idle > 8) return false;
    const int64_t idx = static_cast<int64_t>(v.pos >> 32);
    // A stream of unknown length is treated as endless until a short read or a failed fill sets
    // knownEnd.
    const int64_t dataEnd = src.streamed ? (v.knownEnd >= 0 ? v.knownEnd : INT64_MAX) : src.frames;
    int64_t end = dataEnd;
    if (v.cur.loop && v.cur.loopEnd > 0 && v.cur.loopEnd < end) end = v.cur.loopEnd;
    int64_t loopStart = v.cur.loopStart;
    if (loopStart < 0 || loopStart >= end) loopStart = 0;
    if (idx >= end) {
      // A looping voice wraps past the end while keeping its fraction. With loopStart 100 and end
      // 1000, index 1003 becomes 103.
      if (!v.cur.loop || end <= 0) return false;
      int64_t span = end - loopStart;
      int64_t over = (idx - end) % span;
      v.pos = (static_cast<uint64_t>(loopStart + over) << 32) | (v.pos & kFracMask);
      continue;
    }
    const float* data;
    int64_t base, avail;
    if (src.streamed) {
      int64_t wEnd = v.windowStart + v.windowFrames;
      // A refill is needed when the index lies outside the window, or on its last frame while more
      // data may follow, since interpolation needs the next frame.
      bool need = idx < v.windowStart || idx >= wEnd ||
                  (idx + 1 == wEnd && idx + 1 < end && (v.knownEnd < 0 || wEnd < v.knownEnd));
      if (need && !FillWindow(v, idx)) {
        // Nothing could be read here, so this frame becomes the end; the next pass then wraps the
        // loop or ends the voice.
        v.knownEnd = idx;
        continue;
      }
      data = v.window.data();
      base = v.windowStart;
      avail = v.windowStart + v.windowFrames;
    } else {
      data = src.pcm.data();
      base = 0;
      avail = src.frames;
    }
    const int64_t limit = std::min(end, avail);
    // Output frames whose following source frame also lies before `limit`.
    int64_t n = 0;
    const uint64_t stop = static_cast<uint64_t>(limit - 1) << 32;
    // A rounded-up count of output frames whose position stays below limit-1, so frame i+1 stays
    // in range. For example, pos 10.5 with step 1.0 and limit 13 gives 2 frames, at 10.5 and 11.5.
    if (limit >= 1 && v.pos < stop) n = static_cast<int64_t>((stop - v.pos + v.step - 1) / v.step);
    if (n <= 0) {
      // The last frame before the end: it blends towards the loop start (or holds).
      const float* a = data + static_cast<size_t>(idx - base) * ch;
      const float* b = a;
      // Only in-memory looping sources blend into the loop start; streamed ones repeat the last
      // frame.
      if (v.cur.loop && !src.streamed && loopStart < src.frames) b = data + static_cast<size_t>(loopStart) * ch;
      const float f = static_cast<float>(static_cast<uint32_t>(v.pos)) * kFracScale;
      const float l = a[0] + (b[0] - a[0]) * f;
      const float r = ch == 2 ? a[1] + (b[1] - a[1]) * f : l;
      out[2 * done] += l * v.gainNow;
      out[2 * done + 1] += r * v.gainNow;
      if (v.rampLeft > 0) {
        v.gainNow += v.gainStep;
        if (--v.rampLeft == 0) v.gainNow = v.cur.gain;
      }
      v.pos += v.step;
      ++done;
      idle = 0;
      continue;
    }
    int count = static_cast<int>(std::min<int64_t>(n, frames - done));
    // The count is cut at the ramp's end, so later chunks run the cheaper non-ramp path.
    if (v.rampLeft > 0) count = std::min(count, v.rampLeft);
    MixFrames(v, data, base, out + 2 * done, count);
    done += count;
    idle = 0;
  }
  return true;
}

void AudioCallback(void*, Uint8* stream, int len) {
  // len is in bytes, 8 per stereo float frame, so a 1024-frame buffer is 8192 bytes.
  MixerRender(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// Runs under the handover lock, the same lock under which ApplyPublished sets released.
void FreeReleased() {
  MixerState& s = S();
  auto it = std::remove_if(s.graveyard.begin(), s.graveyard.end(), [](Voice* v) {
    if (!v->released) return false;
    delete v;
    return true;
  });
  s.graveyard.erase(it, s.graveyard.end());
}

}  // namespace

// The voice is only queued; the mixer first sees it after the next MixerCommit.
void MixerAddVoice(Voice* voice) { MixerMarkDirty(voice); }

void MixerMarkDirty(Voice* voice) {
  // The dirty flag keeps each voice in dirtyList at most once.
  if (voice->dirty) return;
  voice->dirty = true;
  S().dirtyList.push_back(voice);
}

void MixerRemoveVoice(Voice* voice) {
  MixerState& s = S();
  // The audio thread holds no pointer to an unpublished voice, so it is deleted at once.
  if (!voice->published) {
    // The mixer never saw it.
    if (voice->dirty) s.dirtyList.erase(std::remove(s.dirtyList.begin(), s.dirtyList.end(), voice), s.dirtyList.end());
    delete voice;
    return;
  }
  voice->want.deleted = true;
  voice->want.playing = false;
  MixerMarkDirty(voice);
  s.graveyard.push_back(voice);
}

void MixerCommit() {
  MixerState& s = S();
  std::lock_guard<std::mutex> lock(s.handover);
  // Each voice's params are copied whole under the lock, so the audio side never sees a
  // half-written update.
  for (Voice* v : s.dirtyList) {
    v->dirty = false;
    v->shared = v->want;
    if (!v->published || std::find(s.published.begin(), s.published.end(), v) == s.published.end())
      s.published.push_back(v);
    v->published = true;
  }
  s.dirtyList.clear();
  FreeReleased();
}

void MixerRender(float* out, int frames) {
  MixerState& s = S();
  if (frames <= 0) return;
  // With no device, rendering happens on the caller's thread, so pending changes are committed
  // first.
  if (s.device == 0) MixerCommit();
  if (s.handover.try_lock()) {
    ApplyPublished();
    s.handover.unlock();
  }
  std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
  // Backwards, so that a swap-remove moves into slot i only a voice that has already been
  // rendered.
  for (int i = s.mixCount - 1; i >= 0; --i) {
    Voice* v = s.mix[i];
    if (!RenderVoice(*v, out, frames)) {
      // A finished voice reports position 0 and sets endedSerial to the startSerial of the play
      // that ended.
      v->cur.playing = false;
      v->positionFrame.store(0);
      v->endedSerial.store(v->cur.startSerial);
      RemoveFromMix(v);
    } else {
      v->positionFrame.store(static_cast<int64_t>(v->pos >> 32));
    }
  }
  // If the main thread holds the lock, streams are skipped for this buffer rather than waited for.
  if (s.streamLock.try_lock()) {
    for (int i = 0; i < s.streamCount; ++i) s.streams[i]->MixInto(out, frames);
    s.streamLock.unlock();
  }
  if (s.extraLock.try_lock()) {
    if (s.extra) s.extra(out, frames, s.rate.load(), s.extraUser);
    s.extraLock.unlock();
  }
  // Decoders give finite samples only; this second guard keeps a NaN from any source (it would
  // pass a clamp) away from the device.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::isfinite(out[i]) ? std::clamp(out[i], -1.0f, 1.0f) : 0.0f;
  if (s.device == 0) {
    // With no device the render runs on the main thread: deleted voices can go at once.
    std::lock_guard<std::mutex> lock(s.handover);
    FreeReleased();
  }
}

void SetMixerExtraSource(MixerExtraSource source, void* user) {
  MixerState& s = S();
  std::lock_guard<std::mutex> lock(s.extraLock);
  s.extra = source;
  s.extraUser = user;
}

// Capacity is at least one frame, and the ring holds two floats per frame.
MixerStream::MixerStream(int capacityFrames)
    : ring_(static_cast<size_t>(std::max(capacityFrames, 1)) * 2),
      capacity_(static_cast<uint64_t>(std::max(capacityFrames, 1))) {}

int MixerStream::Write(const float* stereo, int frames) {
  // writeAt_ and readAt_ only grow; their difference is the fill, and each is taken modulo
  // capacity to get a ring index.
  const uint64_t w = writeAt_.load(std::memory_order_relaxed);
  const uint64_t used = w - readAt_.load(std::memory_order_acquire);
  // Frames beyond the free space are dropped. For example, capacity 1000 with write 1500 and read
  // 900 accepts at most 400 frames.
  const int n = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(frames, 0)), capacity_ - used));
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>((w + static_cast<uint64_t>(i)) % capacity_) * 2;
    ring_[at] = stereo[2 * i];
    ring_[at + 1] = stereo[2 * i + 1];
  }
  // The release store makes the samples visible before the new count.
  writeAt_.store(w + static_cast<uint64_t>(n), std::memory_order_release);
  return n;
}

void MixerStream::MixInto(float* out, int frames) {
  // skipTo_ lets the read position jump forward. A paused stream still takes the jump but consumes
  // nothing else.
  uint64_t r = std::max(readAt_.load(std::memory_order_relaxed), skipTo_.load(std::memory_order_acquire));
  const uint64_t w = writeAt_.load(std::memory_order_acquire);
  if (playing.load(std::memory_order_relaxed)) {
    const int n = static_cast<int>(std::min<uint64_t>(w - r, static_cast<uint64_t>(frames)));
    const float g = gain.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
      const size_t at = static_cast<size_t>((r + static_cast<uint64_t>(i)) % capacity_) * 2;
      out[2 * i] += ring_[at] * g;
      out[2 * i + 1] += ring_[at + 1] * g;
    }
    r += static_cast<uint64_t>(n);
  }
  readAt_.store(r, std::memory_order_release);
}

void MixerAddStream(MixerStream* stream) {
  MixerState& s = S();
  std::lock_guard<std::mutex> lock(s.streamLock);
  if (s.streamCount < kMaxMixerStreams) s.streams[s.streamCount++] = stream;
}

void MixerRemoveStream(MixerStream* stream) {
  MixerState& s = S();
  std::lock_guard<std::mutex> lock(s.streamLock);
  for (int i = 0; i < s.streamCount; ++i) {
    if (s.streams[i] != stream) continue;
    // Swap-remove; the order of streams is not kept.
    s.streams[i] = s.streams[--s.streamCount];
    s.streams[s.streamCount] = nullptr;
    return;
  }
}

int MixerOutputRate() { return S().rate.load(); }

void EnsureAudioDevice() {
  MixerState& s = S();
  if (s.noDevice || s.device != 0) return;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  platform::PrepareSdlInit();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    // With no allowed changes SDL converts to the requested format, so the mixer always renders 48
    // kHz stereo float.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s.device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (s.device == 0) {
    // No usable device: the dummy driver keeps time, so playback and its reports go on unheard.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::PrepareSdlInit();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s.device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
  }
  s.rate.store(48000);
  // Unpausing starts the callback.
  SDL_PauseAudioDevice(s.device, 0);
}

void CloseAudioDevice() {
  MixerState& s = S();
  if (s.device == 0) return;
  SDL_CloseAudioDevice(s.device);
  // With device 0, MixerRender commits and frees on its caller's thread.
  s.device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerUseNoDevice(int rate) {
  MixerState& s = S();
  CloseAudioDevice();
  s.noDevice = true;
  // The rate is clamped to 8000..384000; rendering is then driven only by direct calls to
  // MixerRender.
  s.rate.store(std::clamp(rate, 8000, 384000));
}

// Any value other than 1 selects curve 0.
void SetMixerVolumeCurve(int curve) { S().curve.store(curve == 1 ? 1 : 0); }

float GainForVolume(int volume) {
  volume = std::clamp(volume, 0, 255);
  // Curve 1 maps 0..100 linearly, capping above 100; curve 0 maps 0..255. Squaring gives, for
  // example, 128 to about 0.252 on curve 0, and 50 to 0.25 on curve 1.
  double g = S().curve.load() == 1 ? std::min(volume, 100) / 100.0 : volume / 255.0;
  return static_cast<float>(g * g);
}

}  // namespace platform
