#include "app/input_replay.h"

#include <algorithm>
#include <string>

#include "services/error_report.h"
#include "services/input_state.h"
#include "services/random.h"
#include "services/text_utils.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"

InputReplay gReplay;
bool gReplayPlaying = false;
bool gReplayStopRequest = false;

namespace {

bool gOverlayOpen = false;

void ShowReplayOverlay(const std::string& line1) {
  // The overlay's wait updates the input; the guard keeps that from playing frames (or
  // reaching the end again) while it waits, and the input state the replay built so far is
  // put back afterwards so the playback goes on from where it was.
  const InputState saved = gInput;
  gOverlayOpen = true;
  ShowErrorOverlay(true, line1, "", DescribeProcessingPoint());
  gOverlayOpen = false;
  gInput = saved;
}

}  // namespace

uint8_t ReplayFrame::Code() const {
  return static_cast<uint8_t>(up | down << 1 | left << 2 | right << 3 | confirm << 4 |
                              cancel << 5 | sub << 6 | fourth << 7);
}

ReplayFrame ReplayFrame::FromCode(uint32_t code) {
  ReplayFrame f;
  f.up = code & 1;
  f.down = code & 2;
  f.left = code & 4;
  f.right = code & 8;
  f.confirm = code & 16;
  f.cancel = code & 32;
  f.sub = code & 64;
  f.fourth = code & 128;
  return f;
}

bool ReplayOverlayOpen() { return gOverlayOpen; }

void InputReplay::Clear() { *this = InputReplay(); }

void InputReplay::Restart() {
  Clear();
  entryCodes.push_back(kSeedMarker);
  entryValues.push_back(static_cast<int32_t>(GenerateRandom(1)));
}

void InputReplay::RecordFrame(const ReplayFrame& frame) {
  uint8_t code = frame.Code();
  if (code == currentCode) {
    if (++runCount >= kMaxRun) {
      entryCodes.push_back(kMaxRun);
      entryValues.push_back(currentCode);
      runCount = 0;
    }
    return;
  }
  if (runCount != 0) {
    entryCodes.push_back(static_cast<uint8_t>(runCount));
    entryValues.push_back(currentCode);
  }
  currentCode = code;
  runCount = 1;
}

ReplayFrame InputReplay::PlayFrame() {
  // The two lists are public; a pair of unequal length plays only the entries both hold.
  const int32_t count = static_cast<int32_t>(std::min(entryCodes.size(), entryValues.size()));
  if (playPosition < 0) playPosition = 0;
  while (playPosition < count) {
    uint8_t& code = entryCodes[static_cast<size_t>(playPosition)];
    int32_t value = entryValues[static_cast<size_t>(playPosition)];
    if (code >= 1 && code <= kMaxRun) {
      --code;
      ++playedFrames;
      return value != 0 ? ReplayFrame::FromCode(static_cast<uint32_t>(value)) : ReplayFrame();
    }
    if (code == kSeedCheck && playPosition >= 10) {
      int32_t current = static_cast<int32_t>(GenerateRandom(1));
      if (value != current) {
        ShowReplayOverlay(FormatText(LookupMessage("乱数シードが違います 保存=%d 現在=%d"),
                                     {FormatInt(value), FormatInt(current)}));
      }
    }
    // Seed markers, seed checks, used-up runs and codes no writer produces are stepped over.
    ++playPosition;
  }
  // The stop is requested after the overlay so that its wait still reads the player's input.
  ShowReplayOverlay(LookupMessage("リプレイデータが終了しました"));
  gReplayStopRequest = true;
  ++playedFrames;
  return ReplayFrame();
}

bool InputReplay::StoredSeed(uint32_t* seed) const {
  if (entryCodes.empty() || entryValues.empty() || entryCodes[0] != kSeedMarker) return false;
  *seed = static_cast<uint32_t>(entryValues[0]);
  return true;
}

void PrepareReplayForTitle() {
  if (gReplayPlaying && gReplay.entryCodes.empty()) gReplayPlaying = false;
  if (!gReplayPlaying) {
    gReplay.Restart();
    return;
  }
  uint32_t seed = 0;
  if (gReplay.StoredSeed(&seed)) RestoreRandomState(seed);
}

int ReplayFramePeriodMs(int basePeriodMs) {
  if (!gReplayPlaying || !gInput.confirmRaw) return basePeriodMs;
  return gInput.subRaw ? 1 : 5;
}

void CheckReplayStopRequest() {
  if (gReplayPlaying && gInput.cancelRaw) gReplayStopRequest = true;
}

void WriteReplayBlock(SaveStream& stream) { stream.WriteByte(0); }

bool ReadReplayBlock(SaveStream& stream, InputReplay& replay) {
  uint8_t marker = 0;
  if (!stream.ReadByte(marker)) {
    replay.Clear();
    return false;
  }
  if (marker != 1) return true;
  replay.Clear();
  int32_t count = 0;
  if (!stream.ReadInt32(count)) return false;
  // Every entry takes at least two bytes (a code and a one-byte value).
  if (!stream.CheckCount(count, 2)) return false;
  replay.entryCodes.reserve(static_cast<size_t>(count));
  replay.entryValues.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    uint8_t code = 0;
    int32_t value = 0;
    if (!stream.ReadByte(code)) break;
    if (code < InputReplay::kSeedMarker) {
      uint8_t small = 0;
      if (!stream.ReadByte(small)) break;
      value = small;
    } else if (!stream.ReadInt32(value)) {
      break;
    }
    replay.entryCodes.push_back(code);
    replay.entryValues.push_back(value);
  }
  if (static_cast<int32_t>(replay.entryCodes.size()) != count) {
    replay.Clear();
    return false;
  }
  return true;
}
