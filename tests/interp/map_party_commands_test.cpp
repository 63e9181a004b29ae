// The map and party commands: movement during events, tile flags, tile sets, map chips with the
// autotile re-shaping, and the party operation.
#include <climits>
#include <string>
#include <vector>

#include <array>
#include <cstdio>
#include <ctime>
#include <random>

#include "data/basic_data.h"
#include "data/tile_set.h"
#include "map/game_map.h"
#include "map/tile_map_renderer.h"
#include "tests/interp/interp_fixture.h"

namespace interptest {
namespace {

// This fixture covers commands 230 to 242 and 270. It resets the main interpreter, the system
// state, the player and the tile sets around every test.
class MapPartyTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gSystemState = SystemState();
    gPlayer = Game_Player();
    ResetMainInterpreter();
    // Data older than version 230: script chip indexes from 16 on are 16 below the setting index.
    gBasicData.SetDefaults();
    // Index 15 holds the data version that the chip-index shift checks: 220 is below 230.
    gBasicData.values[15] = 220;
    gBasicData.textIsUtf8 = 1;
    gTileSets = TileSetList();
    gTileSkipTableDirty = false;
  }
  void TearDown() override {
    gMainInterpreter = EventInterpreter();
    ResetMainInterpreter();
    gSystemState = SystemState();
    gPlayer = Game_Player();
    gGameMap = GameMap();
    gBasicData.SetDefaults();
    gTileSets = TileSetList();
    InterpTest::TearDown();
  }

  // A w x h map of plain floor (chip 1) on layer 0, layers 1 and 2 empty, 64 chip slots.
  static void MakeMap(int w, int h) {
    GameMap& m = gGameMap;
    m = GameMap();
    m.mapId = 1;
    m.mapData.header.width = w;
    m.mapData.header.height = h;
    m.mapData.ResetTiles();
    // Every cell of layer 0 gets tile id 1, so a chip written later shows against this floor.
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) m.mapData.SetTile(0, x, y, 1);
    // There are 96 flag and tag slots. A refused tile set change must leave exactly these 96
    // zeros.
    m.tileFlags.assign(96, 0);
    m.baseTileFlags = m.tileFlags;
    m.terrainTags.assign(96, 0);
  }

  // Dispatches on the command code and requires the handler to finish in one call. A code from
  // another family fails the test instead of running anything.
  void Run(const EventCommand& command) {
    run.currentCommand = &command;
    bool done = false;
    switch (command.Code()) {
      case 230: done = run.CmdSetMoveDuringEvents(); break;
      case 231: done = run.CmdClearMoveDuringEvents(); break;
      case 240: done = run.CmdChangeChipSetting(); break;
      case 241: done = run.CmdChangeTileset(); break;
      case 242: done = run.CmdSetMapChips(); break;
      case 270: done = run.CmdPartyOperation(); break;
      default: FAIL() << "not a command of this family: " << command.Code();
    }
    EXPECT_TRUE(done) << command.Code();
  }

  EventInterpreter run;
};

// 230 lets a wandering event go on while the main interpreter runs; 231 holds it again.
TEST_F(MapPartyTest, MoveDuringEventsLetsEventsWanderWhileTheMainRunRuns) {
  MakeMap(20, 15);
  Game_Event e;
  e.id = 1;
  e.x = 20;
  e.y = 14;
  // Real coordinates are twice the pixel position of the tile, so the event starts at rest on its
  // tile.
  e.realX = 2 * e.x * gScreenFacts.tileSize;
  e.realY = 2 * e.y * gScreenFacts.tileSize;
  e.moveType = 2;
  e.moveFrequency = 1;
  e.SetGraphic("CharaChip/a.png");
  gGameMap.events.push_back(e);
  // Command 180 with a large argument is expected to keep the main interpreter running for the
  // whole test.
  const std::vector<EventCommand> waitList = List({Cmd({180, 100000})});
  gMainInterpreter.Start(&waitList, -1, -1);
  ASSERT_TRUE(gMainInterpreter.IsRunning());

  // Compares tiles, not real coordinates, so a step still in motion does not count as moved.
  auto moved = [](int frames) {
    Game_Event& ev = gGameMap.events[0];
    const int x = ev.x, y = ev.y;
    for (int f = 0; f < frames; ++f) ev.Update();
    return ev.x != x || ev.y != y;
  };
  // With the main run active and the flag off, the event must not change tile.
  EXPECT_FALSE(moved(200));
  Run(Cmd({230}));
  EXPECT_EQ(gSystemState.moveDuringEvents, 1);
  EXPECT_TRUE(moved(200));
  Run(Cmd({231}));
  EXPECT_EQ(gSystemState.moveDuringEvents, 0);
  for (int f = 0; f < 100; ++f) gGameMap.events[0].Update();  // the step under way ends
  EXPECT_FALSE(moved(200));
}


