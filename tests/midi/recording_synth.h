// A synth that records every message with the time it was sent (milliseconds of frames rendered
// before it) and renders a constant level, so gains can be read off its output.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/midi_sequencer.h"

struct RecordedMessage {
  double ms;
  uint8_t status, data1, data2;
  int kind() const { return status & 0xF0; }
  int channel() const { return status & 0x0F; }
  bool IsNoteOn() const { return kind() == 0x90 && data2 != 0; }
};

class RecordingSynth : public platform::MidiSynthTarget {
 public:
  explicit RecordingSynth(int rate = 48000, bool keep = true) : rate_(rate), keep_(keep) {}
  void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
    ++sent;
    if (keep_) messages.push_back({frames_ * 1000.0 / rate_, status, data1, data2});
  }
  void Render(float* out, int frames) override {
    for (int i = 0; i < 2 * frames; ++i) out[i] = level;
    frames_ += frames;
  }
  double ms() const { return frames_ * 1000.0 / rate_; }
  std::vector<RecordedMessage> NotesOn() const {
    std::vector<RecordedMessage> r;
    for (const auto& m : messages)
      if (m.IsNoteOn()) r.push_back(m);
    return r;
  }

  std::vector<RecordedMessage> messages;
  int64_t sent = 0;
  float level = 0.5f;

 private:
  int rate_;
  bool keep_;
  int64_t frames_ = 0;
};
