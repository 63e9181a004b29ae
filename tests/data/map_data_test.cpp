/*
 * Tests the map file reader and writer together with the move-route, page-condition and
 * tile-access code they use. Each test builds a map in memory, writes it with WriteMapFile under
 * one layout, places the bytes in a throw-away game folder and loads them back with LoadMapFile to
 * compare field by field. Byte-level tests take the small fixed-layout map from SmallMap, patch a
 * single count or field, or cut the file short, and expect the load to fail with no events left
 * behind. TempGameFolder is created before each load, because it points the global data root at
 * its temporary folder.
 */
#include <gtest/gtest.h>

#include "data/data_file_cursor.h"
#include "data/map_data.h"
#include "data/save_stream.h"
#include "tests/data/map_test_support.h"

namespace {

// Builds one event command. The first argument is what Code() reports: {5} reads back as code 5,
// and {0} reads back as EventCommand::kEndCode.
EventCommand Command(std::vector<int32_t> args, int8_t indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = indent;
  c.strings = std::move(strings);
  return c;
}

// Builds a one-page event at cell (3, 4). Its page holds a text command with a non-ASCII string,
// followed by a {0} end command.
MapEventRecord Event(int32_t id, const std::string& name) {
  MapEventRecord record;
  record.id = id;
  record.name = name;
  record.x = 3;
  record.y = 4;
  record.pages[0].commands = {Command({101, 7}, 0, {"テキスト"}), Command({0})};
  return record;
}

// Builds a 3x2 map with three layers. Each cell holds layer * 100 + x * 10 + y, so layer 2 at (1,
// 1) holds 211 and no two cells are equal. A tile read from the wrong place therefore shows up.
MapData SampleMap() {
  MapData map;
  map.header.text = "map text";
  map.header.tileSetNumber = 2;
  map.header.width = 3;
  map.header.height = 2;
  // Called only after width and height are set, since each tile layer is sized from their product
  // (3 * 2 = 6 cells here).
  map.ResetTiles();
  for (int layer = 0; layer < 3; ++layer)
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 2; ++y) map.SetTile(layer, x, y, layer * 100 + x * 10 + y);
  // The event with id 5 carries nearly every optional part: raw bytes, a condition, a move route,
  // a command that nests a route, and a second page.
  MapEventRecord first = Event(5, "five");
  first.bytes = {9, 8};
  EventPage& page = first.pages[0];
  page.graphicFile = "CharaChip/a.png";
  // Operator 0x21 is the equality test in the operator table exercised further down.
  page.conditions.operators[0] = 0x21;
  page.conditions.leftIds[0] = 1000003;
  page.conditions.rightOperands[0] = 12;
  // bytes[0] and bytes[5] are what MoveType() and Flags() report after reading, as the round-trip
  // test checks.
  page.moveRoute.bytes[0] = 1;
  page.moveRoute.bytes[5] = 7;
  MoveCommand step;
  step.code = 4;
  step.args = {1, -2};
  step.text = "raw";
  // A default-constructed second step checks that a command with no arguments and no text
  // survives.
  page.moveRoute.commands = {step, MoveCommand()};
  EventCommand withRoute = Command({201, 1}, 1);
  withRoute.moveRoutes.push_back(page.moveRoute);
  // The empty middle string checks that empty entries in a string list are kept in place rather
  // than dropped.
  page.commands = {withRoute, Command({150}, 2, {"a", "", "b"}), Command({0})};
  page.triggerBytes = {1, 2, 3, 4};
  first.pages.push_back(EventPage());
  first.pages[1].tileGraphicId = 42;
  // Ids are stored as 5 then 2; the reader sorts them, so id 2 comes back first.
  map.events = {first, Event(2, "two")};
  return map;
}

// One file layout: the version character, whether tiles are written, the envelope kind, and
// whether text is stored as UTF-8.
struct RoundTripCase {
  char version;
  bool withTiles;
  EnvelopeKind kind;
  bool utf8;
};

class MapRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(MapRoundTrip, ReadsBackWhatWasWritten) {
  TempGameFolder folder;
  const RoundTripCase& c = GetParam();
  MapFileOptions options;
  options.version = c.version;
  options.withTiles = c.withTiles;
  options.envelope.kind = c.kind;
  options.envelope.utf8 = c.utf8;
  // Only scrambled envelopes use seeds, so only they get seeds set.
  if (c.kind == EnvelopeKind::Scrambled) {
    options.envelope.seeds[0] = 17;
    options.envelope.seeds[1] = 200;
    options.envelope.seeds[2] = 3;
  }
  MapData written = SampleMap();
  // LoadMapFile takes the same path relative to the data root that Write used.
  folder.Write("MapData/m.mps", WriteMapFile(written, options));