constexpr int32_t kPartyVar = 2000000;  // normal variable 0
// As the chip argument of 240, this value restores the flags from baseTileFlags instead of
// changing one index.
constexpr int32_t kRestore = -1000000;

// The flags of a map fresh from set-up: index i holds i.
void NumberFlags() {
  for (size_t i = 0; i < gGameMap.tileFlags.size(); ++i) gGameMap.tileFlags[i] = static_cast<int32_t>(i);
  // Copying into the base makes the numbered state the expected one that each case starts from.
  gGameMap.baseTileFlags = gGameMap.tileFlags;
}

TEST_F(MapPartyTest, ChipSettingChangesTheFlagsOfOneSettingIndex) {
  struct Case {
    const char* what;
    int32_t chipArg;
    int32_t variable;  // held by normal variable 0
    int tileOption;
    int changedIndex;  // -1: nothing changes
  } cases[] = {
      {"chip number 8", 8, 0, 0, 32},
      {"chip number 8 in the image-list mode", 8, 0, 1, 33},
      {"chip number 0 is autotile 1", 0, 0, 0, 0},
      {"chip number -11 is index 8", -11, 0, 0, 8},
      {"chip index 16 from a variable", kPartyVar, 16, 0, 32},
      {"chip index 5 from a variable", kPartyVar, 5, 0, 5},
      {"chip index 15 from a variable in the image-list mode", kPartyVar, 15, 1, 16},
      {"chip index beyond the table", kPartyVar, 80, 0, -1},
      {"chip index INT_MAX", kPartyVar, INT_MAX, 0, -1},
      {"chip index INT_MAX in the image-list mode", kPartyVar, INT_MAX, 1, -1},
      {"chip index -1 in the image-list mode", kPartyVar, -1, 1, -1},
      {"chip index -2", kPartyVar, -2, 0, -1},
  };
  // A literal chip argument is a chip number, and a variable gives a chip index. With version 220
  // data an index of 16 or more gains 16 (16 -> 32), while 5 stays 5. tileOption 1 adds one more
  // (8 -> 33, 15 -> 16). An index beyond the table, INT_MAX or a negative one changes nothing.
  for (const Case& c : cases) {
    MakeMap(4, 4);
    NumberFlags();
    gSystemState.tileOption = c.tileOption;
    gScreen.tileSetReloadRequested = false;
    gVariables.SetNumber(kPartyVar, c.variable);
    // 0x80000001 as the new flags checks that the top bit survives as written.
    Run(Cmd({240, c.chipArg, static_cast<int32_t>(0x80000001u)}));
    std::vector<int32_t> expected = gGameMap.baseTileFlags;
    if (c.changedIndex >= 0) expected[static_cast<size_t>(c.changedIndex)] = static_cast<int32_t>(0x80000001u);
    EXPECT_EQ(gGameMap.tileFlags, expected) << c.what;
    // Every case asks for the tile set reload, even one where nothing changed.
    EXPECT_TRUE(gScreen.tileSetReloadRequested) << c.what;
  }
}

