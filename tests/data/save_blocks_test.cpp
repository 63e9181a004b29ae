// The character, map, player and changeable-database blocks of a save: what is written reads
// back to the same bytes, short or forged data is refused without sizing anything by it, and
// an older changeable database is brought up to the current data's layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/save_stream.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "services/startup_facts.h"
#include "state/system_state.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/database_writer.h"

namespace {

using Writer = std::function<void(SaveStream&)>;

// Runs the writer twice, the same way a save is written: once to measure, then once to write. Only
// the first Position() bytes of the buffer are returned.
std::vector<uint8_t> Encode(const Writer& write) {
  SaveStream s;
  s.BeginMeasure();
  write(s);
  s.BeginWrite();
  write(s);
  return std::vector<uint8_t>(s.Buffer().begin(), s.Buffer().begin() + s.Position());
}

// Sets every saved character field to a value other than its default, so any field dropped on the
// way shows up.
Game_Character BusyCharacter() {
  Game_Character c;
  c.id = 7;
  c.x = 12;
  c.y = 9;
  c.height = 3;
  c.erased = 1;
  c.tileGraphic = 44;
  c.SetGraphic("CharaChip/hero$.png");
  c.opacity = 128;
  c.direction = 4;
  c.moveRoute.commands.resize(2);
  // 40000 does not fit a signed 16-bit value, so it must be stored in a wider field to come back
  // intact.
  c.routeIndex = 40000;  // above the signed 16-bit range
  c.reservedInts = {5, -6};
  c.stepAnime = 1;
  c.blinkColor = 0x123456;
  c.stepSize = 2;
  c.zoomTarget = 150;
  c.SetExtraGraphic(2, "b.png");
  c.fixedPattern = 3;
  c.masked = 1;
  c.pixelOffsetX = -5;
  c.pixelOffsetY = 6;
  c.animateAlways = 1;
  return c;
}

class SaveBlocksTest : public ::testing::Test {
 protected:
  // tileSize feeds the real-position calculation. SystemState is reset before and after each test
  // because tests change mapStateOption.
  void SetUp() override {
    gScreenFacts.tileSize = 32;
    gSystemState = SystemState();
  }
  void TearDown() override { gSystemState = SystemState(); }
};

TEST_F(SaveBlocksTest, CharacterBlockRoundTripsAndRestoresTheRealPosition) {
  const Game_Character original = BusyCharacter();
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { original.Write(s); });
  SaveStream r;
  r.BeginRead(bytes);
  Game_Character back;
  ASSERT_TRUE(back.Read(r));
  EXPECT_EQ(r.Remaining(), 0);
  EXPECT_EQ(Encode([&](SaveStream& s) { back.Write(s); }), bytes);
  EXPECT_EQ(back.sheetKind, -1);  // set through the graphic, not stored
  EXPECT_EQ(back.routeIndex, 40000);
  // The real position is rebuilt rather than stored: 2 * x * tileSize + 4 * pixel offset. That
  // gives 2 * 12 * 32 + 4 * -5 = 748 and 2 * 9 * 32 + 4 * 6 = 600.
  EXPECT_EQ(back.realX, 2 * 12 * 32 - 4 * 5);
  EXPECT_EQ(back.realY, 2 * 9 * 32 + 4 * 6);
  // Extra graphic slot 2 lands at index 1, with slot 1 left empty before it.
  EXPECT_EQ(back.extraGraphics, (std::vector<std::string>{"", "b.png"}));
}

