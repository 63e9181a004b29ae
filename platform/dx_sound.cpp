/*
 * Keeps a table from sound handles to mixer voices and turns each Dx call into changes on a
 * voice's `want` settings, which are then flagged to the mixer with MixerMarkDirty. Loading
 * decodes a file image into a shared SoundSource, either whole into PCM or kept compressed for
 * streaming, then wraps it in a Voice that NewHandle registers with both the table and the mixer.
 * Clones share the source but get their own voice and, for streamed data, their own decoder.
 * Playing state compares the start serial the game last asked for with the serial the mixer
 * reports as ended, so an old end report never stops a newer start.
 */
#include "platform/dx_sound.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "platform/audio_mixer.h"
#include "platform/audio_voice.h"
#include "platform/dx_file.h"
#include "platform/handle_kinds.h"

namespace {

using platform::Voice;

// nextSerial cycles from 1 up to kHandleSerialMask; startCounter orders starts so the oldest
// playing voice can be found.
struct SoundTable {
  std::unordered_map<int, Voice*> voices;
  int nextSerial = 1;
  int holdMode = 0;
  int loadOption = 0;
  uint64_t startCounter = 0;
};

// Allocated on first use and never freed.
SoundTable& Sounds() {
  static SoundTable* table = new SoundTable;
  return *table;
}

// Handles of another kind are rejected before the map lookup.
Voice* Find(int handle) {
  if (platform::KindOfHandle(handle) != platform::HandleKind::Sound) return nullptr;
  auto it = Sounds().voices.find(handle);
  return it == Sounds().voices.end() ? nullptr : it->second;
}

// A voice stays playing until the mixer stores the current startSerial in endedSerial; each new
// start bumps startSerial, which makes an earlier end report stale.
bool MainPlaying(const Voice* v) {
  return v->want.playing && v->endedSerial.load() != v->want.startSerial;
}

int DeleteSound(int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  Sounds().voices.erase(handle);
  platform::MixerRemoveVoice(v);
  return 0;
}

// The deleter is registered with the first handle made. Serials that still map to a live handle
// after wrapping are skipped. Gain is set before the voice reaches the mixer.
int NewHandle(Voice* v) {
  static bool registered = false;
  if (!registered) {
    platform::RegisterHandleDeleter(platform::HandleKind::Sound, DeleteSound);
    registered = true;
  }
  SoundTable& t = Sounds();
  int handle;
  do {
    handle = platform::MakeHandle(platform::HandleKind::Sound, t.nextSerial);
    t.nextSerial = t.nextSerial >= platform::kHandleSerialMask ? 1 : t.nextSerial + 1;
  } while (t.voices.count(handle));
  t.voices[handle] = v;
  v->want.gain = platform::GainForVolume(v->volume);
  platform::MixerAddVoice(v);
  return handle;
}

// A voice of its own over `source`: streamed sources get their own decoder and window.
Voice* MakeVoice(const std::shared_ptr<platform::SoundSource>& source) {
  // If the decoder cannot be opened, the unique_ptr frees the voice and nullptr is returned.
  auto v = std::make_unique<Voice>();
  v->source = source;
  v->want.frequency = source->rate;
  if (source->streamed) {
    v->decoder = platform::OpenAudioDecoder(source->image);
    if (!v->decoder) return nullptr;
    v->window.assign(static_cast<size_t>(platform::kStreamWindowFrames) * source->channels, 0.0f);
  }
  return v.release();
}

int LoadImage(platform::AudioImage image, bool streamed) {
  std::unique_ptr<platform::AudioDecoder> decoder = platform::OpenAudioDecoder(image);
  if (!decoder) return -1;
  auto source = std::make_shared<platform::SoundSource>();
  source->image = image;
  source->channels = decoder->channels();
  source->rate = decoder->rate();
  // The buffer grows by one 4096-frame chunk ahead of each read, and the surplus is trimmed once
  // the data ends.
  constexpr int kChunk = 4096;
  if (!streamed) {
    // Decoded whole up to ten minutes; the length is what the data gives, never a header's claim.
    const int64_t maxFrames = static_cast<int64_t>(source->rate) * 600;
    std::vector<float>& pcm = source->pcm;
    int64_t frames = 0;
    for (;;) {
      pcm.resize(static_cast<size_t>(frames + kChunk) * source->channels);
      int got = decoder->Read(pcm.data() + static_cast<size_t>(frames) * source->channels, kChunk);
      if (got <= 0) break;
      frames += got;
      if (frames > maxFrames) {
        streamed = true;
        break;
      }
    }
    if (!streamed) {
      pcm.resize(static_cast<size_t>(frames) * source->channels);
      pcm.shrink_to_fit();
      source->frames = frames;
      // An image that decodes to no frames is rejected.
      if (frames == 0) return -1;
    } else {
      std::vector<float>().swap(pcm);
    }
  }
  if (streamed) {
    // Something must decode, or the image is no sound.
    std::vector<float> probe(static_cast<size_t>(kChunk) * source->channels);
    if (decoder->Read(probe.data(), kChunk) <= 0) return -1;
    source->streamed = true;
    // This may be negative when the length is unknown; DxGetSoundLength then returns -1.
    source->frames = decoder->StatedLength();
  }
  Voice* v = MakeVoice(source);
  if (!v) return -1;
  platform::EnsureAudioDevice();
  return NewHandle(v);
}

// The product is computed in 64 bits: 1500 ms at 44100 Hz gives 66150 frames.
int64_t MsToFrames(int ms, int rate) { return static_cast<int64_t>(ms) * rate / 1000; }

}  // namespace