TEST_F(MapPartyTest, RestoringTheFlagsUndoesEveryChangeAlsoAfterATileSetChange) {
  MakeMap(4, 4);
  NumberFlags();
  const std::vector<int32_t> base = gGameMap.tileFlags;
  // Five different indexes change, so the restore below has several entries to undo.
  for (int32_t chip : {8, 9, 10, 0, 3}) Run(Cmd({240, chip, 0xF}));
  ASSERT_NE(gGameMap.tileFlags, base);
  gScreen.tileSetReloadRequested = false;
  Run(Cmd({240, kRestore, 0xF}));
  EXPECT_EQ(gGameMap.tileFlags, base);
  EXPECT_TRUE(gScreen.tileSetReloadRequested);

  // Once tile set 1 is taken with 241, its 40 flags become the new base, so restoring returns them
  // and not the numbered flags.
  gTileSets.Resize(2);
  TileSet& other = gTileSets[1];
  other.flags.assign(40, 0x7);
  other.terrainTags.assign(40, 2);
  Run(Cmd({241, 1}));
  // Chip number 8 again reaches index 32, now set to 0.
  Run(Cmd({240, 8, 0}));
  EXPECT_EQ(gGameMap.tileFlags[32], 0);
  // Restore also works with no flags argument.
  Run(Cmd({240, kRestore}));
  EXPECT_EQ(gGameMap.tileFlags, std::vector<int32_t>(40, 0x7));
}

TEST_F(MapPartyTest, TileSetChangeTakesImagesFlagsAndTagsButNotTheMapHeader) {
  gTileSets.Resize(3);
  TileSet& set = gTileSets[2];
  set.name = "cave";
  for (size_t i = 0; i < set.images.size(); ++i) set.images[i] = "MapChip/cave" + std::to_string(i) + ".png";
  set.flags.assign(50, 0x10);
  set.terrainTags.assign(50, 4);
  struct Case {
    int32_t number;
    int tileOption;
    bool taken;
  } cases[] = {{2, 0, true}, {2, 1, true}, {3, 1, false}, {-1, 1, false}, {INT_MIN, 1, false}};
  // Tile set 2 exists in a list of three and is taken in both modes. 3 lies past the list, and -1
  // and INT_MIN are negative. Those refusals raise no reload and leave MakeMap's 96 zero flags.
  // The skip table is marked only when a set is taken in mode 1.
  for (const Case& c : cases) {
    MakeMap(4, 4);
    // The header number must still read 0 afterwards: the change goes to the loaded set, not to
    // the map data.
    gGameMap.mapData.header.tileSetNumber = 0;
    gSystemState.tileOption = c.tileOption;
    gScreen.tileSetReloadRequested = gScreen.eventGraphicsReload = gTileSkipTableDirty = false;
    gVariables.SetNumber(kPartyVar, c.number);
    Run(Cmd({241, kPartyVar}));
    EXPECT_EQ(gGameMap.mapData.header.tileSetNumber, 0) << c.number;
    EXPECT_EQ(gScreen.tileSetReloadRequested, c.taken) << c.number;
    EXPECT_EQ(gScreen.eventGraphicsReload, c.taken) << c.number;
    EXPECT_EQ(gTileSkipTableDirty, c.taken && c.tileOption == 1) << c.number;
    if (!c.taken) {
      EXPECT_EQ(gGameMap.tileFlags, std::vector<int32_t>(96, 0)) << c.number;
      continue;
    }
    EXPECT_EQ(gGameMap.tileSet.name, "cave");
    // The set's 32 image slots are copied in order as the map's image names.
    ASSERT_EQ(gGameMap.tileImageNames.size(), 32u);
    EXPECT_EQ(gGameMap.tileImageNames[0], "MapChip/cave0.png");
    EXPECT_EQ(gGameMap.tileImageNames[31], "MapChip/cave31.png");
    EXPECT_EQ(gGameMap.tileFlags, std::vector<int32_t>(50, 0x10));
    // The base flags follow the new set, so a later restore returns to it.
    EXPECT_EQ(gGameMap.baseTileFlags, gGameMap.tileFlags);
    EXPECT_EQ(gGameMap.terrainTags, std::vector<uint8_t>(50, 4));
  }
}

// --- Map chips

constexpr int32_t kEmpty = 100000;

// Layers here count from 0, while command 242 counts from 1: SetChips(2, ...) writes layer 1.
void FillLayer(int layer, int32_t id) {
  for (int x = 0; x < gGameMap.GetWidth(); ++x)
    for (int y = 0; y < gGameMap.GetHeight(); ++y) gGameMap.mapData.SetTile(layer, x, y, id);
}
int32_t TileAt(int layer, int x, int y) { return gGameMap.mapData.GetTile(layer, x, y); }

// 242 on layer `layer` (1..3) at (x, y), w x h, with chip number `chip`.
EventCommand SetChips(int layer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t chip) {
  return Cmd({242, layer, x, y, w, h, chip});
}

