// Plays one MidiSong into a synth, frame-exact: the render call splits its block at the frames
// where messages fall due. Not thread-safe: the owner serialises the control calls (main thread)
// with Render (audio thread). Every message to the synth is sent from Render, so the synth is
// only ever touched by the thread that renders it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/midi_song.h"

namespace platform {

// The synth the sequencer drives: raw channel messages in, interleaved stereo frames out.
class MidiSynthTarget {
 public:
  virtual ~MidiSynthTarget() = default;
  virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Writes `frames` stereo frames (2 x frames floats) into `out`, overwriting it.
  virtual void Render(float* out, int frames) = 0;
  // The output rate the frames are wanted at (called before each Render; usually unchanged).
  virtual void SetRate(int) {}
};

class MidiSequencer {
 public:
  enum class State { kStopped, kPlaying, kPaused };
  static constexpr double kMinTempo = 0.01;
  static constexpr double kMaxTempo = 100.0;

  // Starts `song` at positionMs (clamped to 0..length: a position is never reached by looping)
  // with every key shifted by `shift` except on the percussion channel; returns the song that
  // was held, for the caller to free outside the render lock.
  std::shared_ptr<const MidiSong> Start(std::shared_ptr<const MidiSong> song, int64_t positionMs,
                                        int shift);
  // Ends playing and returns the song held (position 0 afterwards).
  std::shared_ptr<const MidiSong> Stop();
  void Pause();
  void Resume();
  // Clamped to kMinTempo..kMaxTempo; NaN counts as 1.
  void SetTempo(double factor);

  State state() const { return state_; }
  double tempo() const { return tempo_; }
  int shift() const { return shift_; }
  // Position in the song (song time, at its own tempo).
  // A block may step past the end before the next one wraps the song: report the end then.
  int64_t PositionUs() const {
    int64_t at = static_cast<int64_t>(positionUs_);
    return song_ ? std::min(at, song_->lengthUs) : at;
  }
  bool HasSong() const { return song_ != nullptr; }

  // Renders `frames` stereo frames into `out` at `rate`, sending the messages that fall due.
  // Allocates nothing.
  void Render(MidiSynthTarget& synth, float* out, int frames, int rate);

 private:
  void SendReleases(MidiSynthTarget& synth);
  void SendChannelDefaults(MidiSynthTarget& synth);
  void SendEvent(MidiSynthTarget& synth, const MidiEvent& e);
  void SeekIndex();

  std::shared_ptr<const MidiSong> song_;
  State state_ = State::kStopped;
  double positionUs_ = 0;
  double tempo_ = 1.0;
  int shift_ = 0;
  size_t next_ = 0;  // first event not yet sent
  // Work for the next Render: release the sounding notes; put every channel to its defaults and
  // send the controllers and programs that the song set before the start position.
  bool releasePending_ = false;
  bool resetPending_ = false;
};

}  // namespace platform
