// The system state's save block: the current form read back, older forms with their missing
// items, legacy texts, damaged counts and cut streams, and what a load applies to the live game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_file_cursor.h"
#include "data/database.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"
#include "present/screen/system_state_apply.h"
#include "present/text/text_resources.h"
#include "tests/screen/screen_test_support.h"
#include "tests/support/filled_system_state.h"
#include "tools/writers/system_state_writer.h"
#include "interp/event_interpreter.h"

namespace {

// Fixture whose SetUp widens the global system database to four types, with 20 entries in types 1
// and 2, and whose TearDown restores the copy taken first. Each ReadBlock reuses stream_, so a
// test can inspect overrun and Remaining() after a read.
class SystemStateSave : public ScreenRecordTest {
 protected:
  void SetUp() override {
    ScreenRecordTest::SetUp();
    // The whole database is copied because tests also shrink it, as SoundsPlayedByFileName does
    // with types.resize(1), and TearDown must undo that too.
    savedDatabase = gSystemDatabase;
    // Ten BGM and ten BGS rows of the database's own, then the ten spare rows.
    gSystemDatabase.types.resize(4);
    // With 20 entries, ids 0 to 9 are saved as they are, while 10 to 19 (the spare rows) are saved
    // as -3. SoundsPlayedByFileName checks 9 against 10 and 12.
    gSystemDatabase.types[1].entries.resize(20);
    gSystemDatabase.types[2].entries.resize(20);
  }
  // Restores the database before the base TearDown, the reverse of the order SetUp used.
  void TearDown() override {
    gSystemDatabase = savedDatabase;
    ScreenRecordTest::TearDown();
  }

  // Reads `bytes` as a block of `version` into `into`.
  bool ReadBlock(SystemState& into, const std::vector<uint8_t>& bytes, int version, bool utf8 = true) {
    SaveStream& s = stream_;
    // stream_ outlives each call, so the flag is cleared here. Otherwise an overrun from an
    // earlier read would show up in a later test check.
    s.overrun = false;
    s.BeginRead(bytes);
    // The version picks which items Read expects, so the bytes must come from
    // WriteSystemStateBlock with the same version. Every test here passes the same number to both
    // calls.
    s.version = static_cast<int16_t>(version);
    s.textIsUtf8 = utf8;
    return into.Read(s);
  }


  Database savedDatabase;
  // Left as the last read's stream so tests can check stream_.overrun and stream_.Remaining()
  // after ReadBlock returns.
  SaveStream stream_;  // the stream of the last ReadBlock
};

TEST_F(SystemStateSave, TheCurrentFormReadsBackEverySavedFieldButTheFrameSkipValues) {
  SystemState original = testsupport::FilledSystemState();
  std::vector<uint8_t> bytes = WriteSystemStateBlock(original, 139);
  SaveStream written;
  // A measuring stream only counts bytes, so Position() after Write is the size Write would
  // produce. The check compares that size with the version 139 block.
  written.BeginMeasure();
  original.Write(written);
  EXPECT_EQ(written.Position(), static_cast<int64_t>(bytes.size()));  // Write is the version 139 form

  SystemState back;
  // Non-default values; if Read overwrote the frame-skip fields, these two checks would catch it.
  back.frameSkipFactor = 0.5f;
  back.frameSkipMode = 1;
  ASSERT_TRUE(ReadBlock(back, bytes, 139));
  EXPECT_FALSE(stream_.overrun);
  EXPECT_EQ(stream_.Remaining(), 0);
  EXPECT_EQ(back.frameSkipFactor, 0.5f);
  EXPECT_EQ(back.frameSkipMode, 1);
  // Written again with the running game's frame-skip values, the two blocks are the same.
  original.frameSkipFactor = 0.5f;
  original.frameSkipMode = 1;
  // Rewriting both records compares every saved field at once. The single-field checks after this
  // are spot checks of particular kinds: text, key config, lists and sound ids.
  EXPECT_EQ(WriteSystemStateBlock(back, 139), WriteSystemStateBlock(original, 139));
  EXPECT_EQ(back.systemText3, "three");
  EXPECT_EQ(back.keyConfig.padBits[2], original.keyConfig.padBits[2]);
  EXPECT_EQ(back.partyMemberIds, original.partyMemberIds);
  EXPECT_EQ(back.windowTitleText, "Caption");
  EXPECT_EQ(back.blurBTime[1], original.blurBTime[1]);
  EXPECT_EQ(back.currentBgmId, 4);
  // Reading touches nothing of the running game.
  EXPECT_EQ(back.filterScreen, -1);
}

TEST_F(SystemStateSave, SoundsPlayedByFileNameAreSavedAsMinusThree) {
  SystemState s;
  struct Case {
    int bgm, bgs, savedBgm, savedBgs;
  } cases[] = {{9, 9, 9, 9}, {10, 12, -3, -3}, {-1, -3, -1, -3}};
  for (const Case& c : cases) {
    s.currentBgmId = c.bgm;
    s.currentBgsId = c.bgs;
    SystemState back;
    ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(s, 139), 139));
    EXPECT_EQ(back.currentBgmId, c.savedBgm) << c.bgm;
    EXPECT_EQ(back.currentBgsId, c.savedBgs) << c.bgs;
  }
  // Without the sound types every id counts as one played by file name.
  gSystemDatabase.types.resize(1);
  // With only type 0 left, even -1, which the table above kept, is expected back as -3.
  s.currentBgmId = -1;
  SystemState back;
  ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(s, 139), 139));
  EXPECT_EQ(back.currentBgmId, -3);
}

