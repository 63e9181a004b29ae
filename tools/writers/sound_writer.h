// Encoded sound files for tests and the demo game: Ogg Vorbis (with comment tags), Ogg Opus,
// WAV, AIFF, FLAC and MP3, from float samples.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class AudioFormat { Wav, Aiff, Flac, Mp3, OggVorbis, OggOpus };

// One stretch of a test signal: a sine of `frequency` Hz (0: silence) for `frames` frames.
struct ToneSegment {
  double frequency = 0;
  int frames = 0;
};

// Interleaved samples of the segments one after the other, the same on every channel; amplitude
// 0..1. Phase runs on across segments, so the seams make no click.
std::vector<float> MakeToneSamples(const std::vector<ToneSegment>& segments, int channels, int rate,
                                   float amplitude = 0.5f);

// A tune of plucked notes (frequency 0: a rest): each note swells in over 25 ms and dies away
// to silence by its end, so the notes join, and the tune loops as a whole, without a click.
std::vector<float> MakeTuneSamples(const std::vector<ToneSegment>& notes, int channels, int rate,
                                   float amplitude = 0.5f);

// The file image; empty when the format cannot be written here. `comments` ("LOOPSTART", "44100")
// go into the Vorbis comment header (other formats ignore them).
std::vector<uint8_t> EncodeAudio(AudioFormat format, const std::vector<float>& samples, int channels, int rate,
                                 const std::vector<std::pair<std::string, std::string>>& comments = {});

// One stretch of a spliced MP3: samples encoded at their own rate.
struct Mp3Segment {
  std::vector<float> samples;
  int channels = 1;
  int rate = 44100;
};
// The MPEG frames of the segments' MP3s one after the other behind the first one's Xing frame,
// whose frame count is replaced by `claimedFrames` (the other tag frames are dropped): a stream
// whose rate changes where a segment begins and whose header may lie about its length.
std::vector<uint8_t> EncodeSplicedMp3(const std::vector<Mp3Segment>& segments, uint32_t claimedFrames);
