// The player and its sequencer against a recording synth: when messages reach the synth.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/midi_player.h"
#include "tests/midi/recording_synth.h"
#include "tests/midi/midi_test_songs.h"
#include "tools/writers/smf_writer.h"

namespace {

using platform::MidiPlayer;
using State = platform::MidiSequencer::State;
constexpr int kPlayerRate = 48000;

using miditest::TempoChangeSong;

// synth is declared before player, so it takes s.get() before the unique_ptr moves into player; if
// the order were swapped, synth would read an already moved-from pointer.
struct Rig {
  RecordingSynth* synth;
  MidiPlayer player;
  std::vector<float> out;
  Rig() : Rig(std::make_unique<RecordingSynth>(kPlayerRate)) {}
  explicit Rig(std::unique_ptr<RecordingSynth> s) : synth(s.get()), player(std::move(s)) {}

  // ASSERT inside a void helper only ends the helper; the test itself goes on.
  void Add(int list, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(player.AddSong(list, bytes.data(), bytes.size())); }
  // Renders in mixer-sized blocks of 10 ms.
  void RenderMs(int ms) {
    // Each block is 480 frames, 10 ms at 48 kHz, and ms / 10 truncates, so RenderMs(15) renders
    // only 10 ms.
    for (int i = 0; i < ms / 10; ++i) {
      // out is cleared before every block, so afterwards it holds only the last block, which is
      // what the attenuation test reads.
      out.assign(2 * 480, 0.0f);
      player.Mix(out.data(), 480, kPlayerRate);
    }
  }
  std::vector<double> NoteOnTimes() const {
    std::vector<double> t;
    for (const auto& m : synth->NotesOn()) t.push_back(m.ms);
    return t;
  }
};

// The song loops at 3000 ms: the note-on at 3500 is the one at 500 heard again, and after 3600 ms
// the position is 3600 - 3000 = 600.
TEST(MidiPlayerTest, MessagesFollowTheTempoMapAndTheSongLoops) {
  Rig rig;
  rig.Add(1, TempoChangeSong());
  ASSERT_TRUE(rig.player.Play(1, 0, 0));
  rig.RenderMs(3600);
  EXPECT_EQ(rig.NoteOnTimes(), (std::vector<double>{500, 2750, 3500}));
  std::vector<double> offs;
  for (const auto& m : rig.synth->messages)
    if (m.kind() == 0x80) offs.push_back(m.ms);
  EXPECT_EQ(offs, (std::vector<double>{1000, 3000}));
  EXPECT_EQ(rig.player.GetStatus().positionMs, 600);
}

// Starting at 1500, the note due at 2750 arrives 1250 ms into rendering; program 5, set before
// 1500, is still sent at ms 0.
TEST(MidiPlayerTest, StartAtAPositionSendsWhatTheSongSetBefore) {
  Rig rig;
  rig.Add(1, TempoChangeSong());
  ASSERT_TRUE(rig.player.Play(1, 1500, 0));
  rig.RenderMs(1300);
  EXPECT_EQ(rig.NoteOnTimes(), (std::vector<double>{1250}));
  bool programSet = false;
  for (const auto& m : rig.synth->messages)
    if (m.kind() == 0xC0 && m.channel() == 0 && m.data1 == 5) programSet = m.ms == 0;
  EXPECT_TRUE(programSet);
  EXPECT_EQ(rig.player.GetStatus().positionMs, 2800);
}

TEST(MidiPlayerTest, PositionsAtOrBeyondTheLengthStartAtTheEndAndLoopFromThere) {
  // Any start at or past the 3000 ms length, up to INT_MAX, wraps to the song start, so the first
  // note comes at 500 and the position reaches 600.
  for (int position : {3000, 3001, 1000000, INT_MAX}) {
    Rig rig;
    rig.Add(1, TempoChangeSong());
    ASSERT_TRUE(rig.player.Play(1, position, 0));
    rig.RenderMs(600);
    EXPECT_EQ(rig.NoteOnTimes(), (std::vector<double>{500})) << position;
    EXPECT_EQ(rig.player.GetStatus().positionMs, 600) << position;
  }
}

// Paused at 1000 ms and held through render time 1000 to 1500; after Restart the note due at 2750
// comes at 1500 + (2750 - 1000) = 3250.
TEST(MidiPlayerTest, PauseAndRestartKeepThePositionAndReleaseNotes) {
  Rig rig;
  rig.Add(1, TempoChangeSong());
  rig.player.Play(1, 0, 0);
  rig.RenderMs(1000);
  rig.player.Pause();
  rig.RenderMs(500);
  EXPECT_EQ(rig.player.GetStatus().state, State::kPaused);
  EXPECT_EQ(rig.player.GetStatus().positionMs, 1000);
  int released = 0;
  for (const auto& m : rig.synth->messages)
    if (m.ms == 1000 && m.kind() == 0xB0 && m.data1 == 123) ++released;
  // Pause sends controller 123 once on each of the 16 channels.
  EXPECT_EQ(released, 16);
  rig.player.Restart();
  rig.RenderMs(2000);
  EXPECT_EQ(rig.NoteOnTimes(), (std::vector<double>{500, 3250}));
}

// At factor 2 the notes due at 500 and 2750 come at 250 and 1375, and 1400 ms of rendering covers
// 2800 ms of song.
TEST(MidiPlayerTest, TempoFactorScalesTimeAndIsClamped) {
  Rig rig;
  rig.Add(1, TempoChangeSong());
  rig.player.SetTempo(2.0);
  rig.player.Play(1, 0, 0);
  rig.RenderMs(1400);
  EXPECT_EQ(rig.NoteOnTimes(), (std::vector<double>{250, 1375}));
  EXPECT_EQ(rig.player.GetStatus().positionMs, 2800);

  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double factor, expect;
  } cases[] = {{0, 0.01}, {-3, 0.01}, {1e-9, 0.01}, {1e9, 100}, {inf, 100}, {-inf, 0.01},
               {std::nan(""), 1.0}, {0.5, 0.5}};
  for (const Case& c : cases) {
    rig.player.SetTempo(c.factor);
    EXPECT_DOUBLE_EQ(rig.player.GetStatus().tempo, c.expect) << c.factor;
    rig.RenderMs(10);  // renders without trouble at any clamped factor
  }
}

