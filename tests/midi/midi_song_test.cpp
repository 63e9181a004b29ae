// Reading Standard MIDI Files: the tempo map, the merge of tracks, and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "platform/midi_song.h"
#include "tests/midi/midi_test_songs.h"
#include "tools/writers/smf_writer.h"

namespace {

using platform::MidiSong;
using platform::ParseMidiSong;

// The tests read a null result as a refused file and check for it before touching any field.
std::shared_ptr<const MidiSong> Parse(const std::vector<uint8_t>& bytes) {
  return ParseMidiSong(bytes.data(), bytes.size());
}

using miditest::TempoChangeSong;

// TempoChangeSong uses 480 ticks per quarter and 500000 us per quarter until tick 1920, then
// 250000. Tick 480 is therefore 500 ms, and tick 3360 is 2000 ms plus 1440 ticks at 250000/480 us
// each, which gives 2750 ms.
TEST(MidiSongTest, TempoMapGivesEventTimesAndLength) {
  auto song = Parse(TempoChangeSong());
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->format, 1);
  EXPECT_EQ(song->trackCount, 2);
  // The five events are the program change and the four note messages, in time order; the
  // conductor's tempo and end events are not among them.
  ASSERT_EQ(song->events.size(), 5u);
  const int64_t expectUs[] = {0, 500000, 1000000, 2750000, 3000000};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(song->events[i].timeUs, expectUs[i]) << i;
  EXPECT_EQ(song->events[3].status, 0x90);
  EXPECT_EQ(song->events[3].data1, 62);
  // The conductor ends at tick 2880: 2000 ms + 960 ticks at 250000 us.
  EXPECT_EQ(song->lengthTicks, 3840);
  // 3840 ticks is the last note off: 2000 ms for the first 1920 ticks, plus 1920 ticks at
  // 250000/480 us each, which is 1000 ms.
  EXPECT_EQ(song->lengthUs, 3000000);
}

TEST(MidiSongTest, TracksMergeInTimeOrderKeepingTrackOrderAtTies) {
  SmfTrack a, b;
  a.NoteOn(100, 0, 60, 1);
  a.NoteOn(100, 0, 61, 1);
  b.NoteOn(0, 1, 70, 1);
  b.NoteOn(100, 1, 71, 1);
  b.NoteOn(150, 1, 72, 1);
  // In absolute ticks, track a puts 60 at 100 and 61 at 200, and track b puts 70 at 0, 71 at 100
  // and 72 at 250. Tick 100 is the only tie, and the expected order puts a's note before b's
  // there.
  auto song = Parse(BuildSmf(1, 480, {a, b}));
  ASSERT_NE(song, nullptr);
  std::string order;
  for (const auto& e : song->events) order += std::to_string(e.data1) + " ";
  EXPECT_EQ(order, "70 60 71 61 72 ");
}

// Format 2 tracks are independent sequences, and the expected result shows only the first one
// read: trackCount is 1 and note 70 never appears.
TEST(MidiSongTest, FormatTwoPlaysItsFirstTrack) {
  SmfTrack a, b;
  a.NoteOn(0, 0, 60, 1);
  b.NoteOn(0, 0, 70, 1);
  auto song = Parse(BuildSmf(2, 480, {a, b}));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->trackCount, 1);
  ASSERT_EQ(song->events.size(), 1u);
  EXPECT_EQ(song->events[0].data1, 60);
}