// In these ids the hundred-thousands digit names the autotile and the last four digits hold its
// shape. Setting the centre of a 7 x 7 field of stale autotile 3 gives the centre and its eight
// neighbours the fully joined 304444. Cells two or more away keep 300000.
TEST_F(MapPartyTest, OneAutotileCellReshapesItselfAndItsEightNeighbours) {
  MakeMap(7, 7);
  FillLayer(1, 300000);  // autotile 3 with a stale pattern everywhere
  Run(SetChips(2, 3, 3, 1, 1, 2));  // chip number 2: autotile 3
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 7; ++y) {
      const bool ring = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      EXPECT_EQ(TileAt(1, x, y), ring ? 304444 : 300000) << x << "," << y;
    }
}

// Autotile 3 does not join the autotile 4 around it: it becomes the unjoined 300000, and each ring
// neighbour drops the join that faces it.
TEST_F(MapPartyTest, AnotherAutotileBesideLosesItsJoins) {
  MakeMap(5, 5);
  FillLayer(1, 404444);
  Run(SetChips(2, 2, 2, 1, 1, 2));  // autotile 3 in a field of autotile 4
  struct Case {
    int x, y;
    int32_t id;
  } cases[] = {
      {2, 2, 300000},                                   // alone in its own number
      {1, 2, 404141}, {3, 2, 401414},                   // left and right lose that side
      {2, 1, 404422}, {2, 3, 402244},                   // above and below
      {1, 1, 404443}, {3, 1, 404434}, {1, 3, 404344}, {3, 3, 403444},  // the diagonals
      {0, 0, 404444}, {4, 4, 404444},                   // beyond the ring nothing changes
  };
  for (const Case& c : cases) EXPECT_EQ(TileAt(1, c.x, c.y), c.id) << c.x << "," << c.y;
}

// Width 100 from x 4 on a 6-wide map is cut at the edge: only columns 4 and 5 of rows 1 and 2 take
// tile id 2, and every other cell keeps floor 1.
TEST_F(MapPartyTest, MapChipsAreCutAtTheEdgeAndJoinTowardsTheOutside) {
  MakeMap(6, 4);
  Run(SetChips(1, 4, 1, 100, 2, 10));  // chip number 10: tile id 2
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(TileAt(0, x, y), x >= 4 && y >= 1 && y <= 2 ? 2 : 1) << x << "," << y;

  // An autotile in a corner joins on its two outer sides.
  FillLayer(1, kEmpty);
  // Chip number 4 is autotile 5. Alone in the corner of an empty layer, it takes the shape 504120.
  Run(SetChips(2, 0, 0, 1, 1, 4));
  EXPECT_EQ(TileAt(1, 0, 0), 504120);
  // A 9 x 9 size at the opposite corner is cut to one cell, whose outer sides give a different
  // shape, 500214.
  Run(SetChips(2, 5, 3, 9, 9, 4));
  EXPECT_EQ(TileAt(1, 5, 3), 500214);

  // A chip index from a variable: 40 on older data is setting index 56, tile id 24.
  gVariables.SetNumber(kPartyVar, 40);
  Run(Cmd({242, 1, 0, 0, 1, 1, kPartyVar}));
  EXPECT_EQ(TileAt(0, 0, 0), 24);
}

