// The input replay: the eight game inputs of every frame, stored as runs, with the random
// seed it started from; played back in place of the real input.
#pragma once
#include <cstdint>
#include <vector>

class SaveStream;

// The eight recorded inputs of one frame.
struct ReplayFrame {
  bool up = false, down = false, left = false, right = false;
  bool confirm = false, cancel = false, sub = false, fourth = false;

  // up 1, down 2, left 4, right 8, confirm 16, cancel 32, sub 64, fourth 128.
  uint8_t Code() const;
  static ReplayFrame FromCode(uint32_t code);
  bool operator==(const ReplayFrame&) const = default;
};

class InputReplay {
 public:
  // Entry codes: 1..240 a run of that many frames of the value's input bits; 250 a seed
  // marker (value = the random seed); 251 a seed check (value = the seed expected there);
  // 0 a run used up by playback.
  static constexpr uint8_t kMaxRun = 240;
  static constexpr uint8_t kSeedMarker = 250;
  static constexpr uint8_t kSeedCheck = 251;

  // Empties the record and starts it with a seed marker holding the current random state.
  void Restart();
  // Empties everything (no entries at all).
  void Clear();

  void RecordFrame(const ReplayFrame& frame);
  // The next frame of the replay. When the entries are used up: the overlay tells so and the
  // stop is requested; every output is then released.
  ReplayFrame PlayFrame();

  // The seed of the replay: true when its first entry exists and is a seed marker.
  bool StoredSeed(uint32_t* seed) const;

  void CopyAssign(const InputReplay& other) { *this = other; }

  uint8_t currentCode = 0;     // the input bits of the run being recorded
  int32_t runCount = 0;        // frames of that run not yet stored
  std::vector<uint8_t> entryCodes;
  std::vector<int32_t> entryValues;  // as long as entryCodes
  int32_t playPosition = 0;    // entry index
  int32_t playedFrames = 0;
};

extern InputReplay gReplay;
// A replay is being played back (set when a save is loaded for replay, cleared when the frame
// loop stops the replay).
extern bool gReplayPlaying;
// The replay's data is used up or the player asked to stop it: the frame loop returns to the
// title.
extern bool gReplayStopRequest;

// True while the replay's own overlay waits: the input update then reads the devices without
// playing frames, so the wait can be dismissed and the replay stays in step.
bool ReplayOverlayOpen();

// Title processing: without a playing replay the record starts afresh; a playing replay stays
// and seeds the generator from its seed marker. A playing replay without any entry is treated
// as no replay.
void PrepareReplayForTitle();

// Frame period while a replay plays: 5 ms with the raw confirm action held, 1 ms with the raw
// sub action held too; otherwise `basePeriodMs`.
int ReplayFramePeriodMs(int basePeriodMs);
// While a replay plays, the raw cancel action held requests the stop.
void CheckReplayStopRequest();

// The replay block of a save. This system's saves carry no replay (the single byte 0).
void WriteReplayBlock(SaveStream& stream);
// Marker byte, then (marker 1) int32 count and count entries of one code byte and a value
// (1 byte below code 250, else int32). Another marker reads nothing more and succeeds,
// leaving `replay` as it was. Damaged data (a count below 0 or beyond what the bytes left can
// hold, an entry cut short) sets the stream's overrun flag and fails, with `replay` left empty.
bool ReadReplayBlock(SaveStream& stream, InputReplay& replay);
