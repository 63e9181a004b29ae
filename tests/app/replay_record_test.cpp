#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "services/random.h"
#include "data/save_stream.h"
#include "input_test_support.h"
#include "tools/writers/byte_writer.h"

namespace {

using ReplayTest = InputFixture;

ReplayFrame Frame(uint32_t code) { return ReplayFrame::FromCode(code); }

TEST_F(ReplayTest, IdenticalFramesAreStoredAsRunsOfAtMost240) {
  InputReplay r;
  for (int i = 0; i < 241; ++i) r.RecordFrame(Frame(16));
  EXPECT_EQ(r.entryCodes, (std::vector<uint8_t>{240}));
  EXPECT_EQ(r.runCount, 1);
  r.RecordFrame(Frame(1));
  EXPECT_EQ(r.entryCodes, (std::vector<uint8_t>{240, 1}));
  EXPECT_EQ(r.entryValues, (std::vector<int32_t>{16, 16}));
  EXPECT_EQ(r.currentCode, 1);
  // A fresh record's current code is 0, so idle first frames continue that run.
  InputReplay idle;
  idle.RecordFrame(Frame(0));
  idle.RecordFrame(Frame(0));
  idle.RecordFrame(Frame(8));
  EXPECT_EQ(idle.entryCodes, (std::vector<uint8_t>{2}));
  EXPECT_EQ(idle.entryValues, (std::vector<int32_t>{0}));
}

TEST_F(ReplayTest, PlaybackStepsThroughRunsAndStopsAtTheEnd) {
  InputReplay r;
  r.entryCodes = {250, 3, 0, 251, 2};
  r.entryValues = {5, 16, 99, 7, 1 | 128};
  for (int i = 0; i < 3; ++i) {
    ReplayFrame f = r.PlayFrame();
    EXPECT_EQ(f, Frame(16)) << i;  // confirm held three frames
  }
  EXPECT_EQ(r.PlayFrame(), Frame(1 | 128));
  EXPECT_EQ(r.PlayFrame(), Frame(1 | 128));
  EXPECT_EQ(r.playedFrames, 5);
  EXPECT_FALSE(gReplayStopRequest);
  EXPECT_EQ(r.PlayFrame(), Frame(0));
  EXPECT_TRUE(gReplayStopRequest);
  EXPECT_EQ(r.playedFrames, 6);
  EXPECT_EQ(r.entryCodes, (std::vector<uint8_t>{250, 0, 0, 251, 0}));
}

TEST_F(ReplayTest, UnevenEntryListsPlayOnlyWhatBothHold) {
  InputReplay r;
  r.entryCodes = {250, 2, 5};
  r.entryValues = {1, 4};
  EXPECT_EQ(r.PlayFrame(), Frame(4));
  EXPECT_EQ(r.PlayFrame(), Frame(4));
  EXPECT_FALSE(gReplayStopRequest);
  EXPECT_EQ(r.PlayFrame(), Frame(0));
  EXPECT_TRUE(gReplayStopRequest);
  EXPECT_EQ(r.entryCodes[2], 5);

  gReplayStopRequest = false;
  InputReplay noValues;
  noValues.entryCodes = {7};
  EXPECT_EQ(noValues.PlayFrame(), Frame(0));
  EXPECT_TRUE(gReplayStopRequest);
}

TEST_F(ReplayTest, ReplayControlsComeFromTheDevicesAlone) {
  gReplay.entryCodes = {250, 240};
  gReplay.entryValues = {1, 8};
  gReplayPlaying = true;
  // A script's switch-off and forcing do not touch the replay's controls.
  gInput.confirmEnabled = 0;
  gInput.forceCancel = 1;
  UpdateInputFrom(KeysDown({28}));
  EXPECT_TRUE(gInput.confirmRaw);
  EXPECT_FALSE(gInput.cancelRaw);
  EXPECT_TRUE(gInput.right);       // from the replay
  EXPECT_FALSE(gInput.confirm);    // the recorded button comes from the replay too
  EXPECT_EQ(ReplayFramePeriodMs(16), 5);
  UpdateInputFrom(KeysDown({28, 42}));
  EXPECT_EQ(ReplayFramePeriodMs(16), 1);
  UpdateInputFrom(KeysDown({}));
  EXPECT_EQ(ReplayFramePeriodMs(16), 16);
  CheckReplayStopRequest();
  EXPECT_FALSE(gReplayStopRequest);

  UpdateInputFrom(KeysDown({148}));  // Kanji stops a replay
  CheckReplayStopRequest();
  EXPECT_TRUE(gReplayStopRequest);
  // Once the stop is requested the update leaves everything as it was.
  const int played = gReplay.playedFrames;
  UpdateInputFrom(KeysDown({28}));
  EXPECT_EQ(gReplay.playedFrames, played);
  EXPECT_FALSE(gInput.confirmRaw);
}

TEST_F(ReplayTest, TitleProcessingSeedsOnlyFromASeedMarker) {
  GenerateRandom(2, 4321);
  PrepareReplayForTitle();  // no replay plays: a fresh record with the current seed
  EXPECT_EQ(gReplay.entryCodes, (std::vector<uint8_t>{250}));
  EXPECT_EQ(gReplay.entryValues, (std::vector<int32_t>{4321}));

  gReplayPlaying = true;
  gReplay.entryCodes = {250, 5};
  gReplay.entryValues = {777, 0};
  PrepareReplayForTitle();
  EXPECT_TRUE(gReplayPlaying);
  EXPECT_EQ(GenerateRandom(1), 777u);
  EXPECT_EQ(gReplay.entryCodes.size(), 2u);

  gReplay.entryCodes = {5};
  gReplay.entryValues = {0};
  PrepareReplayForTitle();  // first entry is no seed marker: the seed stays
  EXPECT_TRUE(gReplayPlaying);
  EXPECT_EQ(GenerateRandom(1), 777u);

  gReplay.Clear();  // an empty replay counts as none
  PrepareReplayForTitle();
  EXPECT_FALSE(gReplayPlaying);
  EXPECT_EQ(gReplay.entryCodes, (std::vector<uint8_t>{250}));
}

uint32_t gTickReads = 0;
uint32_t CountedTicks() { return 4000 + ++gTickReads; }

TEST_F(ReplayTest, AReplayStartsFromItsRecordedSeedZeroIncluded) {
  // A record started while the state was 0 holds a seed marker of 0; playing it back must
  // start from that 0 as the recorded run did, not from whatever the clock reads at the title.
  SetRandomTickSource(CountedTicks);
  for (uint32_t seed : {0u, 1u, 777u, 2000000000u}) {
    SCOPED_TRACE(seed);
    GenerateRandom(2, 55);
    gTickReads = 0;
    gReplayPlaying = true;
    gReplay.entryCodes = {250, 5};
    gReplay.entryValues = {static_cast<int32_t>(seed), 0};
    PrepareReplayForTitle();
    EXPECT_EQ(gTickReads, 0u);
    if (seed != 0) {
      EXPECT_EQ(GenerateRandom(1), seed);
      continue;
    }
    // The recorded 0 is replaced by the clock only when the game first uses the generator, and
    // from there on the sequence follows from that reading alone.
    const uint32_t first = GenerateRandom(0);
    EXPECT_EQ(gTickReads, 1u);
    EXPECT_EQ(first, 4001u);
    EXPECT_EQ(GenerateRandom(0), 4001u * 16807u);
  }
  SetRandomTickSource(nullptr);
  gReplayPlaying = false;
  gReplay.Clear();
}

// What a replay reproduces of gInput in one frame.
struct ReplayedState {
  uint8_t up, down, left, right, confirm, cancel, sub, fourth;
  uint8_t confirmPressed, cancelPressed, subPressed, fourthPressed, confirmRepeat, cancelRepeat;
  int dir4, dir8, dirPressed, dir4Repeat, dir8Repeat, dir8Changed, vertical, horizontal;
  int verticalRepeat, horizontalRepeat, confirmHoldFrames, cancelHoldFrames;
  bool operator==(const ReplayedState&) const = default;
};

ReplayedState Capture() {
  const InputState& i = gInput;
  return {i.up, i.down, i.left, i.right, i.confirm, i.cancel, i.sub, i.fourth,
          i.confirmPressed, i.cancelPressed, i.subPressed, i.fourthPressed, i.confirmRepeat,
          i.cancelRepeat, i.dir4, i.dir8, i.dirPressed, i.dir4Repeat, i.dir8Repeat,
          i.dir8Changed, i.vertical, i.horizontal, i.verticalRepeat, i.horizontalRepeat,
          i.confirmHoldFrames, i.cancelHoldFrames};
}

TEST_F(ReplayTest, RecordedInputPlaysBackFrameByFrame) {
  gKeyConfig.keyRepeatDelay = 6;
  gKeyConfig.keyRepeatInterval = 2;
  GenerateRandom(2, 99);
  gReplay.Restart();
  std::mt19937 rng(7);
  const int kKeys[] = {200, 208, 203, 205, 28, 1, 42};
  std::vector<ReplayedState> recorded;
  const int kFrames = 1500;
  RawInputSample s;
  s.xinputPresent = true;
  for (int f = 0; f < kFrames; ++f) {
    // Keys change now and then, so runs of many lengths occur (some longer than 240).
    if (rng() % (f < 600 ? 4 : 200) == 0) {
      for (int k : kKeys) s.keys[k] = rng() % 3 == 0;
      s.xinput.leftTrigger = rng() % 4 == 0 ? 200 : 0;
    }
    UpdateInputFrom(s);
    recorded.push_back(Capture());
  }
  // One changed frame closes the last run.
  for (int k : kKeys) s.keys[k] = 0;
  s.keys[200] = s.keys[208] = s.keys[28] = s.keys[1] = s.keys[42] = 1;
  s.xinput.leftTrigger = 255;
  UpdateInputFrom(s);
  ASSERT_NE(gInput.up + 2 * gInput.down + 16 * gInput.confirm, 0);

  InputReplay tape = gReplay;
  ASSERT_NE(std::count(tape.entryCodes.begin(), tape.entryCodes.end(), 240), 0);
  GenerateRandom(2, 12345);
  gReplay = tape;
  gReplayPlaying = true;
  ResetInputGlobals();
  PrepareReplayForTitle();
  EXPECT_EQ(GenerateRandom(1), 99u);
  for (int f = 0; f < kFrames; ++f) {
    UpdateInputFrom(RawInputSample());
    ASSERT_EQ(Capture(), recorded[static_cast<size_t>(f)]) << "frame " << f;
  }
  EXPECT_FALSE(gReplayStopRequest);
}

std::vector<uint8_t> ReplayBlock(int32_t count, const std::vector<std::pair<uint8_t, int32_t>>& entries) {
  ByteWriter w;
  w.Byte(1);
  w.Int32(count);
  for (auto [code, value] : entries) {
    w.Byte(code);
    if (code < 250) w.Byte(static_cast<uint8_t>(value));
    else w.Int32(value);
  }
  return w.bytes;
}

TEST_F(ReplayTest, ReplayBlockReadsEntriesOfBothWidths) {
  SaveStream stream;
  stream.BeginRead(ReplayBlock(3, {{250, -5}, {3, 16}, {251, 70000}}));
  InputReplay r;
  r.playPosition = 9;
  ASSERT_TRUE(ReadReplayBlock(stream, r));
  EXPECT_EQ(r.entryCodes, (std::vector<uint8_t>{250, 3, 251}));
  EXPECT_EQ(r.entryValues, (std::vector<int32_t>{-5, 16, 70000}));
  EXPECT_EQ(r.playPosition, 0);
  EXPECT_EQ(stream.Remaining(), 0);

  // What this system writes: the single marker 0, which reads back as "no replay".
  stream.BeginMeasure();
  WriteReplayBlock(stream);
  stream.BeginWrite();
  WriteReplayBlock(stream);
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(stream.Buffer()[0], 0);
  std::vector<uint8_t> bytes(stream.Buffer().begin(), stream.Buffer().begin() + 1);
  stream.BeginRead(bytes);
  ASSERT_TRUE(ReadReplayBlock(stream, r));
  EXPECT_EQ(r.entryCodes.size(), 3u);  // left as it was
}

TEST_F(ReplayTest, DamagedReplayBlocksAreRefusedBeforeAnythingIsRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t entries;
  };
  std::vector<uint8_t> huge = ReplayBlock(0x7FFFFFFF, {{1, 0}});
  std::vector<uint8_t> tooMany = ReplayBlock(3, {{1, 0}, {1, 0}});  // 4 bytes for 3 entries
  std::vector<uint8_t> seedCut = ReplayBlock(1, {{250, 1}});
  seedCut.pop_back();
  const Case cases[] = {
      {"empty", {}, false, 0},
      {"marker 7", {7, 1, 2, 3}, true, 1},
      {"count 0", ReplayBlock(0, {}), true, 0},
      {"count -1", ReplayBlock(-1, {{1, 0}}), false, 0},
      {"count huge", huge, false, 0},
      {"count over the bytes left", tooMany, false, 0},
      {"seed value cut", seedCut, false, 0},
  };
  for (const Case& c : cases) {
    SaveStream stream;
    const bool ok = c.ok;
    stream.BeginRead(c.bytes);
    InputReplay r;
    r.entryCodes = {250};
    r.entryValues = {1};
    EXPECT_EQ(ReadReplayBlock(stream, r), ok) << c.what;
    EXPECT_EQ(stream.overrun, !ok) << c.what;
    EXPECT_EQ(r.entryCodes.size(), ok ? c.entries : 0u) << c.what;
    EXPECT_EQ(r.entryCodes.size(), r.entryValues.size()) << c.what;
  }
}

TEST_F(ReplayTest, ReplayBlockCutAtEveryOffsetFails) {
  std::vector<uint8_t> block = ReplayBlock(4, {{250, 123456}, {240, 16}, {251, -1}, {7, 255}});
  for (size_t cut = 0; cut < block.size(); ++cut) {
    SaveStream stream;
    stream.BeginRead(std::vector<uint8_t>(block.begin(), block.begin() + static_cast<long>(cut)));
    InputReplay r;
    EXPECT_FALSE(ReadReplayBlock(stream, r)) << cut;
    EXPECT_TRUE(stream.overrun) << cut;
    EXPECT_TRUE(r.entryCodes.empty()) << cut;
  }
}

}  // namespace