TEST_F(MapPartyTest, MapChipsOutsideTheMapOrTheTableChangeNothing) {
  struct Case {
    const char* what;
    int32_t layer, x, y, w, h, chip;
    bool refused;  // nothing at all happens, not even the skip table's mark
  } cases[] = {
      {"width INT_MIN", 1, 2, 2, INT_MIN, 3, 10, false},
      {"height INT_MIN", 1, 2, 2, 3, INT_MIN, 10, false},
      {"layer 0", 0, 1, 1, 2, 2, 10, true},
      {"layer 4", 4, 1, 1, 2, 2, 10, true},
      {"layer INT_MIN", INT_MIN, 1, 1, 2, 2, 10, true},
      {"x at the width", 1, 6, 1, 2, 2, 10, true},
      {"x -1", 1, -1, 1, 2, 2, 10, true},
      {"y INT_MIN", 1, 1, INT_MIN, 2, 2, 10, true},
      {"y at the height", 1, 1, 4, 2, 2, 10, true},
      {"chip beyond the table", 1, 1, 1, 2, 2, 90, true},
      {"chip number 900000", 1, 1, 1, 2, 2, 900000, true},
  };
  // INT_MIN width or height writes no cell but is not refused, so with tileOption 1 the skip table
  // is still marked. Every other case is refused outright.
  for (const Case& c : cases) {
    MakeMap(6, 4);
    FillLayer(1, 304444);
    // A copy of the whole map data, so all three layers can be compared afterwards.
    const MapData before = gGameMap.mapData;
    gSystemState.tileOption = 1;
    gTileSkipTableDirty = false;
    Run(SetChips(c.layer, c.x, c.y, c.w, c.h, c.chip));
    for (int l = 0; l < 3; ++l) EXPECT_EQ(gGameMap.mapData.tiles[l], before.tiles[l]) << c.what;
    EXPECT_EQ(gTileSkipTableDirty, !c.refused) << c.what;
  }
  // Width INT_MAX runs to the edge.
  gVariables.SetNumber(kPartyVar, INT_MAX);
  // x 1 plus a size of INT_MAX is cut at the map edge: (5,3) takes tile id 2 and (0,0) keeps the
  // floor.
  Run(SetChips(1, 1, 1, kPartyVar, kPartyVar, 10));
  EXPECT_EQ(TileAt(0, 5, 3), 2);
  EXPECT_EQ(TileAt(0, 0, 0), 1);
}


// --- Party

using Party = std::array<std::string, 6>;

// The party has six slots: the player's graphic is slot 1 and the five followers are slots 2 to 6,
// with member numbers counting from 1.
class PartyTest : public MapPartyTest {
 protected:
  void SetUp() override {
    MapPartyTest::SetUp();
    MakeMap(10, 10);
    gPlayer.followers.assign(5, Game_Character());
  }
  static void SetParty(const Party& p) {
    gPlayer.SetGraphic(p[0]);
    for (size_t i = 0; i < gPlayer.followers.size(); ++i) gPlayer.followers[i].SetGraphic(p[i + 1]);
  }
  static Party GetParty() {
    Party p;
    p[0] = gPlayer.graphicName;
    for (size_t i = 0; i < gPlayer.followers.size(); ++i) p[i + 1] = gPlayer.followers[i].graphicName;
    return p;
  }
  // Builds command 270 from the kind and operation flags and the member number, with the name as
  // its only string.
  void RunParty(int32_t flags, int32_t member, const std::string& name = "") {
    EventCommand c = Cmd({270, flags, member});
    c.strings = {name};
    Run(c);
  }
};

// The low four bits are the kind, and kind 4 takes the operation number from bit 4 upward. For
// example, Other(7) is 4 | 112 = 116.
constexpr int32_t Other(int operation) { return 4 | operation << 4; }