TEST(MidiPlayerTest, ShiftMovesKeysExceptPercussionAndDropsKeysOutOfRange) {
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100);
  t.NoteOn(0, 9, 36, 100);
  t.NoteOn(0, 1, 126, 100);
  t.NoteOn(0, 2, 1, 100);
  t.NoteOff(480, 0, 60);
  t.NoteOff(0, 9, 36);
  t.NoteOff(0, 1, 126);
  t.NoteOff(0, 2, 1);
  t.End(480);
  struct Case {
    int shift;
    std::vector<std::pair<int, int>> notes;  // channel, key of the ons and the offs alike
  } cases[] = {{2, {{0, 62}, {9, 36}, {2, 3}}}, {-2, {{0, 58}, {9, 36}, {1, 124}}}, {0, {{0, 60}, {9, 36}, {1, 126}, {2, 1}}}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Add(1, BuildSmf(0, 480, {t}));
    rig.player.Play(1, 0, c.shift);
    rig.RenderMs(600);
    std::vector<std::pair<int, int>> ons, offs;
    for (const auto& m : rig.synth->messages) {
      if (m.kind() == 0x90) ons.push_back({m.channel(), m.data1});
      if (m.kind() == 0x80) offs.push_back({m.channel(), m.data1});
    }
    EXPECT_EQ(ons, c.notes) << c.shift;
    EXPECT_EQ(offs, c.notes) << c.shift;
  }
}

TEST(MidiPlayerTest, ANumberRegisteredAgainPlaysTheNewestSong) {
  Rig rig;
  SmfTrack a, b;
  a.NoteOn(0, 0, 60, 100);
  a.End(480);
  b.NoteOn(0, 0, 70, 100);
  b.End(480);
  rig.Add(1, BuildSmf(0, 480, {a}));
  rig.Add(1, BuildSmf(0, 480, {b}));
  const uint8_t junk[] = {'M', 'T', 'h', 'd'};
  EXPECT_FALSE(rig.player.AddSong(1, junk, sizeof junk));  // refused: keeps the song it held
  ASSERT_TRUE(rig.player.Play(1, 0, 0));
  rig.RenderMs(100);
  ASSERT_EQ(rig.synth->NotesOn().size(), 1u);
  EXPECT_EQ(rig.synth->NotesOn()[0].data1, 70);
  // Play on an empty number fails and leaves the current list and state as they were.
  EXPECT_FALSE(rig.player.Play(2, 0, 0));  // no song: nothing changes
  EXPECT_EQ(rig.player.GetStatus().list, 1);
  EXPECT_EQ(rig.player.GetStatus().state, State::kPlaying);
}

TEST(MidiPlayerTest, StopReleasesEveryNote) {
  SmfTrack t;
  for (int c = 0; c < 16; ++c) t.NoteOn(0, c, 60 + c, 100);
  // Sustain is held on channel 3 only, yet the loop below expects sustain off before all-notes-off
  // on every channel.
  t.Controller(0, 3, 64, 127);  // sustain held
  t.End(4800);
  Rig rig;
  rig.Add(1, BuildSmf(0, 480, {t}));
  rig.player.Play(1, 0, 0);
  rig.RenderMs(200);
  rig.player.Stop();
  rig.RenderMs(10);
  bool sustainOff[16] = {}, notesOff[16] = {};
  for (const auto& m : rig.synth->messages) {
    if (m.ms < 200 || m.kind() != 0xB0) continue;
    if (m.data1 == 64 && m.data2 == 0) sustainOff[m.channel()] = true;
    if (m.data1 == 123 && sustainOff[m.channel()]) notesOff[m.channel()] = true;
  }
  for (int c = 0; c < 16; ++c) EXPECT_TRUE(notesOff[c]) << c;
  platform::MidiPlayer::Status s = rig.player.GetStatus();
  EXPECT_EQ(s.state, State::kStopped);
  EXPECT_EQ(s.positionMs, 0);
  // Stop also resets position and list to 0.
  EXPECT_EQ(s.list, 0);
}

