// The demo's MIDI song as the player reads it: melody, bass and drums, the tempo change at 2 s.
#include <gtest/gtest.h>

#include <set>

#include "platform/midi_song.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/smf_writer.h"

namespace {

TEST(MidiDemoTest, TheDemoSongHasThreeChannelsAndATempoChange) {
  EXPECT_EQ(DemoBasicData().settings[3], 1);  // the demo enables MIDI
  std::vector<uint8_t> file;
  for (const ArchiveInputFile& f : BuildDemoGameFiles())
    if (f.path == demo::kMidiSong) file = f.bytes;
  ASSERT_FALSE(file.empty());
  auto song = platform::ParseMidiSong(file.data(), file.size());
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->lengthUs, 5000000);
  std::set<int> channels;
  std::vector<int64_t> melody;
  for (const auto& e : song->events) {
    if ((e.status & 0xF0) != 0x90) continue;
    channels.insert(e.status & 0x0F);
    if ((e.status & 0x0F) == 0) melody.push_back(e.timeUs);
  }
  EXPECT_EQ(channels, (std::set<int>{0, 1, 9}));
  // Quarter notes of 500 ms, then of 375 ms from beat 4 on.
  ASSERT_EQ(melody.size(), 12u);
  EXPECT_EQ(melody[3], 1500000);
  EXPECT_EQ(melody[4], 2000000);
  EXPECT_EQ(melody[5], 2375000);
}

}  // namespace