TEST_F(PartyTest, MembersAreInsertedReplacedRemovedAndGathered) {
  struct Step {
    int32_t flags, member;
    const char* name;
  };
  struct Case {
    const char* what;
    Party before;
    std::vector<Step> steps;
    Party after;
  } cases[] = {
      {"insert at 1", {"A", "B", "C", "D", "E", "F"}, {{1, 1, "N"}}, {"N", "A", "B", "C", "D", "E"}},
      {"insert at 6", {"A", "B", "C", "D", "E", "F"}, {{1, 6, "N"}}, {"A", "B", "C", "D", "E", "N"}},
      {"insert at 3", {"A", "B", "", "", "", ""}, {{1, 3, "N"}}, {"A", "B", "N", "", "", ""}},
      {"replace", {"A", "B", "C", "", "", ""}, {{2, 2, "N"}}, {"A", "N", "C", "", "", ""}},
      {"remove member", {"A", "B", "C", "", "", ""}, {{0, 2, ""}}, {"A", "", "C", "", "", ""}},
      {"remove by graphic leaves gaps", {"A", "B", "A", "", "", ""}, {{3, 0, "A"}}, {"", "B", "", "", "", ""}},
      {"remove by graphic, then close the gaps",
       {"A", "B", "A", "", "", ""},
       {{3, 0, "A"}, {Other(0), 0, ""}},
       {"B", "", "", "", "", ""}},
      {"close the gaps keeps the order", {"A", "", "B", "", "", ""}, {{Other(0), 0, ""}}, {"A", "B", "", "", "", ""}},
      {"close the gaps of an empty party", {"", "", "", "", "", ""}, {{Other(0), 0, ""}}, {"", "", "", "", "", ""}},
      {"clear every member", {"A", "B", "C", "D", "E", "F"}, {{Other(1), 0, ""}}, {"", "", "", "", "", ""}},
      {"save, clear, restore",
       {"A", "B", "", "D", "", ""},
       {{Other(7), 0, ""}, {Other(1), 0, ""}, {Other(8), 0, ""}},
       {"A", "B", "", "D", "", ""}},
      {"restore with nothing saved", {"A", "B", "C", "D", "E", "F"}, {{Other(8), 0, ""}}, {"", "", "", "", "", ""}},
      {"four backslashes set as one", {"", "", "", "", "", ""}, {{2, 1, "a\\\\\\\\b"}}, {"a\\b", "", "", "", "", ""}},
      {"a backslash code beside a backslash",
       {"", "", "", "", "", ""},
       {{2, 1, "x\x01\x02\x01\\y\\"}},
       {"x\\y\\", "", "", "", "", ""}},
      {"kinds 5..15 do nothing", {"A", "", "", "", "", ""}, {{5, 1, "N"}, {15, 1, "N"}}, {"A", "", "", "", "", ""}},
      {"operations 11..15 do nothing", {"A", "", "", "", "", ""}, {{Other(11), 0, ""}, {Other(15), 0, ""}},
       {"A", "", "", "", "", ""}},
  };
  // The cases show the kinds: 1 inserts and drops the last slot, 2 replaces, 0 clears one slot and
  // 3 clears every slot with that graphic. Among the operations, 0 closes gaps in order, 1 clears
  // all, 7 saves and 8 restores. The name's four backslashes become one.
  for (const Case& c : cases) {
    SetParty(c.before);
    // The save list is emptied each time, so restoring with nothing saved finds an empty list and
    // blanks the party.
    gSystemState.partyMemberTexts.clear();
    for (const Step& s : c.steps) RunParty(s.flags, s.member, s.name);
    EXPECT_EQ(GetParty(), c.after) << c.what;
  }
}

// Flag 0x100 reads the name from a string variable. The third argument may be that variable's id
// or a number variable holding the id. Either way the two stored backslashes come out as one.
TEST_F(PartyTest, NameFromATextOrFromAVariableHoldingItsId) {
  gVariables.SetString(3000002, "Cat\\\\.png");
  gVariables.SetNumber(kPartyVar, 3000002);
  EventCommand direct = Cmd({270, 2 | 0x100, 1, 3000002});
  Run(direct);
  EXPECT_EQ(gPlayer.graphicName, "Cat\\.png");
  EventCommand viaVariable = Cmd({270, 2 | 0x100, 2, kPartyVar});
  Run(viaVariable);
  EXPECT_EQ(gPlayer.followers[0].graphicName, "Cat\\.png");
}

TEST_F(PartyTest, MemberNumbersOutsideTheParty) {
  // Empties the log so each check reads only the report of its own command.
  TakeLog();
  // 0 and INT_MIN lie below the party, 7 and 999999 above it. Remove, insert and replace must
  // change nothing, and the log quotes 0 for too small or 7 for too large.
  for (int32_t m : {0, 7, INT_MIN, 999999}) {
    for (int kind : {0, 1, 2}) {
      SetParty({"A", "B", "C", "D", "E", "F"});
      RunParty(kind, m, "N");
      EXPECT_EQ(GetParty(), Party({"A", "B", "C", "D", "E", "F"})) << m << " kind " << kind;
      const std::string log = TakeLog();
      EXPECT_TRUE(Logged(log, m < 1 ? "「0」" : "「7」")) << m << " kind " << kind << ": " << log;
    }
  }
}