// For SMPTE divisions the high byte is the negative frame rate and the low byte the ticks per
// frame. With 0xE728 (25 fps, 40 ticks), 1000 ticks are 1000/(25*40) s, which is 1 s. With 0xE364
// (29.97 fps, 100 ticks), 2997 ticks are 1 s.
TEST(MidiSongTest, DivisionAndTempoDefaultsAndSmpte) {
  struct Case {
    const char* name;
    int division;
    uint32_t tempo;  // 0xFFFFFFFF: no tempo event
    uint32_t tick;
    int64_t expectUs;
  } cases[] = {
      {"division 0 counts as 480", 0, 0xFFFFFFFF, 480, 500000},
      {"tempo 0 counts as 500000", 96, 0, 96, 500000},
      {"25 fps x 40 ticks", 0xE728, 0xFFFFFFFF, 1000, 1000000},  // -25, 40: tempo ignored
      {"SMPTE ignores tempo", 0xE728, 250000, 500, 500000},
      {"29.97 fps x 100 ticks", 0xE364, 0xFFFFFFFF, 2997, 1000000},
      {"SMPTE without ticks per frame falls back", 0xE700, 0xFFFFFFFF, 480, 500000},
  };
  for (const Case& c : cases) {
    SmfTrack t;
    // Without a written tempo the parser's default applies. Division 0 and the SMPTE case with 0
    // ticks per frame both expect tick 480 at 500000 us, the same as 480 ticks per quarter at the
    // default tempo.
    if (c.tempo != 0xFFFFFFFF) t.Tempo(0, c.tempo);
    t.NoteOn(c.tick, 0, 60, 1);
    auto song = Parse(BuildSmf(0, c.division, {t}));
    ASSERT_NE(song, nullptr) << c.name;
    ASSERT_EQ(song->events.size(), 1u) << c.name;
    EXPECT_EQ(song->events[0].timeUs, c.expectUs) << c.name;
  }
}

TEST(MidiSongTest, HugeDeltasSumInSixtyFourBits) {
  SmfTrack t;
  for (int i = 0; i < 40; ++i) t.NoteOn(0x0FFFFFFF, 0, 60, 1);
  auto song = Parse(BuildSmf(0, 1, {t}));  // one tick per quarter: 0.5 s per tick
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->events.size(), 40u);
  // The expected values are computed in int64_t so the test's own arithmetic does not overflow.
  int64_t ticks = int64_t{40} * 0x0FFFFFFF;
  EXPECT_EQ(song->lengthTicks, ticks);
  EXPECT_EQ(song->events.back().timeUs, ticks * 500000);
}