  MapData map;
  ASSERT_TRUE(LoadMapFile(map, "MapData/m.mps"));
  EXPECT_EQ(map.header.text, "map text");
  EXPECT_EQ(map.header.tileSetNumber, 2);
  // eventCount is never set in SampleMap; it comes from the file, which holds two events.
  EXPECT_EQ(map.header.eventCount, 2);
  for (int layer = 0; layer < 3; ++layer)
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 2; ++y)
        EXPECT_EQ(map.GetTile(layer, x, y), c.withTiles ? layer * 100 + x * 10 + y : kEmptyTileId);
  ASSERT_EQ(map.events.size(), 2u);
  // Id 2 was written second but is read first, because the reader sorts by id.
  EXPECT_EQ(map.events[0].id, 2);
  const MapEventRecord& five = map.events[1];
  EXPECT_EQ(five.name, "five");
  EXPECT_EQ(five.pageCount, 2);
  EXPECT_EQ(five.bytes, (std::vector<uint8_t>{9, 8}));
  ASSERT_EQ(five.pages.size(), 2u);
  const EventPage& page = five.pages[0];
  EXPECT_EQ(page.graphicFile, "CharaChip/a.png");
  EXPECT_EQ(page.conditions.operators[0], 0x21);
  EXPECT_EQ(page.conditions.leftIds[0], 1000003);
  EXPECT_EQ(page.moveRoute.MoveType(), 1);
  EXPECT_EQ(page.moveRoute.Flags(), 7);
  ASSERT_EQ(page.moveRoute.commands.size(), 2u);
  EXPECT_EQ(page.moveRoute.commands[0].args, (std::vector<int32_t>{1, -2}));
  EXPECT_EQ(page.moveRoute.commands[0].text, "raw");
  // commandCount is the count stored in the file, and it matches the three commands written.
  EXPECT_EQ(page.commandCount, 3);
  ASSERT_EQ(page.commands.size(), 3u);
  ASSERT_EQ(page.commands[0].moveRoutes.size(), 1u);
  EXPECT_EQ(page.commands[0].moveRoutes[0].commands.size(), 2u);
  EXPECT_EQ(page.commands[1].indent, 2);
  EXPECT_EQ(page.commands[1].strings, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(page.commands[2].Code(), EventCommand::kEndCode);
  EXPECT_EQ(page.triggerBytes, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(five.pages[1].tileGraphicId, 42);
  // The non-ASCII text from Event must come back unchanged whichever text encoding the layout
  // stored.
  EXPECT_EQ(map.events[0].pages[0].commands[0].String(0), "テキスト");
}

// Each version character is paired with one envelope kind, and tiles and UTF-8 are switched on and
// off together, giving four layouts in all.
INSTANTIATE_TEST_SUITE_P(Layouts, MapRoundTrip,
                         ::testing::Values(RoundTripCase{'f', true, EnvelopeKind::Plain, true},
                                           RoundTripCase{'e', true, EnvelopeKind::Scrambled, true},
                                           RoundTripCase{'f', false, EnvelopeKind::Plain, false},
                                           RoundTripCase{'e', false, EnvelopeKind::Scrambled, false}));

// The sort is stable. Ids 5, 2, 9, 2 with names a, b, c, d sort to b (2), d (2), a (5), c (9),
// which gives "bdac". FindEvent returns the index of the first event with the id, or -1 when none
// has it.
TEST(MapFile, EventsSortByIdKeepingFileOrderOfEqualIds) {
  TempGameFolder folder;
  MapData map = SampleMap();
  map.events = {Event(5, "a"), Event(2, "b"), Event(9, "c"), Event(2, "d")};
  folder.Write("m.mps", WriteMapFile(map));
  MapData loaded;
  ASSERT_TRUE(LoadMapFile(loaded, "m.mps"));
  std::string order;
  for (const auto& e : loaded.events) order += e.name;
  EXPECT_EQ(order, "bdac");
  EXPECT_EQ(loaded.FindEvent(2), 0);
  EXPECT_EQ(loaded.FindEvent(7), -1);
}

// The reader gives every page a non-empty command list ending in an end command, even when the
// file's list is empty or its last command has no arguments.
TEST(MapFile, EveryCommandListEndsWithAnEndCommand) {
  TempGameFolder folder;
  MapData map = SampleMap();
  MapEventRecord noPages = Event(1, "none");
  noPages.pages.clear();
  MapEventRecord shortLists = Event(3, "short");
  shortLists.pages[0].commands.clear();                  // command count 0
  shortLists.pages.push_back(EventPage());
  // The empty command stays in place as the second of two commands, and is read back as an end
  // command rather than having one appended after it.
  shortLists.pages[1].commands = {Command({5}), Command({})};  // last command has no argument
  map.events = {noPages, shortLists};
  folder.Write("m.mps", WriteMapFile(map));
  MapData loaded;
  ASSERT_TRUE(LoadMapFile(loaded, "m.mps"));
  // The stored page count stays 0, yet one page exists after loading.
  EXPECT_EQ(loaded.events[0].pageCount, 0);
  ASSERT_EQ(loaded.events[0].pages.size(), 1u);
  for (const auto& record : loaded.events)
    for (const auto& page : record.pages) {
      ASSERT_FALSE(page.commands.empty());
      ASSERT_FALSE(page.commands.back().args.empty());
      EXPECT_EQ(page.commands.back().Code(), EventCommand::kEndCode);
    }
  EXPECT_EQ(loaded.events[1].pages[1].commands.size(), 2u);
  EXPECT_EQ(loaded.events[1].pages[1].commands[0].Code(), 5);
}

// Both an empty name and an absent file make LoadMapFile return false.
TEST(MapFile, MissingOrUnnamedFileFails) {
  TempGameFolder folder;
  MapData map;
  EXPECT_FALSE(LoadMapFile(map, ""));
  EXPECT_FALSE(LoadMapFile(map, "MapData/none.mps"));
}

// A plain map with an empty header text, no tile data and one event with one page holding
// one command: the offsets below follow from that layout.
struct MapOffsets {
  // Each offset is a fixed byte position in the SmallMap file, and later offsets are built from
  // earlier ones by adding the sizes of the fields in between.
  static constexpr size_t kVersion = 24, kWidth = 34, kHeight = 38, kEventCount = 42, kTileMarker = 46;
  static constexpr size_t kPageCount = 72, kByteListCount = 76, kRouteCount = 80 + 1 + 4 + 5 + 4 + 37 + 6;
  static constexpr size_t kCommandCount = kRouteCount + 4, kArgCount = kCommandCount + 4;
  // kArgCount + 1 + 4 skips the one-byte argument count and the single four-byte argument of
  // Command({0}). The indent is one byte, so the string count follows right after it.
  static constexpr size_t kIndent = kArgCount + 1 + 4, kStringCount = kIndent + 1;
};

// Apart from leaving tiles out, SmallMap uses the default options, and the layout test shows these
// write version 'f'.
std::vector<uint8_t> SmallMap() {
  MapData map;
  map.header.text = "";
  map.header.width = 3;
  map.header.height = 2;
  MapEventRecord record;
  record.id = 1;
  record.pages[0].commands = {Command({0})};
  map.events = {record};
  MapFileOptions options;
  options.withTiles = false;
  return WriteMapFile(map, options);
}

TEST(MapFile, SmallMapLayoutIsAsTheOffsetsSay) {
  std::vector<uint8_t> bytes = SmallMap();
  EXPECT_EQ(bytes[MapOffsets::kVersion], 'f');
  EXPECT_EQ(PeekInt32(bytes, MapOffsets::kWidth), 3);
  // With no tile data, the position where tiles would begin holds -1 instead.
  EXPECT_EQ(PeekInt32(bytes, MapOffsets::kTileMarker), -1);
  EXPECT_EQ(PeekInt32(bytes, MapOffsets::kPageCount), 1);
  EXPECT_EQ(PeekInt32(bytes, MapOffsets::kCommandCount), 1);
  EXPECT_EQ(bytes[MapOffsets::kArgCount], 1);
  TempGameFolder folder;
  folder.Write("m.mps", bytes);
  MapData map;
  ASSERT_TRUE(LoadMapFile(map, "m.mps"));
  // Even without tile data in the file, each layer is sized to 3 * 2 = 6 cells, and every cell
  // reads as kEmptyTileId.
  EXPECT_EQ(map.tiles[0].size(), 6u);
  EXPECT_EQ(map.GetTile(2, 2, 1), kEmptyTileId);
}

TEST(MapFile, DamagedFilesAreRefused) {
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;
    bool isByte;
  };
  // Some counts are one signed byte, so 0x80, 0x90 and 0xFF read as negative. The string count
  // 0x7F is positive but larger than the bytes left. A route count of 65537 exceeds the cap, while
  // 60000 is within it but still runs past the file.
  const Patch patches[] = {
      {"version byte", MapOffsets::kVersion, 'g', true},
      {"negative width", MapOffsets::kWidth, -3, false},
      {"zero width", MapOffsets::kWidth, 0, false},
      {"zero height", MapOffsets::kHeight, 0, false},
      {"huge map without tiles", MapOffsets::kWidth, 1 << 20, false},
      {"tiles beyond the file", MapOffsets::kTileMarker, 0, false},
      {"negative event count", MapOffsets::kEventCount, -1, false},
      {"event count beyond the file", MapOffsets::kEventCount, 0x7FFFFFFF, false},
      {"page count beyond the file", MapOffsets::kPageCount, 100000, false},
      {"negative page count", MapOffsets::kPageCount, -2, false},
      {"byte list beyond the file", MapOffsets::kByteListCount, 0x40000000, false},
      {"route count above 65536", MapOffsets::kRouteCount, 65537, false},
      {"route count beyond the file", MapOffsets::kRouteCount, 60000, false},
      {"negative command count", MapOffsets::kCommandCount, -1, false},
      {"command count beyond the file", MapOffsets::kCommandCount, 1 << 30, false},
      {"negative argument count", MapOffsets::kArgCount, 0x80, true},
      {"negative indent", MapOffsets::kIndent, 0xFF, true},
      {"negative string count", MapOffsets::kStringCount, 0x90, true},
      {"string count beyond the file", MapOffsets::kStringCount, 0x7F, true},
  };
  TempGameFolder folder;
  for (const Patch& patch : patches) {
    std::vector<uint8_t> bytes = SmallMap();
    // isByte selects between writing one byte and writing a little-endian four-byte value at the
    // offset.
    if (patch.isByte) bytes[patch.offset] = static_cast<uint8_t>(patch.value);
    else PatchInt32(bytes, patch.offset, patch.value);
    folder.Write("m.mps", bytes);
    MapData map;
    EXPECT_FALSE(LoadMapFile(map, "m.mps")) << patch.what;
    // A refused load leaves no events behind, even when earlier events had already been parsed.
    EXPECT_TRUE(map.events.empty()) << patch.what;
  }
}