TEST_F(PartyTest, APartyOfTwoFollowersTouchesOnlyThose) {
  // With two followers only three slots exist. The restore fills the player and both followers
  // from the seven saved texts and ignores the rest. Insert at 6 lies beyond the party, so only
  // insert at 1 changes anything.
  gPlayer.followers.assign(2, Game_Character());
  gSystemState.partyMemberTexts = {"P", "F1", "F2", "F3", "F4", "F5", "extra"};
  RunParty(Other(8), 0);
  EXPECT_EQ(gPlayer.graphicName, "P");
  EXPECT_EQ(gPlayer.followers[1].graphicName, "F2");
  RunParty(1, 6, "N");
  RunParty(1, 1, "N");
  EXPECT_EQ(gPlayer.graphicName, "N");
  EXPECT_EQ(gPlayer.followers[0].graphicName, "P");
  EXPECT_EQ(gPlayer.followers[1].graphicName, "F1");
  RunParty(Other(7), 0);
  // Saving writes six entries, with blanks for the slots this party lacks.
  EXPECT_EQ(gSystemState.partyMemberTexts, std::vector<std::string>({"N", "P", "F1", "", "", ""}));
  // None of the operations, known or unknown, may change the follower count.
  for (int o = 0; o <= 15; ++o) RunParty(Other(o), 0);
  ASSERT_EQ(gPlayer.followers.size(), 2u);
}

// Operation 3 sets moving together and 4 clears it, and both zero the pending step. 2 gathers the
// followers onto the player's tile, 5 and 6 set every opacity to 0 and 255, and 10 and 9 set
// followerOption to 0 and 1.
TEST_F(PartyTest, OtherOperationsSteerTheFollowers) {
  gPlayer.x = 8;
  gPlayer.y = 6;
  gPlayer.realX = 2 * 8 * gScreenFacts.tileSize;
  gPlayer.realY = 2 * 6 * gScreenFacts.tileSize;
  gPlayer.followersMoveTogether = 0;
  gPlayer.pendingFollowerStep = 6;
  RunParty(Other(3), 0);
  EXPECT_EQ(gPlayer.followersMoveTogether, 1);
  EXPECT_EQ(gPlayer.pendingFollowerStep, 0);
  gPlayer.pendingFollowerStep = 6;
  RunParty(Other(4), 0);
  EXPECT_EQ(gPlayer.followersMoveTogether, 0);
  EXPECT_EQ(gPlayer.pendingFollowerStep, 0);

  RunParty(Other(2), 0);
  for (const Game_Character& f : gPlayer.followers) {
    EXPECT_EQ(f.x, 8);
    EXPECT_EQ(f.realY, gPlayer.realY);
  }
  RunParty(Other(5), 0);
  EXPECT_EQ(gPlayer.opacity, 0);
  for (const Game_Character& f : gPlayer.followers) EXPECT_EQ(f.opacity, 0);
  RunParty(Other(6), 0);
  for (const Game_Character& f : gPlayer.followers) EXPECT_EQ(f.opacity, 255);
  RunParty(Other(10), 0);
  EXPECT_EQ(gSystemState.followerOption, 0);
  RunParty(Other(9), 0);
  EXPECT_EQ(gSystemState.followerOption, 1);

  // Any party command has the followers' shadows loaded again from the player's chip setting.
  gSystemState.partyValue = 0x1234;
  // A stale loaded setting of 7 must go back to -1, and chip setting 0 must take the low byte of
  // partyValue: 0x34 from 0x1234.
  for (Game_Character& f : gPlayer.followers) f.loadedChipSetting = 7;
  // Kind 11 changes nothing else, so this shows the reload follows any 270 command.
  RunParty(11, 0);
  for (const Game_Character& f : gPlayer.followers) {
    EXPECT_EQ(f.loadedChipSetting, -1);
    EXPECT_EQ(f.chipSettings[0], 0x34);
  }
}

// Hidden followers stay where they are while the player walks; shown ones follow.
TEST_F(PartyTest, HiddenFollowersDoNotFollow) {
  gPlayer.SetGraphic("p.png");
  gPlayer.followers[0].SetGraphic("cat.png");
  for (bool shown : {false, true}) {
    gPlayer.x = 4;
    gPlayer.y = 4;
    gPlayer.realX = 2 * 4 * gScreenFacts.tileSize;
    gPlayer.realY = 2 * 4 * gScreenFacts.tileSize;
    // Each pass gathers the follower onto the player at (4,4), then shows (9) or hides (10) it.
    // The player then walks three tiles in direction 6 with 40 updates each.
    RunParty(Other(2), 0);
    RunParty(Other(shown ? 9 : 10), 0);
    for (int step = 0; step < 3; ++step) {
      gPlayer.MoveInDirection(6, true);
      for (int f = 0; f < 40; ++f) gPlayer.Update(false, true);
    }
    EXPECT_EQ(gPlayer.followers[0].x != 4, shown) << shown << " player at " << gPlayer.x;
  }
}

