// Each decoder gives its file's tone and length; damaged images give -1 or a play that ends.
#include <gtest/gtest.h>

#include <limits>

#include "platform/audio_decoder.h"
#include "platform/dx_graphics.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/peak_memory.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/sound_writer.h"

namespace {

using soundtest::MixerFixture;

struct FormatCase {
  const char* name;
  AudioFormat format;
  int rate;
  int lengthSlack;  // frames the encoder may add or drop at the ends
};

const FormatCase kFormats[] = {
    {"wav", AudioFormat::Wav, 44100, 0},
    {"aiff", AudioFormat::Aiff, 44100, 0},
    {"flac", AudioFormat::Flac, 44100, 0},
    {"mp3", AudioFormat::Mp3, 44100, 2400},
    {"vorbis", AudioFormat::OggVorbis, 44100, 0},
    {"opus", AudioFormat::OggOpus, 48000, 1000},
};

std::vector<uint8_t> ToneFile(const FormatCase& c, int channels, double frequency, int frames) {
  return EncodeAudio(c.format, MakeToneSamples({{frequency, frames}}, channels, c.rate), channels, c.rate);
}

TEST(SoundDecoder, EachFormatGivesItsToneAndLength) {
  for (const FormatCase& c : kFormats) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (channels == 1 ? " mono" : " stereo"));
      const int frames = c.rate / 2;
      std::vector<uint8_t> file = ToneFile(c, channels, 750, frames);
      ASSERT_FALSE(file.empty());
      auto image = std::make_shared<const std::vector<unsigned char>>(file.begin(), file.end());
      std::unique_ptr<platform::AudioDecoder> decoder = platform::OpenAudioDecoder(image);
      ASSERT_TRUE(decoder);
      EXPECT_EQ(decoder->rate(), c.rate);
      std::vector<float> pcm;
      std::vector<float> chunk(4096 * 2);
      for (int got; (got = decoder->Read(chunk.data(), 4096)) > 0;)
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got * decoder->channels());
      const int decoded = static_cast<int>(pcm.size()) / decoder->channels();
      EXPECT_NEAR(decoded, frames, c.lengthSlack);
      // The middle of the sound: the tone, and not its neighbours.
      const float* mid = pcm.data() + static_cast<size_t>(decoded / 4) * decoder->channels();
      const int n = c.rate / 10;
      EXPECT_GT(soundtest::ToneLevel(mid, n, decoder->channels(), 750, c.rate), 0.3);
      EXPECT_LT(soundtest::ToneLevel(mid, n, decoder->channels(), 600, c.rate), 0.05);
      // Seeking is sample-exact: frame k after a seek equals frame k of the plain read.
      if (c.lengthSlack == 0) {
        ASSERT_TRUE(decoder->Seek(12345));
        float again[8];
        ASSERT_EQ(decoder->Read(again, 1), 1);
        EXPECT_NEAR(again[0], pcm[static_cast<size_t>(12345) * decoder->channels()], 1e-6);
      }
    }
  }
}

class SoundLoad : public MixerFixture {};

TEST_F(SoundLoad, LengthComesFromTheDecodedData) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = ToneFile(c, 1, 441, c.rate / 4);
    for (int hold : {0, 2}) {
      DxSetSoundHoldMode(hold);
      int h = DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
      ASSERT_NE(h, -1);
      EXPECT_EQ(DxGetSoundFrequency(h), c.rate);
      EXPECT_NEAR(DxGetSoundLength(h), 250, c.lengthSlack * 1000 / c.rate + 1);
    }
  }
}

// Anything but a sound: -1, never a crash or noise.
TEST_F(SoundLoad, ImagesThatAreNoSoundAreRefused) {
  const std::vector<std::vector<uint8_t>> images = {
      {},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
      std::vector<uint8_t>(4096, 0x55),
      {'O', 'g', 'g', 'S', 0, 2},
      {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'},
      {0xFF, 0xFB, 0x90, 0x00},
  };
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DxLoadSound(images[i].data(), static_cast<int64_t>(images[i].size())), -1);
  }
  // A WAV whose header claims 0 Hz.
  std::vector<uint8_t> wav = EncodeAudio(AudioFormat::Wav, MakeToneSamples({{440, 1000}}, 1, 22050), 1, 22050);
  ASSERT_GT(wav.size(), 44u);
  for (int i = 24; i < 28; ++i) wav[static_cast<size_t>(i)] = 0;
  EXPECT_EQ(DxLoadSound(wav.data(), static_cast<int64_t>(wav.size())), -1);
}

