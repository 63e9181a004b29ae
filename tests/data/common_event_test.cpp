/*
 * Tests the common event loader, which reads BasicData/CommonEvent.dat into gCommonEvents, and the
 * importer, which merges a separate event file into the list at a given first id. Records from
 * WriteCommonEventFile and WriteCommonImportFile are read back to show which fields each record
 * version carries. The tests also show which version and trailing byte pairs are accepted and that
 * damaged counts and every truncation are refused. Further tests cover the trigger operators,
 * self-slot variable mapping and the relative-path check used by the importer. The fixture empties
 * gCommonEvents and gCommonEventIdsByName before each test.
 */
#include <gtest/gtest.h>

#include "services/path_utils.h"
#include "data/common_event.h"
#include "data/data_file_cursor.h"
#include "tests/data/map_test_support.h"
#include "tools/writers/common_event_writer.h"

namespace {

const char* kPath = "BasicData/CommonEvent.dat";

// Fills every field with a distinct value, so a round trip shows which fields survive for a given
// record version. The second, default command is read back with kEndCode.
CommonEvent Sample(const std::string& name, int32_t firstCode = 101) {
  CommonEvent e;
  e.name = name;
  e.trigger = 0x61;
  e.conditionVariable = 2000005;
  e.conditionValue = 9;
  EventCommand line;
  line.args = {firstCode, 3};
  line.strings = {"こんにちは"};
  e.commands = {line, EventCommand()};
  e.extraBytes = {1, 2};
  e.memo = "memo";
  e.labelTexts[3] = "label";
  e.kindBytes[1] = 7;
  e.textLists[2] = {"x", "y"};
  e.numberLists[4] = {5, -6};
  e.numbers[0] = 11;
  e.selfSlotNames[99] = "last slot";
  e.extraNumber = 77;
  e.extraText1 = "one";
  e.extraText2 = "two";
  e.resultSlot = 12;
  return e;
}

class CommonEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCommonEvents = CommonEventList();
    gCommonEventIdsByName.clear();
  }
  // Writes the file into the temp game folder and loads it by the same relative path.
  bool Load(const std::vector<uint8_t>& bytes) {
    folder.Write(kPath, bytes);
    return LoadCommonEvents(kPath);
  }
  TempGameFolder folder;
};

struct VersionCase {
  uint8_t recordVersion;
  uint8_t fileVersion;
  uint8_t trailing;
  EnvelopeKind kind;
  bool utf8;
};

// Joins the fixture's reset and temp folder with a VersionCase parameter.
class CommonEventVersions : public CommonEventsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CommonEventVersions, RoundTripKeepsWhatTheRecordVersionCarries) {
  const VersionCase& c = GetParam();
  CommonEventFileOptions options;
  options.recordVersion = c.recordVersion;
  options.version = c.fileVersion;
  options.trailing = c.trailing;
  options.envelope.kind = c.kind;
  options.envelope.utf8 = c.utf8;
  // Seeds are set only for the envelope kinds that use them.
  if (c.kind != EnvelopeKind::Plain) options.envelope.seeds[1] = 99;
  ASSERT_TRUE(Load(WriteCommonEventFile({Sample("a"), Sample("b", 150)}, options)));
  ASSERT_EQ(gCommonEvents.size(), 2u);
  const CommonEvent& e = gCommonEvents[1];
  // The id is the record's position in the file.
  EXPECT_EQ(e.id, 1);
  EXPECT_EQ(e.name, "b");
  EXPECT_EQ(e.trigger, 0x61);
  EXPECT_EQ(e.conditionVariable, 2000005);
  ASSERT_EQ(e.commands.size(), 2u);
  EXPECT_EQ(e.commands[0].Code(), 150);
  EXPECT_EQ(e.commands[0].String(0), "こんにちは");
  EXPECT_EQ(e.commands[1].Code(), EventCommand::kEndCode);
  EXPECT_EQ(e.memo, "memo");
  // Each newer record version adds fields. From 0x8F it adds the label and number tables, from
  // 0x90 the self-slot names and extraNumber, from 0x91 extraText1, and from 0x92 extraText2 and
  // resultSlot. A missing resultSlot reads as -1.
  bool tables = c.recordVersion >= 0x8F, slots = c.recordVersion >= 0x90;
  EXPECT_EQ(e.labelTexts[3], tables ? "label" : "");
  EXPECT_EQ(e.numberLists[4], tables ? (std::vector<int32_t>{5, -6}) : std::vector<int32_t>{});
  EXPECT_EQ(e.selfSlotNames[99], slots ? "last slot" : "");
  EXPECT_EQ(e.extraNumber, slots ? 77 : 0);
  EXPECT_EQ(e.extraText1, c.recordVersion >= 0x91 ? "one" : "");
  EXPECT_EQ(e.extraText2, c.recordVersion >= 0x92 ? "two" : "");
  EXPECT_EQ(e.resultSlot, c.recordVersion >= 0x92 ? 12 : -1);
}