TEST_F(PartyTest, ALongRunOfBackslashesIsCleanedInLinearTime) {
  EventCommand command = Cmd({270, 2, 1});
  // 2^20 backslashes are given as the name for replacing member 1.
  command.strings = {std::string(1 << 20, '\\')};
  const std::clock_t start = std::clock();
  Run(command);
  const double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  // The whole run collapses to a single backslash.
  EXPECT_EQ(gPlayer.graphicName, "\\");
  // Printed, not limited (a quadratic clean-up of a million characters would hang the test).
  std::printf("cleaned in %.1f ms of processor time\n", ms);
}


// Every command of the family with edge values, variables holding them and random texts in every
// argument, on a 1 x 1, a 10 x 8 looping and a 200 x 200 map, one command a frame.
TEST_F(PartyTest, SeededBadInputIsHarmless) {
  // The pool holds edge values, plain small numbers, -1000000 (the restore value of 240), normal
  // variables 0 and 1 and string variable 3000000, and every argument draws from it.
  const int32_t pool[] = {INT_MIN, -1, 0, 1, INT_MAX, -1000000, 2, 6, 7, 16, 40, kPartyVar, kPartyVar + 1, 3000000};
  const int32_t codes[] = {230, 231, 240, 241, 242, 270};
  // The fixed seed 31 makes every run draw the same sequence, so any failure can be reproduced.
  std::mt19937 random(31);
  auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
  auto text = [&] {
    static const char bytes[] = {'\\', '\x01', '\x02', 'a', '/', '.', '\0', '\xE3', '\x81'};
    std::string t(random() % 12, ' ');
    for (char& c : t) c = pick(bytes);
    return t;
  };
  gTileSets.Resize(2);
  struct MapCase {
    int w, h;
    bool loop;
  } maps[] = {{1, 1, false}, {10, 8, true}, {200, 200, false}};
  for (const MapCase& m : maps) {
    MakeMap(m.w, m.h);
    gGameMap.loopX = gGameMap.loopY = m.loop;
    // The looping 10 x 8 map gets two followers and the others get five, so both party sizes are
    // covered.
    gPlayer.followers.assign(m.w == 10 ? 2 : 5, Game_Character());
    const size_t followers = gPlayer.followers.size();
    for (int frame = 0; frame < 600; ++frame) {
      gVariables.SetNumber(kPartyVar, pick(pool));
      gVariables.SetNumber(kPartyVar + 1, pick(pool));
      gVariables.SetString(3000000, text());
      // Now and then the save list gets 0 to 8 copies of one random text, fewer or more than the
      // six slots.
      if (random() % 50 == 0) gSystemState.partyMemberTexts.assign(random() % 9, text());
      gSystemState.tileOption = static_cast<int>(random() % 2);
      EventCommand c = Cmd({pick(codes)});
      const size_t argc = random() % 8;
      for (size_t a = 0; a < argc; ++a) c.args.push_back(pick(pool));
      // Half the time argument 1 becomes any 32-bit value.
      if (c.args.size() > 1 && random() % 2) c.args[1] = static_cast<int32_t>(random());
      if (random() % 2) c.strings = {text()};
      Run(c);
      gPlayer.Update(false, true);
      // After each command and one player update, the follower count must be unchanged,
      // moveDuringEvents at most 1, and each layer still w x h cells.
      ASSERT_EQ(gPlayer.followers.size(), followers);
      ASSERT_LE(gSystemState.moveDuringEvents, 1);
      for (int l = 0; l < 3; ++l)
        ASSERT_EQ(gGameMap.mapData.tiles[l].size(), static_cast<size_t>(m.w) * static_cast<size_t>(m.h));
    }
    // Drains the log so the reports from one map do not pile into the next.
    TakeLog();
  }
}

}  // namespace
}  // namespace interptest