// A song that ends before 1 ms cannot loop without time standing still: it plays once.
TEST(MidiPlayerTest, SongsShorterThanOneMillisecondPlayOnceAndEnd) {
  SmfTrack zero, tiny;
  zero.NoteOn(0, 0, 60, 100);
  zero.NoteOff(0, 0, 60);
  tiny.NoteOn(0, 0, 60, 100);
  tiny.End(1);  // one tick at 960 per quarter note: 0.52 ms
  // Both files play their single note once, and within 100 ms the player is stopped instead of
  // looping.
  for (const auto& file : {BuildSmf(0, 480, {zero}), BuildSmf(0, 960, {tiny})}) {
    Rig rig;
    rig.Add(1, file);
    rig.player.Play(1, 0, 0);
    rig.RenderMs(100);
    EXPECT_EQ(rig.synth->NotesOn().size(), 1u);
    EXPECT_EQ(rig.player.GetStatus().state, State::kStopped);
  }
}

// The song playing stays alive while its number is emptied or refilled; the sanitizer run shows
// any read of a freed song.
TEST(MidiPlayerTest, TheSongPlayingSurvivesRemovalFromTheList) {
  Rig rig;
  rig.Add(1, TempoChangeSong());
  rig.player.Play(1, 0, 0);
  rig.RenderMs(100);
  // Delete, re-add and clear all happen while song 1 plays; its notes at 500 and 2750 still arrive
  // within the 2900 ms rendered.
  rig.player.DeleteSong(1);
  rig.RenderMs(100);
  rig.Add(1, BuildSmf(0, 480, {SmfTrack()}));
  rig.RenderMs(100);
  rig.player.ClearSongs();
  rig.RenderMs(2600);
  EXPECT_EQ(rig.NoteOnTimes(), (std::vector<double>{500, 2750}));
  EXPECT_EQ(rig.player.FindSong(1), nullptr);
}

TEST(MidiPlayerTest, AttenuationScalesTheSynthOutput) {
  struct Case {
    int attenuation;
    float gain;
  } cases[] = {{-127, 0.0f}, {-300, 0.0f}, {0, 1.0f}, {40, 1.0f}, {-12, 0.8200f}, {-64, 0.2461f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(MidiPlayer::AttenuationGain(c.attenuation), c.gain, 1e-4) << c.attenuation;
    Rig rig;
    rig.player.SetAttenuation(c.attenuation);
    rig.RenderMs(20);  // the first block ramps, the second holds the gain
    // The expected level is 0.5 times the gain; because out holds only the second block, out[0] is
    // checked after the ramp.
    EXPECT_NEAR(rig.out[0], 0.5f * c.gain, 1e-4) << c.attenuation;
    EXPECT_NEAR(rig.out.back(), 0.5f * c.gain, 1e-4) << c.attenuation;
  }
}

}  // namespace

namespace {

// Thousands of messages due at once are spread over several render calls instead of one call
// doing unbounded work on the audio thread; none is lost.
TEST(MidiPlayerTest, APackedSongSpreadsItsMessagesOverRenderCalls) {
  SmfTrack t;
  // All 20000 note-ons are due at tick 0, so they are all due in the first render call.
  for (int i = 0; i < 20000; ++i) t.NoteOn(0, i % 16, i % 128, 1 + i % 127);
  t.End(960);  // 1 s
  auto synth = std::make_unique<RecordingSynth>(kPlayerRate, false);
  RecordingSynth* counter = synth.get();
  MidiPlayer player(std::move(synth));
  std::vector<uint8_t> file = BuildSmf(0, 480, {t});
  ASSERT_TRUE(player.AddSong(1, file.data(), file.size()));
  player.Play(1, 0, 0);
  std::vector<float> out(2 * 480);
  int64_t before = 0;
  int calls = 0;
  // The cap of 100 calls stops the loop if messages stop arriving; 20000 at no more than 5000 per
  // call needs at least four calls.
  while (counter->sent < 20000 && calls < 100) {
    player.Mix(out.data(), 480, kPlayerRate);
    EXPECT_LE(counter->sent - before, 5000);
    before = counter->sent;
    ++calls;
  }
  EXPECT_GT(calls, 3);
  EXPECT_LT(calls, 100);
  // Even four 10 ms calls would reach 40 ms if time advanced, so a position of at most 10 shows
  // playback held while the backlog drained.
  EXPECT_LE(player.GetStatus().positionMs, 10);  // the song waited for its messages
}

}  // namespace