int DxSelectVolumeCurve(int curve) {
  platform::SetMixerVolumeCurve(curve);
  // Gain derives from the stored 0..255 volume, so every voice is recomputed under the new curve.
  for (auto& [handle, v] : Sounds().voices) {
    v->want.gain = platform::GainForVolume(v->volume);
    platform::MixerMarkDirty(v);
  }
  return 0;
}

int DxSetSoundHoldMode(int mode) {
  Sounds().holdMode = mode;
  return 0;
}

int DxSetSoundLoadOption(int option) {
  Sounds().loadOption = option;
  return 0;
}

int DxLoadSound(const void* fileImage, int64_t size, int, int) {
  if (!fileImage || size <= 0) return -1;
  const auto* bytes = static_cast<const unsigned char*>(fileImage);
  auto image = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + size);
  return LoadImage(image, Sounds().holdMode >= 2);
}

int DxLoadMusicStream(const char* path) {
  if (!path) return -1;
  int file = DxFileOpen(path, 0);
  // The file handle is deleted on every path after a successful open, before success is checked.
  if (file <= 0) return -1;
  int64_t size = DxFileHandleSize(file);
  std::vector<unsigned char> data;
  bool ok = size > 0 && size <= INT32_MAX;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    ok = DxFileRead(data.data(), size, file) == size;
  }
  DxDeleteHandle(file);
  if (!ok) return -1;
  return LoadImage(std::make_shared<const std::vector<unsigned char>>(std::move(data)), true);
}

int DxCloneSound(int handle, int) {
  Voice* from = Find(handle);
  if (!from) return -1;
  Voice* v = MakeVoice(from->source);
  if (!v) return -1;
  v->volume = from->volume;
  v->want.frequency = from->want.frequency;
  v->want.loopStart = from->want.loopStart;
  v->want.loopEnd = from->want.loopEnd;
  return NewHandle(v);
}