// The record version varies independently of the file version. Accepted file and trailing pairs
// here are 0x8F/0x8F, 0x90/0x90, 0xC9/0x90 and 0x90/0x8F.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CommonEventVersions,
    ::testing::Values(VersionCase{0x8E, 0x8F, 0x8F, EnvelopeKind::Plain, true},
                      VersionCase{0x8F, 0x90, 0x90, EnvelopeKind::Scrambled, false},
                      VersionCase{0x90, 0xC9, 0x90, EnvelopeKind::Protected, true},
                      VersionCase{0x91, 0x90, 0x8F, EnvelopeKind::Plain, false},
                      VersionCase{0x92, 0x90, 0x90, EnvelopeKind::Scrambled, true}));

TEST_F(CommonEventsTest, VersionAndTrailingBytesDecide) {
  CommonEventFileOptions options;
  options.version = 0xC9;
  options.trailing = 0xC9;  // never a valid trailing byte
  EXPECT_FALSE(Load(WriteCommonEventFile({Sample("a")}, options)));
  options.version = 0x91;
  options.trailing = 0x90;
  // Version 0x91 is refused even with a trailing byte that other versions accept.
  EXPECT_FALSE(Load(WriteCommonEventFile({Sample("a")}, options)));
}

TEST_F(CommonEventsTest, CountZeroLeavesTheListEmpty) {
  ASSERT_TRUE(Load(WriteCommonEventFile({})));
  EXPECT_TRUE(gCommonEvents.empty());
  // EnsureOne gives an empty list a single entry.
  gCommonEvents.EnsureOne();
  EXPECT_EQ(gCommonEvents.size(), 1u);
}

TEST_F(CommonEventsTest, MalformedRecordsFailTheLoad) {
  CommonEvent noCommands = Sample("x");
  noCommands.commands.clear();
  EXPECT_FALSE(Load(WriteCommonEventFile({Sample("a"), noCommands})));
  // A failed load keeps the records parsed before it and still leaves the failed record with a
  // terminated command list.
  EXPECT_EQ(gCommonEvents[0].name, "a");  // records before the failure stay
  EXPECT_EQ(gCommonEvents[1].commands.back().Code(), EventCommand::kEndCode);  // and the failed one ends

  ByteWriter zeroStart;
  WriteCommonEventRecord(zeroStart, Sample("z"), 0x92, true);
  // Zeroes the record's first byte, then wraps the record by hand with version 0x90, a count of 1
  // and trailing byte 0x90, so only that byte makes the file invalid.
  zeroStart.bytes[0] = 0;
  ByteWriter body;
  body.Byte(0x90);
  body.Int32(1);
  body.Raw(zeroStart.bytes);
  body.Byte(0x90);
  EXPECT_FALSE(Load(WrapDataFile(body.bytes, HeaderForm::DataFile, CommonEventFileOptions::MakeCommonEnvelope())));
}

TEST_F(CommonEventsTest, DamagedCountsAndEveryTruncationAreRefused) {
  std::vector<uint8_t> full = WriteCommonEventFile({Sample("a"), Sample("b")});
  for (int32_t count : {-1, 3, 0x7FFFFFFF}) {
    std::vector<uint8_t> bytes = full;
    // The count sits at offset 11, after the 10-byte header and the version byte; -1 and 3 (one
    // more than the records present) are refused, along with the maximum.
    PatchInt32(bytes, 11, count);
    EXPECT_FALSE(Load(bytes)) << count;
  }
  std::vector<uint8_t> hugeCommands = full;
  // Offset of the first record's command count: header, version, count, then the record head.
  size_t commandCount = 10 + 1 + 4 + 1 + 4 + 1 + 4 + 4 + 1 + 1 + (4 + 2);
  ASSERT_EQ(PeekInt32(hugeCommands, commandCount), 2);
  PatchInt32(hugeCommands, commandCount, 0x10000000);
  EXPECT_FALSE(Load(hugeCommands));
  for (size_t cut = 0; cut < full.size(); ++cut)
    EXPECT_FALSE(Load(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut))))
        << "cut at " << cut;
}

