// An MP3 as a fuzzer found one, for the sound tests and the load benchmark: its first frames at
// 44100 Hz (600 Hz for 2304 frames), then twelve frames at 16 kHz and more at 44100 Hz, behind a
// header claiming 2,114,079,044 frames.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/writers/sound_writer.h"

namespace soundtest {

inline std::vector<uint8_t> LyingMp3() {
  return EncodeSplicedMp3({{MakeToneSamples({{600, 2304}}, 1, 44100, 0.3f), 1, 44100},
                           {MakeToneSamples({{600, 12 * 576}}, 1, 16000, 0.3f), 1, 16000},
                           {MakeToneSamples({{600, 8 * 1152}}, 1, 44100, 0.3f), 1, 44100}},
                          2114079044u);
}

}  // namespace soundtest