TEST_F(SystemStateSave, OlderFormsLeaveTheirMissingItemsAtTheInitialValues) {
  SystemState original = testsupport::FilledSystemState();
  std::vector<uint8_t> v96 = WriteSystemStateBlock(original, 96), v97 = WriteSystemStateBlock(original, 97);
  EXPECT_EQ(v96.size(), v97.size() + 4);  // the old value after item 24
  for (int version : {96, 97}) {
    SystemState back;
    ASSERT_TRUE(ReadBlock(back, version == 96 ? v96 : v97, version));
    EXPECT_EQ(stream_.Remaining(), 0);
    EXPECT_EQ(back.scrollValue, original.scrollValue) << version;
    EXPECT_EQ(back.textShadowOffset, 0);
  }
  // A default-constructed record gives the initial values that a version 99 block lacks, such as
  // the party ids, key config and font face requests.
  SystemState fresh, back;
  ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(original, 99), 99));
  EXPECT_EQ(stream_.Remaining(), 0);
  EXPECT_EQ(back.mouseOperation, original.mouseOperation);
  // A transition id of -1, 20 frames and wait flag 0 are the values expected for items that
  // version 99 does not hold.
  EXPECT_EQ(back.transitionId, -1);
  EXPECT_EQ(back.transitionFrames, 20);
  EXPECT_EQ(back.transitionWaitFlag, 0);
  EXPECT_EQ(back.partyMemberIds, fresh.partyMemberIds);
  EXPECT_TRUE(back.partyMemberTexts.empty());
  EXPECT_EQ(back.keyConfig.keys[0], fresh.keyConfig.keys[0]);
  EXPECT_EQ(back.languageOverride, -1);
  EXPECT_EQ(back.fontFaceRequests, fresh.fontFaceRequests);
  // Every version reads exactly what its writer wrote.
  for (int version = 96; version <= 139; ++version) {
    SystemState any;
    ASSERT_TRUE(ReadBlock(any, WriteSystemStateBlock(original, version), version)) << version;
    EXPECT_EQ(stream_.Remaining(), 0) << version;
  }
}

TEST_F(SystemStateSave, StringForms) {
  SystemState s;
  s.windowTitleText.clear();
  s.messagePrefix = std::string(40000, 'p');  // an unsigned 16-bit length
  SystemState back;
  // A non-empty start value shows that an empty saved string clears the field rather than leaving
  // it as it was.
  back.windowTitleText = "old";
  ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(s, 139), 139));
  EXPECT_EQ(back.windowTitleText, "");
  EXPECT_EQ(back.messagePrefix.size(), 40000u);
  EXPECT_EQ(stream_.Remaining(), 0);
}