// The same full bytes are read as each older version. Fields that version lacks are skipped and
// keep their defaults: stepSize 1, the others 0. Bytes left over are not checked.
TEST_F(SaveBlocksTest, OlderVersionsLeaveTheLaterFieldsAlone) {
  // Fields by the version that added them; a save of an older version simply ends before them.
  struct Case {
    int16_t version;
    bool stepAnime, blink, stepSize, zoom, extras;
  } cases[] = {
      {111, false, false, false, false, false},
      {112, true, false, false, false, false},
      {119, true, true, false, false, false},
      {132, true, true, true, false, false},
      {137, true, true, true, true, false},
  };
  const Game_Character original = BusyCharacter();
  const std::vector<uint8_t> full = Encode([&](SaveStream& s) { original.Write(s); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SaveStream r;
    r.BeginRead(full);
    r.version = c.version;
    Game_Character back;
    ASSERT_TRUE(back.Read(r));
    EXPECT_EQ(back.stepAnime, c.stepAnime ? 1 : 0);
    EXPECT_EQ(back.blinkColor, c.blink ? 0x123456 : 0);
    EXPECT_EQ(back.stepSize, c.stepSize ? 2 : 1);
    EXPECT_EQ(back.zoomTarget, c.zoom ? 150 : 0);
    EXPECT_EQ(back.extraGraphics.empty(), !c.extras);
    EXPECT_EQ(back.pixelOffsetX, 0);
    EXPECT_EQ(back.animateAlways, 0);
  }
}

// A 600-character name is read whole, so the length of extra graphic names is not held to one
// byte.
TEST_F(SaveBlocksTest, ExtraGraphicNamesOfAnyLengthAreReadWhole) {
  Game_Character c;
  const std::string longName(600, 'n');
  c.SetExtraGraphic(1, longName);
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { c.Write(s); });
  SaveStream r;
  r.BeginRead(bytes);
  Game_Character back;
  ASSERT_TRUE(back.Read(r));
  EXPECT_EQ(back.extraGraphics, std::vector<std::string>{longName});
  EXPECT_EQ(r.Remaining(), 0);
}

// A 4x3 map whose three layers hold layer * 100 + index, so tiles[2][11] is 211. It also has 32
// tile image names, 20 flags with the last one set, two events and a view zoom.
GameMap SmallGameMap() {
  GameMap m;
  m.mapId = 3;
  m.displayX = 100;
  m.displayY = 200;
  m.mapData.header.width = 4;
  m.mapData.header.height = 3;
  m.mapData.ResetTiles();
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < 12; ++i) m.mapData.tiles[l][static_cast<size_t>(i)] = l * 100 + i;
  m.tileImageNames.assign(32, "");
  m.tileImageNames[0] = "base.png";
  m.tileImageNames[31] = "auto31.png";
  m.tileFlags = std::vector<int32_t>(20, 0);
  m.tileFlags[19] = 0x40;
  m.events.resize(2);
  m.events[1].id = 1;
  m.events[1].x = 6;
  m.viewZoom = 150;
  return m;
}

TEST_F(SaveBlocksTest, MapBlockRoundTripsOrLeavesTheTilesToTheMapFile) {
  const GameMap original = SmallGameMap();
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { original.WriteState(s); });
  SaveStream r;
  r.BeginRead(bytes);
  GameMap back;
  bool noTiles = true;
  ASSERT_TRUE(back.ReadState(r, false, &noTiles));
  EXPECT_FALSE(noTiles);
  EXPECT_EQ(r.Remaining(), 0);
  EXPECT_EQ(back.mapData.tiles[2][11], 211);
  EXPECT_EQ(Encode([&](SaveStream& s) { back.WriteState(s); }), bytes);

  gSystemState.mapStateOption = 1;
  const std::vector<uint8_t> lean = Encode([&](SaveStream& s) { original.WriteState(s); });
  // With mapStateOption 1, one -1 replaces the 3 * 12 tile ids, so the block is (36 - 1) * 4 = 140
  // bytes shorter.
  EXPECT_EQ(bytes.size() - lean.size(), (3 * 12 - 1) * 4u);  // one -1 in place of 36 ids
  SaveStream r2;
  r2.BeginRead(lean);
  GameMap leanBack;
  ASSERT_TRUE(leanBack.ReadState(r2, false, &noTiles));
  // A lean block reports noTiles, yet each layer is still sized to the 12 cells of the map.
  EXPECT_TRUE(noTiles);
  EXPECT_EQ(leanBack.mapData.tiles[0].size(), 12u);
  EXPECT_EQ(leanBack.events.size(), 2u);

  // A map read from a save writes its tiles back the way that save kept them, whatever the running
  // game's option: a lean save's map holds no tiles to write, and a full save keeps its changes.
  EXPECT_EQ(Encode([&](SaveStream& s) { back.WriteState(s); }), bytes);
  // back was read from the full block, so it still writes full bytes under option 1. leanBack was
  // read from the lean block, so it still writes lean bytes under option 0.
  gSystemState.mapStateOption = 0;
  EXPECT_EQ(Encode([&](SaveStream& s) { leanBack.WriteState(s); }), lean);
}

