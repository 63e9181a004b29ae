// Songs shared by the MIDI tests.
#pragma once
#include <vector>

#include "tools/writers/smf_writer.h"

namespace miditest {

// Notes on at 500 ms and 2750 ms (the tempo doubles at 2 s), program 5 first; 3000 ms long.
inline std::vector<uint8_t> TempoChangeSong() {
  SmfTrack conductor;
  conductor.Tempo(0, 500000);
  conductor.Tempo(1920, 250000);
  conductor.End(960);
  SmfTrack notes;
  notes.Program(0, 0, 5);
  notes.NoteOn(480, 0, 60, 100);   // 500 ms
  notes.NoteOff(480, 0, 60);       // 1000 ms
  notes.NoteOn(2400, 0, 62, 100);  // tick 3360: 2000 + 1440 x 250000 / 480 us = 2750 ms
  notes.NoteOff(480, 0, 62);       // tick 3840: 3000 ms
  notes.End(0);
  return BuildSmf(1, 480, {conductor, notes});
}

}  // namespace miditest