TEST_F(CommonEventsTest, MissingFileFails) { EXPECT_FALSE(LoadCommonEvents("BasicData/none.dat")); }

// Importing 3 records at first id 10 into a list of 5 fills the gap and grows the list to 13. The
// addresses of existing entries and their command lists stay the same.
TEST_F(CommonEventsTest, ImportGrowsTheListAndKeepsReferences) {
  gCommonEvents.Resize(5);
  CommonEvent& kept = gCommonEvents[4];
  const std::vector<EventCommand>* keptCommands = &gCommonEvents[4].commands;
  folder.Write("extra.common", WriteCommonImportFile({Sample("i0"), Sample("i1"), Sample("i2")}));
  // Every import test sets this to the data root before calling ImportCommonEventFile, so the
  // files just written are the ones found.
  gStartup.exeFolder = gStartup.dataRoot;
  EXPECT_EQ(ImportCommonEventFile("extra.common", 10), 3);
  ASSERT_EQ(gCommonEvents.size(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(gCommonEvents[i].id, static_cast<int32_t>(i));
  EXPECT_EQ(gCommonEvents[12].name, "i2");
  EXPECT_EQ(gCommonEvents[12].commands.back().Code(), EventCommand::kEndCode);
  EXPECT_EQ(&gCommonEvents[4], &kept);
  EXPECT_EQ(&gCommonEvents[4].commands, keptCommands);
  RebuildCommonEventNameIndex();
  // The name index is rebuilt explicitly; i1 was the second imported record, so its id is 10 + 1.
  EXPECT_EQ(gCommonEventIdsByName.at("i1"), 11);
}

TEST_F(CommonEventsTest, ImportRefusals) {
  gStartup.exeFolder = gStartup.dataRoot;
  folder.Write("legacy.common", WriteCommonImportFile({Sample("l")}, false, 0x8E));
  EXPECT_EQ(ImportCommonEventFile("legacy.common", 0), 1);
  EXPECT_EQ(gCommonEvents[0].commands[0].String(0), "こんにちは");

  std::vector<uint8_t> bytes = WriteCommonImportFile({Sample("a")});
  folder.Write("a.common", bytes);
  // Paths that climb out of the folder, absolute paths and missing files all return -1.
  EXPECT_EQ(ImportCommonEventFile("../Data/a.common", 0), -1);
  EXPECT_EQ(ImportCommonEventFile("/etc/passwd", 0), -1);
  EXPECT_EQ(ImportCommonEventFile("none.common", 0), -1);
  EXPECT_EQ(ImportCommonEventFile("a.common", -1), -1);
  EXPECT_EQ(ImportCommonEventFile("a.common", 0x7FFFFFFF), -1);  // first + count beyond the bound
  // A negative first id is refused, and so is any first id that, plus the record count, would
  // reach kMaxCommonEvents.
  EXPECT_EQ(ImportCommonEventFile("a.common", static_cast<int32_t>(kMaxCommonEvents)), -1);
  size_t before = gCommonEvents.size();
  bytes[0] ^= 0x10;  // wrong magic
  folder.Write("a.common", bytes);
  EXPECT_EQ(ImportCommonEventFile("a.common", 0), -1);
  bytes[0] ^= 0x10;
  // Offset 4 holds the record count, right after the 4-byte magic checked at offset 0.
  PatchInt32(bytes, 4, 1000);  // more records than the bytes hold
  folder.Write("a.common", bytes);
  EXPECT_EQ(ImportCommonEventFile("a.common", 0), -1);
  // Refused imports leave the list size unchanged.
  EXPECT_EQ(gCommonEvents.size(), before);
}

TEST_F(CommonEventsTest, ImportStopsAtTheFirstDamagedRecord) {
  gStartup.exeFolder = gStartup.dataRoot;
  CommonEvent broken = Sample("broken");
  broken.commands.clear();
  folder.Write("b.common", WriteCommonImportFile({Sample("ok"), broken, Sample("after")}));
  // The importer still returns and reserves all 3 slots, but it stops parsing at the broken
  // record, so the third entry stays blank.
  EXPECT_EQ(ImportCommonEventFile("b.common", 0), 3);
  ASSERT_EQ(gCommonEvents.size(), 3u);
  EXPECT_EQ(gCommonEvents[0].name, "ok");
  EXPECT_EQ(gCommonEvents[2].name, "");  // not parsed from the middle of the broken record
}

TEST_F(CommonEventsTest, ImportOfACutFileKeepsEveryListTerminated) {
  gStartup.exeFolder = gStartup.dataRoot;
  std::vector<uint8_t> full = WriteCommonImportFile({Sample("a"), Sample("b")});
  for (size_t cut = 0; cut < full.size(); ++cut) {
    gCommonEvents = CommonEventList();
    folder.Write("c.common", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    int32_t count = ImportCommonEventFile("c.common", 1);
    // The count is accepted only when the 8-byte magic and count are present and the remaining
    // bytes could hold two minimal records; otherwise -1 is returned and only the one entry below
    // first id 1 exists.
    bool countFits = cut >= 8 && static_cast<int64_t>(cut - 8) >= 2 * kMinCommonEventBytes;
    EXPECT_EQ(count, countFits ? 2 : -1) << cut;
    EXPECT_EQ(gCommonEvents.size(), countFits ? 3u : 1u) << cut;
    for (size_t i = 0; i < gCommonEvents.size(); ++i) {
      ASSERT_FALSE(gCommonEvents[i].commands.empty()) << cut;
      // Entry 0 is never imported and its last command code is 0; every imported entry ends with
      // kEndCode, even when its record was cut.
      EXPECT_EQ(gCommonEvents[i].commands.back().Code(), i == 0 ? 0 : EventCommand::kEndCode) << cut;
    }
  }
}

// Used as the variable reader, it makes each variable's value equal its own id, so
// conditionVariable acts as the left operand.
int32_t Identity(int32_t id) { return id; }
int32_t gRead;
// Records which variable id the condition asked for and returns 0.
int32_t Remember(int32_t id) {
  gRead = id;
  return 0;
}

TEST(CommonEventCondition, OperatorsAndSelfSlots) {
  struct Case {
    uint8_t op;
    int32_t variable;
    int32_t value;
    bool holds;
  };
  const Case cases[] = {{0, 5, 4, true},  {1, 4, 4, true},  {2, 4, 5, false}, {3, 5, 4, false},
                        {4, 3, 4, true},  {5, 4, 4, false}, {6, 7, 5, true},  {6, 4, 5, false},
                        {9, 1, 1, false}, {15, 0, 0, false}};
  for (const Case& c : cases) {
    CommonEvent e;
    // The operator goes in the high nibble of the trigger and 1 in the low nibble; operators 9 and
    // 15 evaluate false even for equal operands.
    e.trigger = static_cast<uint8_t>(c.op << 4 | 1);
    e.conditionVariable = c.variable;
    e.conditionValue = c.value;
    EXPECT_EQ(TestCommonEventCondition(e, Identity), c.holds) << int(c.op) << " " << c.variable;
  }
  CommonEvent e;
  e.id = 12;
  e.conditionVariable = 1600003;
  TestCommonEventCondition(e, Remember);
  // Variable 1600003 names self slot 3 of the running event. With id 12 it is read as 15000000 +
  // 12 × 100 + 3 = 15001203.
  EXPECT_EQ(gRead, 15000000 + 1200 + 3);
}

TEST(SafeRelativePath, StrictAndLooseModes) {
  struct Case {
    const char* path;
    bool loose;
    bool strict;
  };
  // Both modes give the same answer for every case. Drive letters, "..", "./", backslash
  // components, "%" and leading slashes are rejected, while "..x" is an ordinary name and is
  // accepted.
  const Case cases[] = {
      {"save/a.txt", true, true},   {"C:/x", false, false},     {"a/../b", false, false},
      {"./a", false, false},        {"%TEMP%", false, false},   {"..x", true, true},
      {"/etc/passwd", false, false}, {"\\x", false, false},     {"//server", false, false},
      {"a\\..\\b", false, false},   {"..", false, false},       {"../a", false, false},
      {"..\\a", false, false},       {"a/b.common", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeRelativePath(c.path, false), c.loose) << c.path;
    EXPECT_EQ(IsSafeRelativePath(c.path, true), c.strict) << c.path;
  }
}

}  // namespace