TEST_F(SaveBlocksTest, OldMapBlocksCutAutotileNamesAndFlags) {
  // A version-137 block: 15 autotile names; the flags list is cut to 16 on reading.
  GameMap original = SmallGameMap();
  // The block is written by hand, field by field, as that version laid it out. Its 16 names and 20
  // flags differ from what the current writer produces.
  const std::vector<uint8_t> full = Encode([&](SaveStream& s) {
    // The block as a version-137 writer made it: 1 + 15 names.
    s.WriteInt32(original.mapId);
    s.WriteInt32(original.displayX);
    s.WriteInt32(original.displayY);
    s.WriteInt32(4);
    s.WriteInt32(3);
    for (int i = 0; i < 36; ++i) s.WriteInt32(i);
    for (int i = 0; i < 16; ++i) s.WriteText(i == 0 ? "base.png" : "");
    s.WriteInt32(20);
    for (int i = 0; i < 20; ++i) s.WriteInt32(i);
    s.WriteInt32(0);
    for (int i = 0; i < 11; ++i) s.WriteInt32(i);
    s.WriteInt32(0);
  });
  SaveStream r;
  r.BeginRead(full);
  r.version = 137;
  GameMap back;
  ASSERT_TRUE(back.ReadState(r, false, nullptr));
  EXPECT_EQ(r.Remaining(), 0);
  // Reading as version 137 keeps only 16 of the 20 stored flags while still consuming all of them.
  EXPECT_EQ(back.tileFlags.size(), 16u);
  EXPECT_EQ(back.tileImageNames[0], "base.png");
}

// A minimal map block with width and height 0 and 32 empty names, followed by a forged event
// count. Each forged count must be refused with overrun set and no events created.
TEST_F(SaveBlocksTest, ForgedCountsAreRefusedBeforeAnythingIsSized) {
  // The map block with an event count of 2^31 - 1 and of -1; the player block with 6 followers.
  for (int32_t count : {0x7FFFFFFF, -1, 1 << 30}) {
    SCOPED_TRACE(count);
    const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) {
      s.WriteInt32(1);
      s.WriteInt32(0);
      s.WriteInt32(0);
      s.WriteInt32(0);
      s.WriteInt32(0);
      for (int i = 0; i < 32; ++i) s.WriteText("");
      s.WriteInt32(0);
      s.WriteInt32(count);
    });
    SaveStream r;
    r.BeginRead(bytes);
    GameMap back;
    EXPECT_FALSE(back.ReadState(r, false, nullptr));
    EXPECT_TRUE(r.overrun);
    EXPECT_TRUE(back.events.empty());
  }
  Game_Player player;
  std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { player.WriteState(s); });
  const std::vector<uint8_t> one = Encode([&](SaveStream& s) { player.Game_Character::Write(s); });
  // The first byte after the character's own part of the player block is set to 6, which the
  // reader must refuse as a follower count.
  bytes[one.size()] = 6;
  SaveStream r;
  r.BeginRead(bytes);
  Game_Player back;
  EXPECT_FALSE(back.ReadState(r));
  EXPECT_TRUE(r.overrun);
}

// Sets follower, step-history and track fields away from their defaults. The block must rebuild
// byte-identically, and every shorter prefix must fail with overrun set.
TEST_F(SaveBlocksTest, PlayerBlockRoundTripsAndEveryCutIsRefused) {
  Game_Player player;
  player.x = 24;
  player.followers[2].SetGraphic("f.png");
  player.followersMoveTogether = 1;
  player.stepRecorded = 1;
  player.stepHistory = {2, 4, 6};
  player.followerTrackX = {1, 2};
  player.followerTrackY = {3, 4};
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { player.WriteState(s); });
  SaveStream r;
  r.BeginRead(bytes);
  Game_Player back;
  ASSERT_TRUE(back.ReadState(r));
  EXPECT_EQ(Encode([&](SaveStream& s) { back.WriteState(s); }), bytes);
  EXPECT_EQ(back.followerTrackY[1], 4);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SaveStream c;
    c.BeginRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    Game_Player p;
    ASSERT_FALSE(p.ReadState(c)) << cut;
    ASSERT_TRUE(c.overrun) << cut;
  }
}