TEST_F(SystemStateSave, OldDisplayCodesAreUpgradedBeforeVersion125) {
  const std::string old = std::string("\x01\x02\x0e\x0e\x10\x01", 6) + "pic";  // the old colour code
  const std::string current = std::string("\x01\x06\x02\x0e\x0e\x10\x01", 7) + "pic";
  SystemState s;
  s.panoramaFileName = s.systemText2 = old;
  s.messagePrefix = old;  // not one of the upgraded items
  // Version 124 blocks get the upgrade to the current code form and version 125 blocks are read as
  // written. messagePrefix is never upgraded, in either version.
  for (int version : {124, 125}) {
    SystemState back;
    ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(s, version), version));
    EXPECT_EQ(back.panoramaFileName, version == 124 ? current : old) << version;
    EXPECT_EQ(back.systemText2, version == 124 ? current : old) << version;
    EXPECT_EQ(back.messagePrefix, old) << version;
  }
}

TEST_F(SystemStateSave, LegacyCodedTextsAreUpgradedThenConverted) {
  // Old colour code, 'A', the old pen-move code with the two-byte argument aa 1e, and a kanji
  // in code page 932.
  const std::string legacy = std::string("\x01\x02\x0e\x0e\x10\x01", 6) + "A" + std::string("\x01\x18\xaa\x1e\x01", 5) +
                             "\x8a\xbf";
  const std::string expected = std::string("\x01\x06\x02\x0e\x0e\x10\x01", 7) + "A" +
                               std::string("\x01\x05\x18\xaa\x1e\x01", 6) + "\xe6\xbc\xa2";
  // The legacy read depends on gLegacyLocaleIndex. It is set to 1 here and put back right after
  // the read, before the EXPECT check.
  int savedLocale = gLegacyLocaleIndex;
  gLegacyLocaleIndex = 1;
  SystemState s;
  s.systemText1 = legacy;
  SystemState back;
  // utf8 false with version 124 makes the read both upgrade the old codes and convert the code
  // page 932 text to UTF-8.
  ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(s, 124), 124, false));
  gLegacyLocaleIndex = savedLocale;
  EXPECT_EQ(back.systemText1, expected);
}

TEST_F(SystemStateSave, CutStreamsRaiseTheOverrunAndKeepWhatWasRead) {
  SystemState original = testsupport::FilledSystemState();
  for (int version : {96, 100, 124, 139}) {
    std::vector<uint8_t> bytes = WriteSystemStateBlock(original, version);
    // Every prefix shorter than the full block, from 0 bytes up to size - 1, must make Read return
    // false and raise the overrun.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      SystemState back;
      EXPECT_FALSE(ReadBlock(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), version));
      EXPECT_TRUE(stream_.overrun) << version << " " << cut;
    }
  }
  // Item 33 (version 101) starts right after item 32: cut after its third int.
  SystemState fresh;
  std::vector<uint8_t> v100 = WriteSystemStateBlock(original, 100), v101 = WriteSystemStateBlock(original, 101);
  // The version 100 block ends where item 33 starts, so 12 more bytes hold three 4-byte ints:
  // keys[0], padBits[0] and keys[1]. padBits[1] and keys[2] keep the fresh values.
  std::vector<uint8_t> cut(v101.begin(), v101.begin() + static_cast<long>(v100.size() + 12));
  SystemState back;
  EXPECT_FALSE(ReadBlock(back, cut, 101));
  EXPECT_TRUE(stream_.overrun);
  EXPECT_EQ(back.keyConfig.keys[0], original.keyConfig.keys[0]);
  EXPECT_EQ(back.keyConfig.padBits[0], original.keyConfig.padBits[0]);
  EXPECT_EQ(back.keyConfig.keys[1], original.keyConfig.keys[1]);
  EXPECT_EQ(back.keyConfig.padBits[1], fresh.keyConfig.padBits[1]);
  EXPECT_EQ(back.keyConfig.keys[2], fresh.keyConfig.keys[2]);
}

