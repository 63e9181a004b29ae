// The MIDI player: a list of songs by number, one sequencer and one synth, mixed as one more voice
// of the audio mixer. Control calls come from the main thread; Mix runs on the audio thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/midi_sequencer.h"
#include "platform/midi_song.h"

namespace platform {

class MidiPlayer {
 public:
  explicit MidiPlayer(std::unique_ptr<MidiSynthTarget> synth);
  ~MidiPlayer();
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  // --- Main thread ---
  // Parses and keeps the song under `list`, replacing what it held; false (nothing changes)
  // when the image is not a playable file.
  bool AddSong(int list, const uint8_t* data, size_t size);
  void DeleteSong(int list);
  void ClearSongs();
  // The registered song of `list`, or null.
  std::shared_ptr<const MidiSong> FindSong(int list) const;
  // False when `list` holds no song (nothing changes).
  bool Play(int list, int64_t positionMs, int shift);
  void Stop();
  void Pause();
  void Restart();
  void SetTempo(double factor);
  // Attenuation -127 (silent) .. 0 (full); values beyond are clamped.
  void SetAttenuation(int value);
  // Amplitude of an attenuation: ((a + 127) / 127)^2 with a clamped to -127..0.
  static float AttenuationGain(int value);

  struct Status {
    MidiSequencer::State state = MidiSequencer::State::kStopped;
    int list = 0;  // the song started last, 0 after a stop
    int64_t positionMs = 0;
    double tempo = 1.0;
    int shift = 0;
  };
  Status GetStatus();

  // --- Audio thread ---
  // Adds `frames` stereo frames of the synth at `rate` into `out`. Never allocates, and never
  // waits: while a control call holds the player the synth renders on without advancing the song.
  void Mix(float* out, int frames, int rate);
  // The mixer's extra-source form of Mix (`user` is the player).
  static void MixSource(float* out, int frames, int rate, void* user);

 private:
  static constexpr int kBlockFrames = 1024;  // the mixer's buffer: one synth call per buffer

  std::unique_ptr<MidiSynthTarget> synth_;
  std::map<int, std::shared_ptr<const MidiSong>> songs_;  // main thread only
  std::mutex mutex_;                                      // guards sequencer_ and playingList_
  MidiSequencer sequencer_;
  int playingList_ = 0;
  std::atomic<float> targetGain_{1.0f};
  float gain_ = 1.0f;  // audio thread: ramps to targetGain_ across each block
  float block_[2 * kBlockFrames] = {};
};

// The process-wide player on FluidSynth with the General MIDI soundfont, registered with the
// mixer; made on the first call. Null when no soundfont loads or the synth cannot be made (a
// later call tries again). The soundfont is the file named by GRUX_SOUNDFONT when that is set,
// else "/usr/share/sounds/sf2/default-GM.sf2", else "/usr/share/sounds/sf2/TimGM6mb.sf2".
MidiPlayer* OpenMidiPlayer();

// A FluidSynth synth at `rate` with the soundfont at `path` (no audio driver, no player of its
// own, one synthesis thread); null when the soundfont does not load.
std::unique_ptr<MidiSynthTarget> CreateFluidSynth(const char* soundfontPath, int rate);

}  // namespace platform