// Damaged files: each is refused or read up to the damage.
TEST(MidiSongTest, DamagedFilesAreRefusedOrReadAsFarAsValid) {
  // Builds an MThd chunk with length 6 followed by big-endian format, track count and division;
  // only the low byte of the format is written.
  auto header = [](int format, int tracks, int division) {
    return std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format),
                                static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
                                static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
  };
  // The declared length is passed apart from the body, so a chunk can claim more or fewer bytes
  // than follow it.
  auto chunk = [](const char* id, const std::vector<uint8_t>& body, uint32_t declared) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1]), static_cast<uint8_t>(id[2]),
                              static_cast<uint8_t>(id[3]), static_cast<uint8_t>(declared >> 24),
                              static_cast<uint8_t>(declared >> 16), static_cast<uint8_t>(declared >> 8),
                              static_cast<uint8_t>(declared)};
    // Byte by byte: g++ 12 warns of a copy out of bounds when this range insert is inlined.
    for (uint8_t byte : body) b.push_back(byte);
    return b;
  };
  auto track = [&](const std::vector<uint8_t>& body, uint32_t declared) { return chunk("MTrk", body, declared); };
  // Takes the first vector by value, so appending to it leaves the caller's vector unchanged.
  auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Seven bytes, matching the declared length 7 used below: 0x90 60 100 at delta 0, then, after
  // delta 10, 62 100 with no status byte.
  const std::vector<uint8_t> twoNotes = {0, 0x90, 60, 100, 10, 62, 100};  // running status
  // A refused file matches its expectation only as a null song. Any other result must keep the
  // events read before the damage: a data byte with no status yet gives 0 events, and a five-byte
  // delta, a meta or sysex length past the track, 0x80 in a data position, a stray 0xF8 or a cut
  // message each keep only the first note.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int events;  // -1: refused
  } cases[] = {
      {"empty", {}, -1},
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0}, -1},
      {"header length beyond the file", {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 1, 0}, -1},
      {"header length below 6", {'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 1, 0, 0}, -1},
      {"format 3", join(header(3, 1, 480), track(twoNotes, 7)), -1},
      {"no track chunk", header(0, 1, 480), -1},
      {"header says no tracks", join(header(1, 0, 480), track(twoNotes, 7)), -1},
      {"65535 tracks declared, none present", header(1, 65535, 480), -1},
      {"65535 tracks declared, one present", join(header(1, 65535, 480), track(twoNotes, 7)), 2},
      {"absurd chunk length", join(header(0, 1, 480), track(twoNotes, 0xFFFFFFFF)), 2},
      {"running status first", join(header(0, 1, 480), track({0, 60, 100, 0, 0x90, 61, 100}, 7)), 0},
      {"five-byte delta", join(header(0, 1, 480), track({0, 0x90, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x01, 62, 1}, 11)), 1},
      {"meta length beyond the track", join(header(0, 1, 480), track({0, 0x90, 60, 100, 0, 0xFF, 0x01, 0x7F, 'a'}, 9)), 1},
      {"sysex length beyond the track", join(header(0, 1, 480), track({0, 0x90, 60, 100, 0, 0xF0, 0x8F, 0x7F}, 8)), 1},
      {"sysex skipped", join(header(0, 1, 480), track({0, 0xF0, 2, 1, 0xF7, 0, 0x90, 60, 100}, 9)), 1},
      {"status byte as data", join(header(0, 1, 480), track({0, 0x90, 60, 100, 0, 0x90, 0x80, 1}, 8)), 1},
      {"stray system byte", join(header(0, 1, 480), track({0, 0x90, 60, 100, 0, 0xF8, 0, 0x90, 1, 1}, 10)), 1},
      {"cut inside a message", join(header(0, 1, 480), track({0, 0x90, 60, 100, 0, 0x90, 61}, 7)), 1},
      {"foreign chunk skipped", join(join(header(0, 1, 480), chunk("XFIH", {1, 2, 3}, 3)), track(twoNotes, 7)), 2},
  };
  // A declared count of 65535 with one track present still reads that track, and a chunk length of
  // 0xFFFFFFFF still yields both notes.
  for (const Case& c : cases) {
    auto song = Parse(c.file);
    if (c.events < 0) {
      EXPECT_EQ(song, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(song, nullptr) << c.name;
    EXPECT_EQ(static_cast<int>(song->events.size()), c.events) << c.name;
  }
}

// Every prefix of a valid file, and every single-byte corruption of it, is refused or gives a
// song whose events are few, valid and in order within its length.
TEST(MidiSongTest, EveryCutAndCorruptionGivesABoundedSong) {
  const std::vector<uint8_t> whole = TempoChangeSong();
  // Refusal is accepted. Otherwise the song must have at most one event per input byte, channel
  // statuses from 0x80 to 0xEF, data bytes below 0x80, times that never go back, and a last time
  // within lengthUs.
  auto check = [](const std::vector<uint8_t>& bytes, const std::string& what) {
    // An empty vector's data() may or may not be null, so a null pointer with size 0 is passed
    // explicitly.
    auto song = ParseMidiSong(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (song == nullptr) return;
    ASSERT_LE(song->events.size(), bytes.size()) << what;
    int64_t last = 0;
    for (const auto& e : song->events) {
      ASSERT_GE(e.status, 0x80) << what;
      ASSERT_LT(e.status, 0xF0) << what;
      // OR-ing the data bytes tests both at once: bit 7 set in either shows in the result.
      ASSERT_LT(e.data1 | e.data2, 0x80) << what;
      ASSERT_GE(e.timeUs, last) << what;
      last = e.timeUs;
    }
    ASSERT_LE(last, song->lengthUs) << what;
  };
  // The loop runs up to whole.size() inclusive, so both the empty input and the unchanged file are
  // checked.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    check(part, "cut at " + std::to_string(cut));
  }
  for (size_t at = 0; at < whole.size(); ++at) {
    // The replacement values are the edges of the data range and of the status range.
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> bent = whole;
      bent[at] = v;
      check(bent, "byte " + std::to_string(at) + " = " + std::to_string(v));
    }
  }
}

}  // namespace
