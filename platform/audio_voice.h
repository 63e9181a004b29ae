// The voices the mixer plays: one per sound handle. Internal to platform/.
//
// Hand-over: the main thread edits `want` and marks the voice dirty; MixerCommit copies every
// dirty voice's `want` into `shared` under the hand-over lock (when the frame is presented, and
// before each test render); the audio callback takes that lock with try_lock only and applies
// `shared` to `cur`, so it sees whole frames of changes and never waits. The mixer reports the
// end of a play through `endedSerial` and its position through `positionFrame`.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_decoder.h"

namespace platform {

struct SoundSource {
  AudioImage image;         // the file image (kept for streamed voices and clones)
  std::vector<float> pcm;   // decoded whole, interleaved; empty when streamed
  bool streamed = false;
  int channels = 0;
  int rate = 0;
  int64_t frames = -1;      // decoded length; streamed: the stream's own statement, -1 unknown
};

struct VoiceParams {
  uint32_t startSerial = 0;  // bumped by every start (and by a seek while playing)
  bool playing = false;
  bool loop = false;
  int64_t startFrame = 0;    // where the start (or seek) begins
  float gain = 1.0f;
  int frequency = 0;         // playback rate in Hz
  int64_t loopStart = 0;     // source frames
  int64_t loopEnd = 0;       // 0: the end of the data
  bool deleted = false;
};

struct Voice {
  std::shared_ptr<SoundSource> source;
  // --- main thread ---
  VoiceParams want;
  int volume = 255;
  bool dirty = false;
  bool published = false;    // the mixer may know it
  uint64_t startOrder = 0;   // for taking over the oldest once-played voice
  // --- under the hand-over lock ---
  VoiceParams shared;
  bool released = false;     // the mixer has let go of a deleted voice
  // --- mixer side ---
  VoiceParams cur;
  std::unique_ptr<AudioDecoder> decoder;  // streamed: this voice's own decoder
  std::vector<float> window;              // streamed: decoded frames [windowStart, +windowFrames)
  int64_t windowStart = 0;
  int windowFrames = 0;
  int64_t decoderAt = 0;                  // the frame the decoder reads next
  int64_t knownEnd = -1;                  // streamed: where decoding ended (-1 not seen yet)
  uint64_t pos = 0;                       // 32.32 fixed-point source frame
  uint64_t step = 0;                      // 32.32 source frames per output frame
  float gainNow = 1.0f;
  float gainStep = 0.0f;
  int rampLeft = 0;
  int mixSlot = -1;
  // --- reports from the mixer ---
  std::atomic<uint32_t> endedSerial{0};
  std::atomic<int64_t> positionFrame{0};
};

// Streamed voices keep this many decoded frames.
constexpr int kStreamWindowFrames = 4096;
// Voices mixed at once.
constexpr int kMaxMixVoices = 256;

// Registers a new voice with the mixer (main thread). The mixer never sees it before a commit.
void MixerAddVoice(Voice* voice);
// Marks the voice deleted; it is freed once the mixer let go of it (main thread).
void MixerRemoveVoice(Voice* voice);
void MixerMarkDirty(Voice* voice);
// Opens the audio device unless it is open or tests asked for none.
void EnsureAudioDevice();
// Closes the device (library shutdown); the mixer keeps its voices.
void CloseAudioDevice();
// Volume curve: 0 gain (v / 255)^2, 1 (min(v, 100) / 100)^2.
void SetMixerVolumeCurve(int curve);
float GainForVolume(int volume);

}  // namespace platform
