// libFuzzer driver over the Standard MIDI File reader and the sequencer: a file that reads is
// played for 60 s of song time (from a position, with a shift and a tempo taken from its bytes)
// against a synth that only counts messages. Seeds are songs made by the SMF writer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/midi_player.h"
#include "tests/midi/recording_synth.h"
#include "tools/writers/smf_writer.h"

namespace {

void WriteSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> SmpteSong() {
  SmfTrack t;
  t.Program(0, 2, 40);
  t.NoteOn(10, 2, 70, 90);
  t.Raw({0x05, 0x40, 0x50});  // running status
  t.Event(5, {0xF0, 0x03, 0x7E, 0x7F, 0xF7});
  t.NoteOff(100, 2, 70);
  t.End(0);
  return BuildSmf(0, 0xE728, {t});
}

std::vector<uint8_t> FormatTwoSong() {
  SmfTrack a, b;
  a.Tempo(0, 0);
  a.NoteOn(96, 9, 36, 100);
  a.Event(0, {0xE0, 0x00, 0x50});
  a.End(96);
  b.NoteOn(0, 0, 60, 1);
  return BuildSmf(2, 96, {a, b});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (dir == nullptr || !std::filesystem::is_directory(dir) || !std::filesystem::is_empty(dir)) return 0;
  std::string d = dir;
  WriteSeed(d, "demo.mid", BuildDemoSong());
  WriteSeed(d, "smpte.mid", SmpteSong());
  WriteSeed(d, "format2.mid", FormatTwoSong());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kRate = 1000;  // timing is exact at any rate; a low one keeps the run short
  constexpr int kBlock = 50;
  platform::MidiPlayer player(std::make_unique<RecordingSynth>(kRate, false));
  if (!player.AddSong(1, data, size)) return 0;
  uint8_t a = size > 20 ? data[size - 1] : 0, b = size > 20 ? data[size - 2] : 0;
  double tempo = 0.5 + (a & 3);
  player.SetTempo(tempo);
  player.Play(1, (b & 0x0F) * 700, (a >> 2) % 49 - 24);
  std::vector<float> out(2 * kBlock);
  int64_t frames = static_cast<int64_t>(60.0 / tempo * kRate);
  for (int64_t done = 0; done < frames; done += kBlock) {
    if (done == frames / 2) player.Pause(), player.Restart();
    player.Mix(out.data(), kBlock, kRate);
  }
  // The position stays within the song, whatever loops, stalls or ends happened.
  auto song = player.FindSong(1);
  if (player.GetStatus().positionMs > song->lengthUs / 1000 + 1) std::abort();
  return 0;
}