// Points the data root at a temporary folder for the database files. TearDown restores it and
// clears the global layout tables so later tests do not inherit them.
class ChangeableBlockTest : public SaveBlocksTest {
 protected:
  void SetUp() override {
    SaveBlocksTest::SetUp();
    saved_ = gStartup.dataRoot;
    gStartup.dataRoot = folder_.path() + "/";
  }
  void TearDown() override {
    gStartup.dataRoot = saved_;
    gChangeableFieldClasses.clear();
    gChangeableFieldDefaults.clear();
    SaveBlocksTest::TearDown();
  }
  // The current data: its ".project" and the layout table a load of it builds.
  void CurrentData(const std::vector<std::vector<int>>& classes, const std::vector<std::vector<int32_t>>& defaults) {
    Database current;
    current.types.clear();
    current.definitions.clear();
    for (size_t t = 0; t < classes.size(); ++t) AddDatabaseType(current, std::string("t") + std::to_string(t), classes[t], 1);
    ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/CDataBase", current));
    gChangeableFieldClasses.assign(classes.size(), {});
    for (size_t t = 0; t < classes.size(); ++t)
      gChangeableFieldClasses[t].assign(classes[t].begin(), classes[t].end());
    gChangeableFieldDefaults = defaults;
  }
  testsupport::TempFolder folder_;
  std::string saved_;
};

// Entry 1 of the old type holds 42 in the int field and "kept" in the text field. The current
// layout turns field 0 into text, keeps field 1 as text, adds an int field 2 with default 9, and
// adds a second type whose field 1 defaults to 6.
TEST_F(ChangeableBlockTest, OlderSaveIsBroughtUpToTheCurrentLayout) {
  // Saved: one type [int, text] with two entries. Current: [text, text, int] and a second type.
  Database old;
  old.types.clear();
  old.definitions.clear();
  AddDatabaseType(old, "t0", {1, 2}, 2);
  old.SetInt(0, 1, 0, 42);
  old.SetString(0, 1, 1, "kept");
  CurrentData({{2, 2, 1}, {1, 1}}, {{0, 0, 9}, {5, 6}});
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { old.WriteToSave(s); });
  SaveStream r;
  r.BeginRead(bytes);
  Database back;
  ASSERT_TRUE(ReadChangeableDatabase(back, r));
  ASSERT_EQ(back.GetTypeCount(), 2);
  EXPECT_EQ(back.GetDataCount(1), 1);
  EXPECT_EQ(back.GetInt(1, 0, 1), 6);  // a new type: one entry with its defaults
  ASSERT_EQ(back.GetFieldCount(0), 3);
  EXPECT_EQ(back.GetString(0, 1, 1), "kept");  // text stays text
  EXPECT_EQ(back.GetString(0, 1, 0), "");      // int became text: emptied
  EXPECT_EQ(back.GetInt(0, 1, 2), 9);          // a new field: its default
  // After conversion, each entry holds one int and two texts, matching the current [text, text,
  // int] layout.
  for (const DataEntry& e : back.types[0].entries) {
    EXPECT_EQ(e.ints.size(), 1u);
    EXPECT_EQ(e.texts.size(), 2u);
  }
}

// The project file is saved in the 0xC0 form and the global version is set to match. Constructing
// fresh may change that global, yet the reader must still read the project in the changeable
// data's form. The global is then set to 0xC2 for the tests that follow.
TEST_F(ChangeableBlockTest, TheProjectIsReadInTheFormOfTheChangeableData) {
  // Short-form definitions (data version 0xC0): read so even after another database was made.
  Database current;
  current.types.clear();
  current.definitions.clear();
  AddDatabaseType(current, "t0", {1}, 1);
  AddDatabaseType(current, "t1", {1}, 1);
  DatabaseFileOptions old;
  old.version = 0xC0;
  old.trailing = 0xC0;
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/CDataBase", current, old));
  gChangeableFieldClasses = {{1}, {1}};
  gChangeableFieldDefaults = {{0}, {4}};
  gChangeableDataVersion = 0xC0;
  Database saved;
  saved.types.clear();
  saved.definitions.clear();
  AddDatabaseType(saved, "t0", {1}, 1);
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { saved.WriteToSave(s); });
  Database fresh;  // constructing a database sets the global data version
  SaveStream r;
  r.BeginRead(bytes);
  ASSERT_TRUE(ReadChangeableDatabase(fresh, r));
  gChangeableDataVersion = 0xC2;
  EXPECT_EQ(fresh.definitions.size(), 2u);
  EXPECT_EQ(fresh.GetTypeCount(), 2);
}

