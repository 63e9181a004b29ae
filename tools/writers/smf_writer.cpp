/*
 * Builds Standard MIDI File bytes. SmfTrack appends events, each preceded by its variable-length
 * delta time, to its own byte vector. BuildSmf wraps the tracks in an MThd header and one
 * length-prefixed MTrk chunk each. BuildDemoSong assembles four tracks this way: a tempo track and
 * three instrument tracks, each twelve quarter notes long.
 */
#include "tools/writers/smf_writer.h"

namespace {

// Big-endian, most significant byte first.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

// Splits the value into 7-bit groups, least significant first, then emits them most significant
// first with bit 7 set on all but the last. Example: 200 gives groups 0x48 and 0x01, written as
// 0x81 0x48; 0 gives one byte 0x00. The 28-bit mask keeps it to at most four groups.
void SmfTrack::Delta(uint32_t ticks) {
  ticks &= 0x0FFFFFFF;
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(ticks & 0x7F);
    ticks >>= 7;
  } while (ticks != 0);
  while (n > 1) bytes_.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  bytes_.push_back(groups[0]);
}

void SmfTrack::Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  Delta(delta);
  bytes_.insert(bytes_.end(), bytes);
}

void SmfTrack::NoteOn(uint32_t delta, int channel, int key, int velocity) {
  // The channel is ORed into the status byte's low nibble; key and velocity are cast to a byte as
  // given.
  Event(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
}

void SmfTrack::NoteOff(uint32_t delta, int channel, int key) {
  // Note-off always carries velocity 64.
  Event(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64});
}

void SmfTrack::Program(uint32_t delta, int channel, int program) {
  Event(delta, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)});
}

void SmfTrack::Controller(uint32_t delta, int channel, int controller, int value) {
  Event(delta, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller), static_cast<uint8_t>(value)});
}

void SmfTrack::Tempo(uint32_t delta, uint32_t usPerQuarter) {
  // The tempo meta event holds microseconds per quarter as three big-endian bytes, e.g. 500000
  // gives 07 A1 20.
  Event(delta, {0xFF, 0x51, 3, static_cast<uint8_t>(usPerQuarter >> 16), static_cast<uint8_t>(usPerQuarter >> 8),
                static_cast<uint8_t>(usPerQuarter)});
}

void SmfTrack::End(uint32_t delta) { Event(delta, {0xFF, 0x2F, 0}); }

std::vector<uint8_t> BuildSmf(int format, int division, const std::vector<SmfTrack>& tracks) {
  // The header chunk's length is 6, followed by format, track count and division as 16-bit
  // big-endian numbers.
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  b.push_back(static_cast<uint8_t>(format >> 8));
  b.push_back(static_cast<uint8_t>(format));
  b.push_back(static_cast<uint8_t>(tracks.size() >> 8));
  b.push_back(static_cast<uint8_t>(tracks.size()));
  b.push_back(static_cast<uint8_t>(division >> 8));
  b.push_back(static_cast<uint8_t>(division));
  for (const SmfTrack& t : tracks) {
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    Put32(b, static_cast<uint32_t>(t.bytes().size()));
    b.insert(b.end(), t.bytes().begin(), t.bytes().end());
  }
  return b;
}

std::vector<uint8_t> BuildDemoSong() {
  constexpr int kQuarter = 480;
  SmfTrack conductor;
  conductor.Tempo(0, 500000);         // 120 beats per minute
  conductor.Tempo(4 * kQuarter, 375000);  // 160 from beat 4, at 2 s
  conductor.End(8 * kQuarter);

  SmfTrack melody;
  melody.Program(0, 0, 0);  // piano
  const int tune[] = {72, 76, 79, 76, 74, 77, 81, 77, 72, 76, 79, 84};
  // Each note sounds 440 ticks and the next waits 40 more, so every note takes exactly one
  // quarter: 12 quarters in all. The first note starts at tick 0.
  uint32_t rest = 0;
  for (int key : tune) {
    melody.NoteOn(rest, 0, key, 96);
    melody.NoteOff(kQuarter - 40, 0, key);
    rest = 40;
  }
  melody.End(0);

  SmfTrack bass;
  // The bass plays four notes of three quarters each, 20 ticks of rest included: 12 quarters, like
  // the melody.
  bass.Program(0, 1, 33);  // finger bass
  const int line[] = {48, 53, 55, 48};
  rest = 0;
  for (int key : line) {
    bass.NoteOn(rest, 1, key, 90);
    bass.NoteOff(3 * kQuarter - 20, 1, key);
    rest = 20;
  }
  bass.End(0);

  SmfTrack drums;
  rest = 0;
  for (int beat = 0; beat < 12; ++beat) {
    int key = beat % 2 == 0 ? 36 : 38;  // bass drum, snare
    drums.NoteOn(rest, 9, key, 100);
    drums.NoteOn(0, 9, 42, 70);  // closed hi-hat
    drums.NoteOff(120, 9, key);
    drums.NoteOff(0, 9, 42);
    // 120 ticks on plus 360 until the next beat makes one quarter per beat. Twelve quarters are 4
    // at 0.5 s plus 8 at 0.375 s, which is 5 s.
    rest = kQuarter - 120;
  }
  drums.End(0);
  return BuildSmf(1, kQuarter, {conductor, melody, bass, drums});
}