// Every 97th cut of each format loads as -1 or plays and ends in bounded time.
TEST_F(SoundLoad, TruncatedFilesGiveMinusOneOrABoundedPlay) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = ToneFile(c, 2, 600, c.rate / 8);
    for (size_t cut = 0; cut < file.size(); cut += 97) {
      for (int hold : {0, 2}) {
        DxSetSoundHoldMode(hold);
        int h = DxLoadSound(file.data(), static_cast<int64_t>(cut));
        if (h == -1) continue;
        DxStartSound(h, 1, 1);
        int blocks = 0;
        std::vector<float> out(1024 * 2);
        while (DxIsSoundPlaying(h) && blocks < 64) {
          platform::MixerRender(out.data(), 1024);
          ++blocks;
        }
        EXPECT_LT(blocks, 64) << "cut " << cut;
        DxDeleteImage(h, 0);
      }
    }
  }
}

// Float data reaches the mixer finite and within -1..1.
TEST(SoundDecoder, FloatSamplesComeOutFiniteAndInRange) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> stored = {inf, -inf, nan, 4.0f, -7.0f, 0.5f, -0.25f, 1e30f, -nan, 1.0f};
  const std::vector<float> expected = {0, 0, 0, 1, -1, 0.5f, -0.25f, 1, 0, 1};
  std::vector<uint8_t> file = EncodeFloatWav(stored, 2, 8000);
  auto image = std::make_shared<const std::vector<unsigned char>>(file.begin(), file.end());
  std::unique_ptr<platform::AudioDecoder> decoder = platform::OpenAudioDecoder(image);
  ASSERT_TRUE(decoder);
  std::vector<float> got(16);
  ASSERT_EQ(decoder->Read(got.data(), 8), 5);
  got.resize(stored.size());
  EXPECT_EQ(got, expected);
}

// An MP3 whose header claims two billion frames and whose rate changes after its first frames
// loads whole or streamed: it ends where the rate changes, its length is what the file can hold,
// and nothing in proportion to the claim is allocated (the load's time: bench/lying_mp3_bench.cpp).
TEST_F(SoundLoad, ALyingMp3LoadsAtOnceAndEndsWhereItsRateChanges) {
  const std::vector<uint8_t> file = soundtest::LyingMp3();
  ASSERT_FALSE(file.empty());
  const int64_t possibleMs = soundtest::Mp3FramesPossible(file.size(), 44100) * 1000 / 44100;
  grux_test::ResetPeakMemory();
  const long peakBefore = grux_test::PeakMemoryKiB();
  for (int hold : {0, 2}) {
    SCOPED_TRACE(hold);
    DxSetSoundHoldMode(hold);
    int h = DxLoadSound(file.data(), static_cast<int64_t>(file.size()));
    ASSERT_NE(h, -1);
    EXPECT_EQ(DxGetSoundFrequency(h), 44100);
    EXPECT_GE(DxGetSoundLength(h), 0);
    EXPECT_LE(DxGetSoundLength(h), possibleMs);
    // The tone of the first frames, then the end: the frames at 16 kHz are not played at 44100 Hz.
    DxStartSound(h, 1, 1);
    std::vector<float> out = Render(4096);
    double loudest = 0;
    for (int at = 0; at + 512 <= 4096; at += 256)
      loudest = std::max(loudest, soundtest::ToneLevel(out.data() + 2 * at, 512, 2, 600, kRate));
    EXPECT_GT(loudest, 0.2);
    int blocks = 0;
    while (DxIsSoundPlaying(h) && blocks < 64) {
      Render(1024);
      ++blocks;
    }
    EXPECT_LT(blocks, 4) << "it went on beyond the first frames";
    DxDeleteImage(h, 0);
  }
  EXPECT_LT(grux_test::PeakMemoryKiB() - peakBefore, 64 * 1024);
}

}  // namespace
