// The software mixer behind the sound operations: voices of decoded or streamed sounds, mixed into
// interleaved stereo float at the device rate, plus one extra source (the MIDI synthesizer).
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

// A sound the mixer pulls from a ring of interleaved stereo float at the mixer's rate (a movie's
// track). One producer thread writes; the audio thread reads. The ring is allocated once.
class MixerStream {
 public:
  explicit MixerStream(int capacityFrames);
  // Producer: copies up to `frames` frames; what does not fit is dropped. Returns frames taken.
  int Write(const float* stereo, int frames);
  // Producer: everything written so far is skipped by the mixer (after a seek).
  void DiscardWritten() { skipTo_.store(writeAt_.load()); }
  // Producer: frames written and not yet mixed (or skipped).
  uint64_t Buffered() const {
    const uint64_t w = writeAt_.load();
    return w - std::min(w, std::max(readAt_.load(), skipTo_.load()));
  }
  std::atomic<float> gain{1.0f};
  std::atomic<bool> playing{false};
  // Mixer side: adds up to `frames` frames into `out`; skips what was discarded even when paused.
  void MixInto(float* out, int frames);

 private:
  std::vector<float> ring_;
  uint64_t capacity_;
  std::atomic<uint64_t> writeAt_{0};
  std::atomic<uint64_t> readAt_{0};
  std::atomic<uint64_t> skipTo_{0};
};
// Main thread. After MixerRemoveStream returns the mixer no longer touches the stream.
void MixerAddStream(MixerStream* stream);
void MixerRemoveStream(MixerStream* stream);

// An extra source mixed into every output buffer after the voices (the MIDI synthesizer). Called on
// the audio thread, never allocates or waits: adds into `out` (interleaved stereo float, `frames`
// frames at `rate` Hz). Null removes it. Safe to call from the main thread at any time.
using MixerExtraSource = void (*)(float* out, int frames, int rate, void* user);
void SetMixerExtraSource(MixerExtraSource source, void* user);
// The output rate of the open device (48000, or what tests asked for).
int MixerOutputRate();
// Renders `frames` frames (the same function the audio callback calls); tests call it with no device.
void MixerRender(float* out, int frames);
// Publishes every sound change made on the main thread since the last commit, in one step. The
// frame's presentation calls it; MixerRender calls it itself while no device is open.
void MixerCommit();
// Tests: closes the device and renders only through MixerRender from now on, at `rate` Hz.
void MixerUseNoDevice(int rate);

}  // namespace platform
