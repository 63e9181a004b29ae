#include "platform/midi_sequencer.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr int kChannels = 16;
constexpr int kPercussionChannel = 9;
// A song shorter than this would loop without time passing: it plays once and ends instead.
constexpr int64_t kMinLoopUs = 1000;
// Messages one render call may send beyond one per frame. A song packing more into its time
// (thousands of notes per millisecond, looped) is slowed down instead of stalling the audio thread.
constexpr int kMessageAllowance = 2048;

}  // namespace

std::shared_ptr<const MidiSong> MidiSequencer::Start(std::shared_ptr<const MidiSong> song,
                                                     int64_t positionMs, int shift) {
  std::shared_ptr<const MidiSong> old = std::move(song_);
  song_ = std::move(song);
  if (song_ == nullptr) {
    state_ = State::kStopped;
    positionUs_ = 0;
    releasePending_ = true;
    return old;
  }
  // Clamped before scaling, so a script's INT_MAX cannot overflow; at or beyond the end: the end.
  positionMs = std::clamp<int64_t>(positionMs, 0, song_->lengthUs / 1000 + 1);
  positionUs_ = static_cast<double>(std::min(positionMs * 1000, song_->lengthUs));
  shift_ = shift;
  SeekIndex();
  state_ = State::kPlaying;
  releasePending_ = true;
  resetPending_ = true;
  return old;
}

std::shared_ptr<const MidiSong> MidiSequencer::Stop() {
  state_ = State::kStopped;
  positionUs_ = 0;
  next_ = 0;
  releasePending_ = true;
  resetPending_ = false;
  return std::move(song_);
}

void MidiSequencer::Pause() {
  if (state_ != State::kPlaying) return;
  state_ = State::kPaused;
  releasePending_ = true;
}

void MidiSequencer::Resume() {
  if (state_ == State::kPaused) state_ = State::kPlaying;
}

void MidiSequencer::SetTempo(double factor) {
  tempo_ = std::isnan(factor) ? 1.0 : std::clamp(factor, kMinTempo, kMaxTempo);
}

void MidiSequencer::SeekIndex() {
  const auto& events = song_->events;
  int64_t at = static_cast<int64_t>(positionUs_);
  next_ = static_cast<size_t>(
      std::lower_bound(events.begin(), events.end(), at,
                       [](const MidiEvent& e, int64_t t) { return e.timeUs < t; }) -
      events.begin());
}

void MidiSequencer::SendReleases(MidiSynthTarget& synth) {
  for (int c = 0; c < kChannels; ++c) {
    synth.Send(static_cast<uint8_t>(0xB0 | c), 64, 0);   // sustain off
    synth.Send(static_cast<uint8_t>(0xB0 | c), 123, 0);  // all notes off
  }
}

// Controllers, program and bend as a General MIDI device starts, so that a song does not inherit
// what the one before it set.
void MidiSequencer::SendChannelDefaults(MidiSynthTarget& synth) {
  for (int c = 0; c < kChannels; ++c) {
    uint8_t cc = static_cast<uint8_t>(0xB0 | c);
    synth.Send(cc, 121, 0);  // reset controllers (bend, modulation, expression, pedals)
    if (c != kPercussionChannel) {
      synth.Send(cc, 0, 0);  // bank 0 (the percussion channel keeps its drum bank)
      synth.Send(cc, 32, 0);
    }
    synth.Send(cc, 7, 100);  // volume
    synth.Send(cc, 10, 64);  // pan centre
    synth.Send(static_cast<uint8_t>(0xC0 | c), 0, 0);
  }
}

void MidiSequencer::SendEvent(MidiSynthTarget& synth, const MidiEvent& e) {
  int kind = e.status & 0xF0;
  if (kind <= 0xA0 && (e.status & 0x0F) != kPercussionChannel && shift_ != 0) {
    // Notes and key pressure move with the shift; a key pushed out of range is dropped, not
    // wrapped, on and off alike, so no note is left hanging.
    int key = e.data1 + shift_;
    if (key < 0 || key > 127) return;
    synth.Send(e.status, static_cast<uint8_t>(key), e.data2);
    return;
  }
  synth.Send(e.status, e.data1, e.data2);
}

void MidiSequencer::Render(MidiSynthTarget& synth, float* out, int frames, int rate) {
  if (releasePending_) {
    SendReleases(synth);
    releasePending_ = false;
  }
  if (resetPending_ && song_ != nullptr) {
    SendChannelDefaults(synth);
    // What the song set before the start position, in its order; its notes stay silent.
    for (size_t i = 0; i < next_; ++i) {
      const MidiEvent& e = song_->events[i];
      if ((e.status & 0xF0) >= 0xB0) SendEvent(synth, e);
    }
    resetPending_ = false;
  }
  if (rate <= 0) rate = 48000;
  synth.SetRate(rate);
  const double usPerFrame = 1e6 / rate;
  int budget = kMessageAllowance + frames;
  int done = 0;
  while (done < frames) {
    int count = frames - done;
    double target = -1;
    if (state_ == State::kPlaying && budget < 0) {
      synth.Render(out + 2 * done, count);  // the song waits for the next call
      break;
    }
    if (state_ == State::kPlaying) {
      const auto& events = song_->events;
      while (next_ < events.size() && events[next_].timeUs <= positionUs_ && budget-- > 0)
        SendEvent(synth, events[next_++]);
      if (budget < 0) continue;  // messages are still due: stall
      if (next_ == events.size() && positionUs_ >= static_cast<double>(song_->lengthUs)) {
        SendReleases(synth);
        if (song_->lengthUs < kMinLoopUs) {
          state_ = State::kStopped;
          positionUs_ = static_cast<double>(song_->lengthUs);
          continue;
        }
        for (int c = 0; c < kChannels; ++c) synth.Send(static_cast<uint8_t>(0xB0 | c), 121, 0);
        budget -= 3 * kChannels;
        positionUs_ = std::fmod(positionUs_ - song_->lengthUs, static_cast<double>(song_->lengthUs));
        next_ = 0;
        continue;
      }
      target = next_ < events.size() ? static_cast<double>(events[next_].timeUs)
                                     : static_cast<double>(song_->lengthUs);
      double toTarget = std::ceil((target - positionUs_) / tempo_ / usPerFrame);
      if (toTarget <= count) count = std::max(1, static_cast<int>(toTarget));
      else target = -1;  // the block ends before the target
    }
    synth.Render(out + 2 * done, count);
    if (state_ == State::kPlaying) {
      positionUs_ += count * usPerFrame * tempo_;
      // Rounding must not leave the position a hair short of the message it rendered up to.
      if (target >= 0) positionUs_ = std::max(positionUs_, target);
    }
    done += count;
  }
}

}  // namespace platform