// Every prefix of a complete file, from 0 bytes up to one byte short, must be refused.
TEST(MapFile, EveryTruncationIsRefused) {
  TempGameFolder folder;
  MapFileOptions options;
  std::vector<uint8_t> full = WriteMapFile(SampleMap(), options);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    folder.Write("m.mps", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    MapData map;
    EXPECT_FALSE(LoadMapFile(map, "m.mps")) << "cut at " << cut;
  }
}

// A scrambled file with one bit flipped must make the loader rename it to m.mps.broken and exit
// with code 1. EXPECT_EXIT runs the load in a child process, so the test process goes on and can
// check the renamed file on disk.
TEST(MapFileDeathTest, ChecksumMismatchRenamesTheFileAndExits) {
  TempGameFolder folder;
  MapFileOptions options;
  options.envelope.kind = EnvelopeKind::Scrambled;
  options.envelope.seeds[0] = 5;
  std::vector<uint8_t> bytes = WriteMapFile(SampleMap(), options);
  bytes[2] ^= 0x01;
  folder.Write("m.mps", bytes);
  EXPECT_EXIT(
      {
        MapData map;
        LoadMapFile(map, "m.mps");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(std::filesystem::exists(folder.DataPath("m.mps.broken")));
}

// A raw route: six header bytes, a count of 65537, then three zero bytes per counted command. The
// refusal therefore rests on the count cap rather than on a short buffer. The two commands already
// present stay as they were, so nothing is resized before the check.
TEST(MoveRoute, CountAbove65536ReadsNoCommands) {
  ByteWriter w;
  for (int i = 0; i < 6; ++i) w.Byte(1);
  w.Int32(65537);
  for (int i = 0; i < 65537 * 3; ++i) w.Byte(0);
  DataFileCursor cursor(w.bytes);
  MoveRoute route;
  route.commands.resize(2);
  EXPECT_FALSE(ReadMoveRoute(route, cursor));
  EXPECT_EQ(route.commands.size(), 2u);
}

TEST(MoveCommand, TextIsNeverConverted) {
  ByteWriter w;
  MoveCommand command;
  command.text = "\x82\xa0";  // a legacy two-byte character, kept as bytes
  WriteMoveCommand(w, command);
  DataFileCursor cursor(w.bytes);
  // textIsUtf8 = 0 marks the stream's text as legacy-encoded, yet move-command text must still
  // come back byte for byte.
  cursor.textIsUtf8 = 0;
  MoveCommand read;
  ASSERT_TRUE(ReadMoveCommand(read, cursor));
  EXPECT_EQ(read.text, "\x82\xa0");
}

// A route with six distinct header bytes (10 to 15), a step whose arguments include the largest
// int32 and legacy text bytes, and an empty step.
MoveRoute SampleRoute() {
  MoveRoute route;
  for (uint8_t i = 0; i < 6; ++i) route.bytes[i] = static_cast<uint8_t>(10 + i);
  MoveCommand step;
  step.code = 7;
  step.args = {1, -2, 0x7FFFFFFF};
  step.text = "\x82\xa0";  // legacy bytes stay bytes
  route.commands = {step, MoveCommand()};
  return route;
}

TEST(MoveRouteSaveForm, SameLayoutAsTheFileAndReadsBack) {
  MoveRoute route = SampleRoute();
  ByteWriter fileForm;
  WriteMoveRoute(fileForm, route);
  std::vector<uint8_t> saved = SavedBytes(route);
  // The save form must be byte-identical to the file form, so one reader serves both.
  EXPECT_EQ(saved, fileForm.bytes);

  SaveStream stream;
  stream.textIsUtf8 = false;
  stream.BeginRead(saved);
  MoveRoute read;
  ASSERT_TRUE(ReadMoveRoute(read, stream));
  EXPECT_FALSE(stream.overrun);
  // The read consumes exactly the saved bytes, with none left over.
  EXPECT_EQ(stream.Remaining(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read.bytes[i], 10 + i);
  ASSERT_EQ(read.commands.size(), 2u);
  EXPECT_EQ(read.commands[0].code, 7);
  EXPECT_EQ(read.commands[0].args, route.commands[0].args);
  EXPECT_EQ(read.commands[0].text, "\x82\xa0");
  EXPECT_TRUE(read.commands[1].args.empty());
}

TEST(MoveRouteSaveForm, ShortOrOversizedRoutesSetTheOverrunFlag) {
  std::vector<uint8_t> saved = SavedBytes(SampleRoute());
  ExpectEveryCutOverruns<MoveRoute>(saved,
                                    [](MoveRoute& read, SaveStream& stream) { return ReadMoveRoute(read, stream); });
  // Offset 6 is the command count, right after the six route bytes. A count above 65536, a
  // negative count, and a count larger than the data must each fail, set overrun, and leave the
  // three existing commands untouched.
  for (int32_t count : {65537, -1, 1 << 20}) {
    std::vector<uint8_t> bytes = saved;
    PatchInt32(bytes, 6, count);
    SaveStream stream;
    stream.BeginRead(bytes);
    MoveRoute read;
    read.commands.resize(3);
    EXPECT_FALSE(ReadMoveRoute(read, stream)) << count;
    EXPECT_TRUE(stream.overrun) << count;
    EXPECT_EQ(read.commands.size(), 3u) << count;  // left as it was
  }
}

// 300 arguments and a 400-byte text do not fit their one-byte counts. The file writer and the save
// writer cut them alike, to kMaxSavedArgs and kMaxSavedTextBytes, and the reader then consumes
// exactly what was written.
TEST(MoveRouteSaveForm, CountsThatDoNotFitTheirByteAreCut) {
  MoveRoute route;
  MoveCommand big;
  big.args.assign(300, 4);
  big.text = std::string(400, 'a');
  route.commands = {big};
  ByteWriter fileForm;
  WriteMoveRoute(fileForm, route);
  EXPECT_EQ(fileForm.bytes, SavedBytes(route));  // the file writer cuts alike
  SaveStream stream;
  stream.BeginRead(SavedBytes(route));
  MoveRoute read;
  ASSERT_TRUE(ReadMoveRoute(read, stream));
  ASSERT_EQ(read.commands.size(), 1u);
  EXPECT_EQ(read.commands[0].args.size(), MoveCommand::kMaxSavedArgs);
  EXPECT_EQ(read.commands[0].text, std::string(MoveCommand::kMaxSavedTextBytes, 'a'));
  EXPECT_EQ(stream.Remaining(), 0);
}

// Values the condition tests read for any id outside the plain range.
int32_t gVariablesForTest[16];
// Plain numbers stand for themselves; ids 1000000 + k and others read the test table by k % 16.
int32_t ReadTestNumber(int32_t id) {
  if (id >= 0 && id < 1000000) return id;
  return gVariablesForTest[static_cast<uint32_t>(id) % 16];
}
std::vector<int32_t> gReadIds;
// Records every id the condition code asks for, in order, and answers 0 to each, so tests can see
// the remapped ids.
int32_t RecordId(int32_t id) {
  gReadIds.push_back(id);
  return 0;
}

// Each case stores the left value in the table, then tests condition 0 with left id 1000001 for
// event 7. The comments on the cases give the meaning of each operator byte.
TEST(PageConditions, OperatorsAndRemapping) {
  struct Case {
    uint8_t op;
    int32_t left;
    int32_t right;
    bool holds;
  };
  // Variable id 1000000 + 1 reads the table entry (1000000 + 70 + 1) % 16 for event 7.
  const int slot = static_cast<int>((1000000u + 71u) % 16u);
  const Case cases[] = {
      {0x20, 0, 0, true},     // unused condition: stop, holds
      {0x01, 13, 4, true},    // 13 > 4
      {0x11, 4, 4, true},     // >=
      {0x21, 4, 5, false},    // ==
      {0x31, 4, 5, true},     // <=
      {0x41, 5, 5, false},    // <
      {0x51, 5, 4, true},     // !=
      {0x61, 13, 4, true},    // bit test: 13 & 4 == 4
      {0x61, 3, 4, false},
      {0x71, 1, 1, false},    // unknown comparison
  };
  for (const Case& c : cases) {
    gVariablesForTest[slot] = c.left;
    PageConditions conditions;
    conditions.operators[0] = c.op;
    conditions.leftIds[0] = 1000001;
    conditions.rightOperands[0] = c.right;
    EXPECT_EQ(TestPageConditions(conditions, 7, ReadTestNumber), c.holds) << int(c.op);
  }
}

// The left id is read before the right one. For event 7, left 1000003 is asked for as 1000073 =
// 1000000 + 7 * 10 + 3. For event 12, 9190004 becomes 9100124 and the right side 1100002 becomes
// 1000122.
TEST(PageConditions, SelfAndThisEventIdsNameTheTestingEvent) {
  PageConditions conditions;
  conditions.operators[0] = 0x21;
  conditions.leftIds[0] = 1000003;
  conditions.rightOperands[0] = 1000003;  // the right side remaps only from 1100000
  gReadIds.clear();
  TestPageConditions(conditions, 7, RecordId);
  EXPECT_EQ(gReadIds, (std::vector<int32_t>{1000073, 1000003}));
  conditions.leftIds[0] = 9190004;
  conditions.rightOperands[0] = 1100002;
  gReadIds.clear();
  TestPageConditions(conditions, 12, RecordId);
  EXPECT_EQ(gReadIds, (std::vector<int32_t>{9100124, 1000122}));
  // A later failing condition makes the whole test fail.
  conditions.leftIds[0] = 5;
  conditions.rightOperands[0] = 5;
  conditions.operators[1] = 0x21;
  conditions.leftIds[1] = 1;
  conditions.rightOperands[1] = 2;
  // The first condition (5 == 5) holds but the second (1 == 2) does not, so the page fails.
  EXPECT_FALSE(TestPageConditions(conditions, 0, ReadTestNumber));
}

// On a 2x2 map, writes at x 2 and at layer 3 fall outside the map, and reads at negative
// coordinates or layers return kEmptyTileId. Clear restores width 20 and empties the tile layers.
TEST(MapData, CellAccessOutsideTheMapIsHarmless) {
  MapData map;
  map.header.width = 2;
  map.header.height = 2;
  map.ResetTiles();
  map.SetTile(0, 1, 1, 5);
  map.SetTile(0, 2, 0, 6);
  map.SetTile(3, 0, 0, 6);
  EXPECT_EQ(map.GetTile(0, 1, 1), 5);
  EXPECT_EQ(map.GetTile(0, -1, 0), kEmptyTileId);
  EXPECT_EQ(map.GetTile(-1, 0, 0), kEmptyTileId);
  map.Clear();
  EXPECT_EQ(map.header.width, 20);
  EXPECT_TRUE(map.tiles[0].empty());
  EXPECT_EQ(map.GetTile(0, 0, 0), kEmptyTileId);
}

}  // namespace
