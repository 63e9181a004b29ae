// Standard MIDI Files read into one time-ordered list of channel messages, with every time already
// in microseconds through the file's tempo map, so that seeking, length and tempo factors are
// simple arithmetic on the list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct MidiEvent {
  int64_t timeUs;  // from the song's start, at the song's own tempo
  uint8_t status;  // channel message 0x80..0xEF
  uint8_t data1;
  uint8_t data2;   // 0 for the one-byte messages (program, channel pressure)
};

struct MidiSong {
  std::vector<MidiEvent> events;  // ordered by time; equal times keep track order, then file order
  int64_t lengthUs = 0;           // the latest track end (end-of-track meta or last event)
  int64_t lengthTicks = 0;
  int format = 0;
  int trackCount = 0;             // tracks read
  int division = 0;               // the header's division word as written
};

// Reads a file image. Null when it is not a Standard MIDI File at all (no header, no track, an
// unknown format). A damaged track is read as far as it is valid: chunk lengths beyond the image
// are cut to it, a running status before any status byte, a variable-length number of more than
// four bytes, a meta or system-exclusive length beyond the track, or a stray system byte ends the
// track there. Division 0 counts as 480 ticks per quarter note and a tempo of 0 as 500000 us;
// SMPTE divisions give ticks per second. Memory stays within a small multiple of `size`.
std::shared_ptr<const MidiSong> ParseMidiSong(const uint8_t* data, size_t size);

}  // namespace platform
