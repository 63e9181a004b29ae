#include "platform/midi_player.h"

#include <algorithm>
#include <utility>

namespace platform {

MidiPlayer::MidiPlayer(std::unique_ptr<MidiSynthTarget> synth) : synth_(std::move(synth)) {}

MidiPlayer::~MidiPlayer() = default;

bool MidiPlayer::AddSong(int list, const uint8_t* data, size_t size) {
  std::shared_ptr<const MidiSong> song = ParseMidiSong(data, size);
  if (song == nullptr) return false;
  // The old song may be the one playing: the sequencer holds its own reference, so it is freed
  // here (main thread) only when nothing plays it any more.
  songs_[list] = std::move(song);
  return true;
}

void MidiPlayer::DeleteSong(int list) { songs_.erase(list); }

void MidiPlayer::ClearSongs() { songs_.clear(); }

std::shared_ptr<const MidiSong> MidiPlayer::FindSong(int list) const {
  auto it = songs_.find(list);
  return it == songs_.end() ? nullptr : it->second;
}

bool MidiPlayer::Play(int list, int64_t positionMs, int shift) {
  std::shared_ptr<const MidiSong> song = FindSong(list);
  if (song == nullptr) return false;
  std::shared_ptr<const MidiSong> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = sequencer_.Start(std::move(song), positionMs, shift);
    playingList_ = list;
  }
  return true;  // `old` is freed here, outside the lock and off the audio thread
}

void MidiPlayer::Stop() {
  std::shared_ptr<const MidiSong> old;
  std::lock_guard<std::mutex> lock(mutex_);
  old = sequencer_.Stop();
  playingList_ = 0;
  // The lock is released before `old` (declared first) is destroyed.
}

void MidiPlayer::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  sequencer_.Pause();
}

void MidiPlayer::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  sequencer_.Resume();
}

void MidiPlayer::SetTempo(double factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  sequencer_.SetTempo(factor);
}

float MidiPlayer::AttenuationGain(int value) {
  float level = (static_cast<float>(std::clamp(value, -127, 0)) + 127.0f) / 127.0f;
  return level * level;
}

void MidiPlayer::SetAttenuation(int value) { targetGain_.store(AttenuationGain(value)); }

MidiPlayer::Status MidiPlayer::GetStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  Status s;
  s.state = sequencer_.state();
  s.list = playingList_;
  s.positionMs = sequencer_.PositionUs() / 1000;
  s.tempo = sequencer_.tempo();
  s.shift = sequencer_.shift();
  return s;
}

void MidiPlayer::Mix(float* out, int frames, int rate) {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  float target = targetGain_.load();
  for (int done = 0; done < frames;) {
    int count = std::min(kBlockFrames, frames - done);
    if (lock.owns_lock()) {
      sequencer_.Render(*synth_, block_, count, rate);
    } else {
      synth_->SetRate(rate);
      synth_->Render(block_, count);
    }
    // A linear ramp to the new gain over the block, so volume steps do not click.
    float step = (target - gain_) / static_cast<float>(count);
    float* o = out + 2 * done;
    for (int i = 0; i < count; ++i) {
      gain_ += step;
      o[2 * i] += block_[2 * i] * gain_;
      o[2 * i + 1] += block_[2 * i + 1] * gain_;
    }
    gain_ = target;
    done += count;
  }
}

void MidiPlayer::MixSource(float* out, int frames, int rate, void* user) {
  static_cast<MidiPlayer*>(user)->Mix(out, frames, rate);
}

}  // namespace platform