TEST_F(SystemStateSave, HugeListCountsRaiseTheOverrunWithoutGrowingTheLists) {
  // A version 99 block, then item 28, 29 and a damaged count for each list in turn.
  SystemState s;
  std::vector<uint8_t> head = WriteSystemStateBlock(s, 99);
  // Appends v as four little-endian bytes; for example, 30 becomes 1e 00 00 00.
  auto le = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Two counts that are far too large (the second one's top bit set) and a modest 1000 all exceed
  // the 40 padding bytes. Each must raise the overrun before the list is grown.
  for (uint32_t count : {0x7fffffffu, 0x80000000u, 1000u}) {
    for (int list = 0; list < 2; ++list) {
      std::vector<uint8_t> bytes = head;
      le(bytes, 5);
      le(bytes, 30);
      bytes.push_back(0);
      // For list 1 a zero count for party texts comes first, so the damaged count lands on the
      // next list instead.
      if (list == 1) le(bytes, 0);  // no party texts
      le(bytes, count);
      // Forty zero bytes follow, so the stream is not simply cut at the count; the failure has to
      // come from the count itself.
      bytes.resize(bytes.size() + 40, 0);
      SystemState back;
      EXPECT_FALSE(ReadBlock(back, bytes, 100)) << count;
      EXPECT_TRUE(stream_.overrun);
      // Items read before the damaged count stay in the record, for example transitionId 5. The
      // lists keep their initial state: no texts and five ids.
      EXPECT_EQ(back.transitionId, 5);
      EXPECT_TRUE(back.partyMemberTexts.empty());
      EXPECT_EQ(back.partyMemberIds.size(), 5u);
    }
  }
  SystemState faces;
  faces.fontFaceRequests.clear();
  std::vector<uint8_t> bytes = WriteSystemStateBlock(faces, 139);
  // The last four bytes of this block are replaced by a huge count. With the face list empty,
  // those bytes are the font face list's count, which is read last.
  bytes.resize(bytes.size() - 4);
  le(bytes, 0x7fffffffu);
  SystemState back;
  EXPECT_FALSE(ReadBlock(back, bytes, 139));
  // The failed read leaves the record's default five font face requests unchanged.
  EXPECT_EQ(back.fontFaceRequests.size(), 5u);
}

TEST_F(SystemStateSave, TheCursorBlendIsKeptToItsRange) {
  // Saved values are clamped to 0..3: -7 reads as 0, INT_MAX as 3, and 2 and 3 are kept.
  for (auto [saved, read] : {std::pair{-7, 0}, {2, 2}, {3, 3}, {INT_MAX, 3}}) {
    SystemState s;
    s.choiceCursorBlend = saved;
    SystemState back;
    ASSERT_TRUE(ReadBlock(back, WriteSystemStateBlock(s, 139), 139));
    EXPECT_EQ(back.choiceCursorBlend, read) << saved;
  }
}

TEST_F(SystemStateSave, ReadingFillsTheRecordAndApplyingMakesItLive) {
  SystemState s = testsupport::FilledSystemState();
  s.fontFaceRequests = {"", "NoSuchFaceA", "", "", "", "NoSuchFace5", "NoSuchFace6"};
  s.transitionId = -1;
  std::vector<uint8_t> bytes = WriteSystemStateBlock(s, 139);
  // gLanguage is set to 0 so that the change to 1 made by ApplyLoadedSystemState can be seen; the
  // original value is restored at the end.
  int language = gLanguage;
  gLanguage = 0;
  SystemState copy;
  ASSERT_TRUE(ReadBlock(copy, bytes, 139));
  // Reading into a separate record leaves gLanguage and filterScreen alone; only the apply step
  // below changes the live game.
  EXPECT_EQ(gLanguage, 0);
  EXPECT_EQ(copy.filterScreen, -1);
  EXPECT_EQ(copy.fontFaceRequests.size(), 7u);  // every saved entry is kept

  // The live global state is swapped for a fresh one and the main interpreter reset before the
  // load. The saved copy is put back at the end.
  SystemState savedLive = gSystemState;
  gSystemState = SystemState();
  ResetMainInterpreter();
  ASSERT_TRUE(ReadBlock(gSystemState, bytes, 139));
  ApplyLoadedSystemState();
  EXPECT_EQ(gLanguage, 1);
  EXPECT_NE(gSystemState.filterScreen, -1);
  // fontFaceStatus has five entries while the requests keep all seven. Index 1 ("NoSuchFaceA") is
  // marked -1.
  EXPECT_EQ(gSystemState.fontFaceStatus[1], -1);  // a face that is not installed
  EXPECT_EQ(gSystemState.fontFaceStatus.size(), 5u);
  EXPECT_EQ(gSystemState.fontFaceRequests[5], "NoSuchFace5");
  EXPECT_EQ(gScreen.transitionFade, true);
  // The apply step created a filter image, which is deleted here before the live state is
  // restored.
  if (gSystemState.filterScreen != -1) DxDeleteImage(gSystemState.filterScreen);
  gSystemState = savedLive;
  gLanguage = language;
}

}  // namespace