int DxStartSound(int handle, int type, int fromTop) {
  Voice* v = Find(handle);
  if (!v) return -1;
  const bool loop = type == 3;
  // A sound that is already playing and started without fromTop keeps its position; only its loop
  // flag changes.
  if (MainPlaying(v) && fromTop == 0) {
    v->want.loop = loop;
    platform::MixerMarkDirty(v);
    return 0;
  }
  // A voice that is already playing holds its own slot, so only a fresh start needs a free one.
  // Looping voices are never taken over, so when every playing voice loops the start fails.
  if (!MainPlaying(v)) {
    // At most kMaxMixVoices play: a start beyond takes over the oldest once-played voice.
    int playing = 0;
    Voice* oldest = nullptr;
    for (auto& [h, other] : Sounds().voices) {
      if (other == v || !MainPlaying(other)) continue;
      ++playing;
      if (!other->want.loop && (!oldest || other->startOrder < oldest->startOrder)) oldest = other;
    }
    if (playing >= platform::kMaxMixVoices) {
      if (!oldest) return -1;
      oldest->want.playing = false;
      platform::MixerMarkDirty(oldest);
    }
  }
  if (fromTop) v->want.startFrame = 0;
  v->want.loop = loop;
  v->want.playing = true;
  // A new serial makes an earlier end report stale, so the voice counts as playing again.
  ++v->want.startSerial;
  v->startOrder = ++Sounds().startCounter;
  platform::MixerMarkDirty(v);
  return 0;
}

int DxStopSound(int handle, int) {
  Voice* v = Find(handle);
  if (!v) return -1;
  if (!v->want.playing) return 0;
  // The mixer's position is saved so that a later start with fromTop 0 resumes there. A sound that
  // has already ended keeps its old startFrame.
  if (MainPlaying(v)) v->want.startFrame = v->positionFrame.load();
  v->want.playing = false;
  platform::MixerMarkDirty(v);
  return 0;
}

int DxIsSoundPlaying(int handle) {
  Voice* v = Find(handle);
  return v && MainPlaying(v) ? 1 : 0;
}

int DxSetSoundVolume(int volume, int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  v->volume = std::clamp(volume, 0, 255);
  v->want.gain = platform::GainForVolume(v->volume);
  platform::MixerMarkDirty(v);
  return 0;
}

int DxGetSoundFrequency(int handle) {
  Voice* v = Find(handle);
  return v ? v->want.frequency : -1;
}

int DxSetSoundFrequency(int frequency, int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  // At a 48000 Hz output rate the upper limit is 768000 Hz.
  if (frequency <= 0) frequency = v->source->rate;
  const int maxRate = 16 * platform::MixerOutputRate();
  v->want.frequency = std::clamp(frequency, 100, maxRate);
  platform::MixerMarkDirty(v);
  return 0;
}

int DxSetSoundPosition(int ms, int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  v->want.startFrame = std::max<int64_t>(0, MsToFrames(ms, v->source->rate));
  // While playing, a new serial makes the mixer take up the new startFrame as a fresh start.
  if (MainPlaying(v)) ++v->want.startSerial;
  platform::MixerMarkDirty(v);
  return 0;
}

int DxGetSoundPosition(int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  int64_t frame = MainPlaying(v) ? v->positionFrame.load() : v->want.startFrame;
  // 66150 frames at 44100 Hz gives 1500 ms; the result is capped at INT_MAX.
  return static_cast<int>(std::min<int64_t>(frame * 1000 / v->source->rate, INT_MAX));
}

int DxGetSoundLength(int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  if (v->source->frames < 0) return -1;
  return static_cast<int>(std::min<int64_t>(v->source->frames * 1000 / v->source->rate, INT_MAX));
}

int DxSetSoundLoopStartTime(int ms, int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  v->want.loopStart = std::max<int64_t>(0, MsToFrames(ms, v->source->rate));
  platform::MixerMarkDirty(v);
  return 0;
}

int DxSetSoundLoopStartSample(int sample, int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  v->want.loopStart = std::max(0, sample);
  platform::MixerMarkDirty(v);
  return 0;
}

int DxSetSoundLoopRange(int endSample, int handle) {
  Voice* v = Find(handle);
  if (!v) return -1;
  // 0 means the loop runs to the end of the sound.
  v->want.loopEnd = std::max(0, endSample);
  platform::MixerMarkDirty(v);
  return 0;
}

int DxDeleteAllSounds(int) {
  SoundTable& t = Sounds();
  // Each voice leaves the mixer before the table is cleared, so every old handle becomes unknown.
  for (auto& [handle, v] : t.voices) platform::MixerRemoveVoice(v);
  t.voices.clear();
  return 0;
}
