// The adapter's contract: unbound no-ops, binding once, records and results.
// The player is process-wide and, once bound, stays bound: the unbound half runs first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "present/sound/midi_adapter.h"
#include "tools/writers/smf_writer.h"

namespace {

// Holds only while every byte of the record still equals 0x5A, the fill the tests write with
// memset before a call; a single byte written by the call makes it false, whatever value was
// written.
template <typename Record>
bool Untouched(const Record& r) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
  for (size_t i = 0; i < sizeof r; ++i)
    if (p[i] != 0x5A) return false;
  return true;
}

TEST(MidiAdapterTest, UnboundIsANoOpThenBindingHappensOnce) {
  // A soundfont path that does not exist makes the bind fail, so LoadMidiLibrary returns 1 and
  // every call below runs against an unbound player.
  setenv("GRUX_SOUNDFONT", "/nonexistent/none.sf2", 1);
  EXPECT_EQ(LoadMidiLibrary(), 1);
  std::vector<uint8_t> song = BuildDemoSong();
  MidiPlayerStatus status;
  MidiSmfInformation info;
  std::memset(static_cast<void*>(&status), 0x5A, sizeof status);
  std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
  // Calls that return a result report kMidiUnavailable while unbound; the void calls that follow
  // must simply return without effect.
  EXPECT_EQ(MidiOpenDevice(-1), kMidiUnavailable);
  EXPECT_EQ(MidiAddListFromMemory(song.data(), static_cast<int64_t>(song.size()), 1), kMidiUnavailable);
  EXPECT_EQ(MidiPlay(1, 0, 0), kMidiUnavailable);
  MidiStop();
  MidiPause();
  MidiRestart();
  MidiSetMasterTempo(2.0f);
  MidiSetMasterVolume(-12);
  MidiDeleteListItem(1);
  MidiClearList();
  // MidiGetPlayerStatus returns nothing, so the untouched 0x5A fill is the only evidence that it
  // wrote no status while unbound.
  MidiGetPlayerStatus(&status);
  EXPECT_TRUE(Untouched(status));
  EXPECT_EQ(MidiGetSmfInformation(&info, 1), kMidiUnavailable);
  EXPECT_TRUE(Untouched(info));

  // The system's soundfont binds; a second call loads nothing again.
  unsetenv("GRUX_SOUNDFONT");
  // ASSERT rather than EXPECT: every later step and the next test need a bound player.
  ASSERT_EQ(LoadMidiLibrary(), 0);
  setenv("GRUX_SOUNDFONT", "/nonexistent/none.sf2", 1);
  // Once bound, a second call returns 0 even with the bad path set, which shows that nothing is
  // loaded again.
  EXPECT_EQ(LoadMidiLibrary(), 0);
  unsetenv("GRUX_SOUNDFONT");
  EXPECT_EQ(MidiOpenDevice(-1), 0);
  // Once bound, both device numbers given here are accepted with 0.
  EXPECT_EQ(MidiOpenDevice(-1100), 0);
}

TEST(MidiAdapterTest, BoundOperationsKeepTheirContract) {
  unsetenv("GRUX_SOUNDFONT");
  // The previous test already bound the process-wide player, so this call only confirms the
  // binding.
  ASSERT_EQ(LoadMidiLibrary(), 0);
  std::vector<uint8_t> song = BuildDemoSong();
  int64_t size = static_cast<int64_t>(song.size());

  // Refused images register nothing.
  EXPECT_EQ(MidiAddListFromMemory(nullptr, size, 3), kMidiUnavailable);
  EXPECT_EQ(MidiAddListFromMemory(song.data(), 0, 3), kMidiUnavailable);
  EXPECT_EQ(MidiAddListFromMemory(song.data(), -4, 3), kMidiUnavailable);
  EXPECT_EQ(MidiAddListFromMemory(song.data(), 10, 3), kMidiUnavailable);
  MidiSmfInformation info;
  std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
  EXPECT_EQ(MidiGetSmfInformation(&info, 3), kMidiUnavailable);
  EXPECT_TRUE(Untouched(info));

  // The adapter keeps its own copy: the caller's image may go at once.
  {
    std::vector<uint8_t> image = song;
    ASSERT_EQ(MidiAddListFromMemory(image.data(), size, 3), 0);
  }
  ASSERT_EQ(MidiGetSmfInformation(&info, 3), 0);
  // BuildDemoSong yields a 5000 ms song with four tracks.
  EXPECT_EQ(info.LengthMs(), 5000);
  EXPECT_EQ(info.trackCount, 4);

  MidiPlayerStatus status;
  // The status checks below do not depend on the level, so even the quietest setting leaves them
  // unchanged.
  MidiSetMasterVolume(-127);
  MidiSetMasterTempo(1.5f);
  ASSERT_EQ(MidiPlay(3, 1200, 2), 0);
  MidiGetPlayerStatus(&status);
  EXPECT_EQ(status.state, 1);
  EXPECT_EQ(status.listNumber, 3);
  EXPECT_EQ(status.PositionMs(), 1200);
  // The tempo factor of 1.5 is reported as the whole percentage 150.
  EXPECT_EQ(status.tempoPercent, 150);
  EXPECT_EQ(status.shift, 2);

  // A number without a song changes nothing.
  EXPECT_EQ(MidiPlay(4, 0, 0), kMidiUnavailable);
  MidiGetPlayerStatus(&status);
  EXPECT_EQ(status.listNumber, 3);

  MidiPause();
  MidiGetPlayerStatus(&status);
  EXPECT_EQ(status.state, 2);
  MidiRestart();
  MidiGetPlayerStatus(&status);
  EXPECT_EQ(status.state, 1);
  // Deleting number 3 removes its information while it plays; the player keeps going until
  // MidiStop.
  MidiDeleteListItem(3);
  EXPECT_EQ(MidiGetSmfInformation(&info, 3), kMidiUnavailable);
  MidiStop();
  MidiGetPlayerStatus(&status);
  EXPECT_EQ(status.state, 0);
  EXPECT_EQ(status.PositionMs(), 0);
  // The player stays bound for the whole process, so the list and tempo are reset for any test
  // that runs later.
  MidiClearList();
  MidiSetMasterTempo(1.0f);
}

}  // namespace
