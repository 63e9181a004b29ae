// libFuzzer driver over the sound decoders and the mixer. The input is four control bytes and a
// file image: byte 0 bit 0 the hold mode (whole or streamed), bit 1 looping, bits 2-7 the tempo
// step; bytes 1-3 the loop start and end (x 64 frames) and a seek. The image is loaded, played and
// one second is rendered; a damaged image must give -1 or a play that stays in bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/dx_graphics.h"
#include "platform/dx_sound.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/sound_writer.h"

namespace {

constexpr int kRate = 11025;

void WriteSeed(const std::string& dir, const char* name, uint8_t flags, const std::vector<uint8_t>& image) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  const uint8_t control[4] = {flags, 3, 9, 2};
  out.write(reinterpret_cast<const char*>(control), 4);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MixerUseNoDevice(kRate);
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (dir == nullptr || !std::filesystem::is_directory(dir) || !std::filesystem::is_empty(dir)) return 0;
  std::string d = dir;
  struct Seed {
    const char* name;
    AudioFormat format;
    int rate, channels;
  };
  const Seed seeds[] = {
      {"tone.wav", AudioFormat::Wav, 8000, 1},    {"tone.aiff", AudioFormat::Aiff, 8000, 2},
      {"tone.flac", AudioFormat::Flac, 8000, 1},  {"tone.mp3", AudioFormat::Mp3, 8000, 1},
      {"tone.ogg", AudioFormat::OggVorbis, 8000, 2}, {"tone.opus", AudioFormat::OggOpus, 8000, 1},
  };
  for (const Seed& s : seeds) {
    std::vector<float> samples = MakeToneSamples({{440, s.rate / 10}, {660, s.rate / 10}}, s.channels, s.rate);
    std::vector<uint8_t> image =
        EncodeAudio(s.format, samples, s.channels, s.rate, {{"LOOPSTART", "100"}, {"LOOPLENGTH", "400"}});
    WriteSeed(d, (std::string("whole_") + s.name).c_str(), 0x06, image);
    WriteSeed(d, (std::string("stream_") + s.name).c_str(), 0x07, image);
  }
  // What found the faults of the sound path: float data with non-finite samples, and MP3s whose
  // rate changes midway and whose header claims far more (or fewer) frames than they hold.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  WriteSeed(d, "float_inf.wav", 0x06, EncodeFloatWav({inf, 0, 0, 0, 0}, 1, 8000));
  WriteSeed(d, "float_nan.wav", 0x07, EncodeFloatWav({0.5f, nan, -inf, 3.0f, -0.5f, 0, 0, 0}, 2, 11025));
  const std::vector<float> tone = MakeToneSamples({{440, 2304}}, 1, 8000);
  const std::vector<Mp3Segment> rateChange = {{tone, 1, 8000}, {MakeToneSamples({{440, 2304}}, 1, 16000), 1, 16000},
                                              {tone, 1, 8000}};
  WriteSeed(d, "mp3_claims_billions.mp3", 0x07, EncodeSplicedMp3(rateChange, 2114079044u));
  WriteSeed(d, "mp3_claims_two.mp3", 0x06, EncodeSplicedMp3(rateChange, 2));
  WriteSeed(d, "mp3_rate_change.mp3", 0x03, EncodeSplicedMp3({rateChange[1], rateChange[0]}, 9));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  DxSetSoundHoldMode(flags & 1 ? 2 : 0);
  int handle = DxLoadSound(data + 4, static_cast<int64_t>(size - 4));
  if (handle == -1) return 0;
  const int rate = DxGetSoundFrequency(handle);
  if (rate < 1000 || rate > 384000) std::abort();
  DxSetSoundFrequency(rate * (1 + (flags >> 2)) / 4, handle);
  DxSetSoundLoopStartSample(data[1] * 64, handle);
  DxSetSoundLoopRange(data[2] * 64, handle);
  DxSetSoundPosition(data[3] * 10, handle);
  DxStartSound(handle, flags & 2 ? 3 : 1, 0);
  std::vector<float> out(1024 * 2);
  for (int done = 0; done < kRate; done += 1024) {
    platform::MixerRender(out.data(), 1024);
    for (float v : out)
      if (!(v >= -1.0f && v <= 1.0f)) std::abort();
    if (done == 4096) DxSetSoundPosition(data[3], handle);
  }
  DxGetSoundPosition(handle);
  DxGetSoundLength(handle);
  DxDeleteImage(handle, 0);
  return 0;
}
