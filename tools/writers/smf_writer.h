// Standard MIDI Files built from code, for the demo game, the tests and the benchmark.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

// One track chunk's events; each call takes the delta time in ticks before its event.
class SmfTrack {
 public:
  void Delta(uint32_t ticks);  // a variable-length number (values above 2^28 - 1 are cut)
  void Event(uint32_t delta, std::initializer_list<uint8_t> bytes);
  void NoteOn(uint32_t delta, int channel, int key, int velocity);
  void NoteOff(uint32_t delta, int channel, int key);
  void Program(uint32_t delta, int channel, int program);
  void Controller(uint32_t delta, int channel, int controller, int value);
  void Tempo(uint32_t delta, uint32_t usPerQuarter);
  void End(uint32_t delta);
  // Bytes as written, for damaged files.
  void Raw(std::initializer_list<uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// "MThd" with format, the number of tracks given and division, then one "MTrk" per track.
std::vector<uint8_t> BuildSmf(int format, int division, const std::vector<SmfTrack>& tracks);

// The demo's song: a melody (channel 0), a bass line (channel 1) and drums (channel 10) at
// 120 beats per minute, becoming 160 at 2 s; about 5 s long.
std::vector<uint8_t> BuildDemoSong();