TEST_F(ChangeableBlockTest, SaveWithoutTypesStaysWithoutTypesAndRoundTrips) {
  CurrentData({{1}}, {{0}});
  Database empty;
  empty.types.clear();
  const std::vector<uint8_t> bytes = Encode([&](SaveStream& s) { empty.WriteToSave(s); });
  // A database with no types saves as a fixed five-byte block, and reads back with no types rather
  // than taking the current layout's type.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{111, 0, 0, 0, 0}));
  SaveStream r;
  r.BeginRead(bytes);
  Database back;
  ASSERT_TRUE(ReadChangeableDatabase(back, r));
  EXPECT_EQ(back.GetTypeCount(), 0);

  Database full;
  full.types.clear();
  full.definitions.clear();
  // Three entries, with -8 in entry 2, must rebuild byte-identically, and every shorter prefix
  // must be refused.
  AddDatabaseType(full, "t0", {1}, 3);
  full.SetInt(0, 2, 0, -8);
  const std::vector<uint8_t> more = Encode([&](SaveStream& s) { full.WriteToSave(s); });
  SaveStream r2;
  r2.BeginRead(more);
  Database back2;
  ASSERT_TRUE(ReadChangeableDatabase(back2, r2));
  EXPECT_EQ(Encode([&](SaveStream& s) { back2.WriteToSave(s); }), more);
  for (size_t cut = 0; cut < more.size(); ++cut) {
    SaveStream c;
    c.BeginRead(std::vector<uint8_t>(more.begin(), more.begin() + static_cast<long>(cut)));
    Database d;
    ASSERT_FALSE(ReadChangeableDatabase(d, c)) << cut;
  }
}

}  // namespace

namespace {

// A map block as a writer of `version` made it: tiles from 105 on, 7 / 15 / 31 autotile names,
// byte flags up to 99, the view from 114 on.
std::vector<uint8_t> OldMapBlock(int version) {
  // Tiles appear from 105 on, as 2x2 cells in three layers (12 ids). There are 8, 16 or 32 names
  // depending on the version. Flag values are single bytes up to 99 and four bytes after. Eleven
  // values, 40 to 50, appear from 114 on.
  return Encode([&](SaveStream& s) {
    s.WriteInt32(2);
    s.WriteInt32(8);
    s.WriteInt32(12);
    if (version >= 105) {
      s.WriteInt32(2);
      s.WriteInt32(2);
      for (int i = 0; i < 12; ++i) s.WriteInt32(500 + i);
    }
    const int names = version < 115 ? 8 : version < 138 ? 16 : 32;
    for (int i = 0; i < names; ++i) s.WriteText(i == 0 ? "base.png" : "a.png");
    s.WriteInt32(3);
    for (int i = 0; i < 3; ++i) version <= 99 ? s.WriteByte(static_cast<uint8_t>(i + 1)) : s.WriteInt32(i + 1);
    s.WriteInt32(0);
    if (version >= 114)
      for (int i = 0; i < 11; ++i) s.WriteInt32(i + 40);
    s.WriteInt32(0);
  });
}

// Each version's block must be consumed exactly. Only versions with tiles size a layer to 2 * 2 =
// 4 cells, only versions with the view read viewX as 48, and from 115 on the flags come back as 1,
// 2, 3.
TEST_F(SaveBlocksTest, MapBlocksOfEveryOlderLayoutRead) {
  struct Case {
    int16_t version;
    bool tiles, view;
  } cases[] = {{99, false, false}, {104, false, false}, {105, true, false}, {113, true, false},
               {114, true, true},  {115, true, true},   {137, true, true},  {139, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SaveStream r;
    r.BeginRead(OldMapBlock(c.version));
    r.version = c.version;
    GameMap back;
    ASSERT_TRUE(back.ReadState(r, false, nullptr));
    EXPECT_EQ(r.Remaining(), 0);
    EXPECT_EQ(back.displayY, 12);
    EXPECT_EQ(back.mapData.tiles[2].size(), c.tiles ? 4u : 0u);
    EXPECT_EQ(back.viewX, c.view ? 48 : 0);
    if (c.version >= 115) { EXPECT_EQ(back.tileFlags, (std::vector<int32_t>{1, 2, 3})); }
  }
}

}  // namespace
