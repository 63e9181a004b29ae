// The variable operation plus: facts of characters, map positions, the system and pictures, the
// assignment operators at their edges, the indirect target and the test-play position warning.
#include <climits>
#include <filesystem>
#include <fstream>
#include <random>

#include "data/basic_data.h"
#include "interp/variable_operation_plus.h"
#include "map/map_math.h"
#include "platform/audio_mixer.h"
#include "platform/dx_file.h"
#include "platform/dx_sound.h"
#include "present/sound/sound_manager.h"
#include "services/game_settings.h"
#include "map/tile_map_renderer.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_range.h"
#include "tests/interp/interp_fixture.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/sound_writer.h"

namespace interptest {
namespace {

// Bits of the command's flags argument that sit below the operator field.
constexpr int32_t kPlusSix = 0x1, kPlusIndirect = 0x10, kPlusPrecise = 0x20;
// Fact kinds, placed at bit 12 of the flags by PlusFlags.
constexpr int kCharacter = 1, kPosition = 2, kSystem = 3, kPicture = 4;
constexpr int32_t kPlusTarget = 2000000;  // normal variable 0
constexpr int32_t kHolder = 2000001;  // normal variable 1
// A number no fact here yields, so a test can tell that nothing was stored.
constexpr int32_t kUntouched = 123456;

// Packs a flags argument with the operator at bit 8, the kind at bit 12 and the position fact at
// bit 16. For example, PlusFlags(kPosition, 0, 9) is 0x2000 | 0x90000 = 0x92000.
int32_t PlusFlags(int kind, int op = 0, int positionFact = 0, int32_t bits = 0) {
  return bits | (op << 8) | (kind << 12) | (positionFact << 16);
}

class VariableOperationPlusTest : public InterpTest {
 protected:
  // Each test starts on a 20 x 15 map with 32-pixel tiles, data version 320, a fresh player,
  // system state and main interpreter, and no test-play warning pending.
  void SetUp() override {
    InterpTest::SetUp();
    // The tile size is saved here and restored in TearDown, because AddEvent and several expected
    // positions scale by it.
    savedTileSize = gScreenFacts.tileSize;
    gScreenFacts.tileSize = 32;
    gBasicData.SetDefaults();
    gBasicData.settings.resize(32, 0);
    gBasicData.textIsUtf8 = 1;
    SetDataVersion(320);
    gPlayer = Game_Player();
    gSystemState = SystemState();
    ResetMainInterpreter();
    gStartup.testPlay = false;
    gStartup.positionErrorStop = false;
    gPositionWarningShown = false;
    // A scene of an earlier test may have left its renderer's address behind.
    gCurrentTileMapRenderer = nullptr;
    MakeMap(20, 15);
  }
  // Every global the tests touch is put back, so later suites see defaults.
  void TearDown() override {
    gPlayer = Game_Player();
    gGameMap = GameMap();
    gSystemState = SystemState();
    ResetMainInterpreter();
    gBasicData.SetDefaults();
    gStartup.testPlay = false;
    gStartup.positionErrorStop = false;
    gPositionWarningShown = false;
    gCurrentTileMapRenderer = nullptr;
    gScreenFacts.tileSize = savedTileSize;
    InterpTest::TearDown();
  }

  // The data version lives at index 15 of the basic values. The vector grows first so that index
  // exists.
  static void SetDataVersion(int version) {
    if (gBasicData.values.size() < 16) gBasicData.values.resize(16);
    gBasicData.values[15] = static_cast<int16_t>(version);
  }
  // A w x h map of floor chips (setting index 33) with room for 64 chips' flags and tags.
  static void MakeMap(int w, int h) {
    gGameMap = GameMap();
    gGameMap.mapId = 3;
    gGameMap.mapData.header.width = w;
    gGameMap.mapData.header.height = h;
    // Every cell of layer 0 gets chip 1, so floor facts have a known chip everywhere.
    gGameMap.mapData.ResetTiles();
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) gGameMap.mapData.SetTile(0, x, y, 1);
    // 96 entries reach index 95, which covers setting indices 32..95 for the 64 chips.
    gGameMap.tileFlags.assign(96, 0);
    gGameMap.baseTileFlags = gGameMap.tileFlags;
    gGameMap.terrainTags.assign(96, 0);
  }
  // Adds an event at half-tile position (x, y) together with a matching map record. realX and
  // realY are 2 * x * tileSize, computed in 64 bits and saturated. For example, x = 4 gives 256,
  // and INT_MIN saturates rather than wrapping.
  static Game_Event& AddEvent(int id, int x, int y) {
    Game_Event e;
    e.id = id;
    e.x = x;
    e.y = y;
    e.realX = SaturateInt(2 * int64_t{x} * gScreenFacts.tileSize);
    e.realY = SaturateInt(2 * int64_t{y} * gScreenFacts.tileSize);
    MapEventRecord record;
    record.id = id;
    gGameMap.mapData.events.push_back(record);
    gGameMap.events.push_back(e);
    return gGameMap.events.back();
  }

  // Runs command 124 on normal variable 0 holding `cur`; the number left there.
  int32_t Run(int32_t flags, int32_t a3 = 0, int32_t a4 = 0, int32_t cur = kUntouched) {
    gVariables.SetNumber(kPlusTarget, cur);
    EventCommand command = Cmd({124, kPlusTarget, flags, a3, a4});
    run.currentCommand = &command;
    // The command is expected to finish in a single call for every input.
    EXPECT_TRUE(run.CmdVariableOperationPlus());
    // The pointer is cleared because the command is a local that dies on return.
    run.currentCommand = nullptr;
    return gVariables.GetNumber(kPlusTarget);
  }
  // Kind 1: argument 3 names the character and argument 4 the fact.
  int32_t Character(int32_t who, int32_t fact) { return Run(PlusFlags(kCharacter), who, fact); }
  // Kind 2: the fact sits in the flags; x and y are in tiles, or in half tiles when precise.
  int32_t Position(int fact, int32_t x, int32_t y, bool precise = false) {
    return Run(PlusFlags(kPosition, 0, fact, precise ? kPlusPrecise : 0), x, y);
  }
  // Kind 3: argument 3 is the fact number.
  int32_t System(int32_t fact) { return Run(PlusFlags(kSystem), fact); }

  EventInterpreter run;
  int savedTileSize = 32;
};

// Facts 0 and 1 are the player's tile x and y; facts 2 and 3 are the half-tile x and y. The
// expectations fit this rule: halve toward zero for tiles, add one lap of the map size if
// negative, then take C++'s truncating remainder. For x = -50 on a 20-tile map, the tile is -25 +
// 20 = -5 and the half tile is -50 + 40 = -10.
TEST_F(VariableOperationPlusTest, CharacterPlaces) {
  struct Case {
    const char* what;
    int w, h, x, y;
    int32_t facts[4];
  } cases[] = {
      {"inside", 20, 15, 7, 4, {3, 2, 7, 4}},
      {"precise -1 halves toward zero", 20, 15, -1, -1, {0, 0, 39, 29}},
      {"one lap to the right", 20, 15, 41, 31, {0, 0, 1, 1}},
      {"far left keeps the remainder's sign", 20, 15, -50, 0, {-5, 0, -10, 0}},
      {"extreme positions stay in 64 bits", 20, 15, INT_MIN, INT_MAX, {-4, 3, -8, 7}},
      {"no map", 0, 0, 7, 4, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    MakeMap(c.w, c.h);
    // A width of 0 also drops the map entirely, which makes all four facts -1.
    if (c.w == 0) gGameMap = GameMap();
    gPlayer.x = c.x;
    gPlayer.y = c.y;
    for (int fact = 0; fact < 4; ++fact) EXPECT_EQ(Character(-2, fact), c.facts[fact]) << c.what << " fact " << fact;
  }
}

// Event 4 has a page (index 0, reported as page 1) with trigger bytes and shadow chip 17. Event 6
// has no page, yet its trigger type 2 is stored and it is marked moving. Floor chip index 33
// carries terrain tag 5 under the player.
TEST_F(VariableOperationPlusTest, CharacterFacts) {
  gPlayer.height = 12;
  gPlayer.direction = 4;
  gPlayer.chipSettings.clear();
  gGameMap.terrainTags[33] = 5;
  Game_Event& e = AddEvent(4, 2, 2);
  e.pageIndex = 0;
  e.triggerType = 3;
  e.record.pages[0].triggerBytes = {0, 7, 9};
  e.chipSettings = {17};
  Game_Event& idle = AddEvent(6, 4, 4);
  idle.pageIndex = -1;
  idle.triggerType = 2;
  idle.moving = 1;
  // With mapEventId 4, character -1 names event 4.
  run.mapEventId = 4;
  gVariables.SetNumber(kHolder, 6);
  struct Case {
    const char* what;
    int32_t who, fact, expected;
  } cases[] = {
      {"player's height", -2, 4, 12},
      {"player's direction", -2, 5, 4},
      {"empty chip settings", -2, 8, -1},
      {"shadow number", 4, 8, 17},
      {"terrain tag under the feet", -2, 9, 5},
      {"id of the player argument", -2, 10, -2},
      {"this event", -1, 10, 4},
      {"a character read from a variable", kHolder, 10, 6},
      {"no such event", 99, 10, -1},
      {"no such follower slot", -8, 0, -1},
      {"page of an event", 4, 12, 1},
      {"page of the player", -2, 12, 0},
      {"trigger of an event", 4, 13, 3},
      {"trigger without a page", 6, 13, -1},
      {"horizontal trigger byte", 4, 14, 7},
      {"vertical trigger byte", 4, 15, 9},
      {"follower trigger byte", -3, 14, 0},
      {"an event without a page does not move", 6, 17, 0},
      {"no sprite: sheet facts", -2, 18, 0},
      {"no sprite: offset", -2, 22, 0},
      {"beyond the table", -2, 23, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Character(c.who, c.fact), c.expected) << c.what;
  // Older data reports the trigger type stored last.
  SetDataVersion(220);
  EXPECT_EQ(Character(6, 13), 2);
}

// Fact 16 is the shown sheet cell and fact 17 whether the player moves. The result depends on the
// sheet kind, the walking flag and a recent slide.
TEST_F(VariableOperationPlusTest, PlayerMotionAndShownCell) {
  struct Case {
    const char* what;
    int sheetKind;
    bool moving;
    int slide;
    int32_t cell, movingFact;
  } cases[] = {
      {"plain sheet at rest", 0, false, 0, 1, 0},
      {"plain sheet walking", 0, true, 0, 1, 1},
      {"single-cell sheet at rest", 1, false, 0, 0, 0},
      {"single-cell sheet walking", 1, true, 0, 2, 1},
      {"wide sheet walking adds the pattern count", 2, true, 0, 5, 1},
      {"no-cell sheet", -1, true, 0, 0, 1},
      {"a slide two frames ago still moves", 0, false, 3, 1, 1},
  };
  // Setting 7 is the pattern count: the wide sheet shows pattern 1 + 4 = 5.
  gBasicData.settings[7] = 4;
  for (const Case& c : cases) {
    // A fresh player per case keeps one case's motion out of the next.
    gPlayer = Game_Player();
    gPlayer.pattern = 1;
    gPlayer.sheetKind = static_cast<int16_t>(c.sheetKind);
    gPlayer.moving = c.moving;
    // A slide value of 3 counts as moving even though the moving flag is off.
    gPlayer.slideMovedOlderY = c.slide;
    EXPECT_EQ(Character(-2, 16), c.cell) << c.what;
    EXPECT_EQ(Character(-2, 17), c.movingFact) << c.what;
  }
}

// Positions are in half tiles: x 38 is tile 19, the last of a 20-tile view, while x 44 is tile 22,
// past it.
TEST_F(VariableOperationPlusTest, OnScreen) {
  struct Case {
    const char* what;
    int x, y;
    int32_t expected;
  } cases[] = {
      {"top-left tile", 0, 0, 1},
      {"last column of a 20-tile view", 38, 0, 1},
      {"two columns past the view", 44, 0, 0},
      {"below the view", 0, 36, 0},
  };
  MakeMap(40, 30);
  for (const Case& c : cases) {
    gPlayer.x = c.x;
    gPlayer.y = c.y;
    // The drawn position must agree with the tile position, so realX and realY follow the same 2 *
    // tileSize scale AddEvent uses.
    gPlayer.realX = c.x * 2 * gScreenFacts.tileSize;
    gPlayer.realY = c.y * 2 * gScreenFacts.tileSize;
    EXPECT_EQ(Character(-2, 11), c.expected) << c.what;
  }
  // Without a map, fact 11 is 0.
  gGameMap = GameMap();
  EXPECT_EQ(Character(-2, 11), 0) << "no map";
}

TEST_F(VariableOperationPlusTest, PositionFacts) {
  // Chip 2 (index 34): a wall with a terrain tag on layer 1 at tile (3, 2); chip 3 (index 35) on
  // layer 2 at (4, 2) with the flags "above" and "counter"; chip 4 (index 36) at (3, 3) blocks
  // only its upper-left quarter.
  gGameMap.mapData.SetTile(1, 3, 2, 2);
  gGameMap.tileFlags[34] = 0xF;
  gGameMap.terrainTags[34] = 6;
  gGameMap.mapData.SetTile(2, 4, 2, 3);
  gGameMap.tileFlags[35] = 0x10 | 0x80;
  gGameMap.terrainTags[33] = 2;
  gGameMap.mapData.SetTile(0, 3, 3, 4);
  gGameMap.tileFlags[36] = 0x20 | 0x8;
  gGameMap.mapData.SetTile(0, 8, 8, 90);  // index 122: beyond the flag and tag tables
  // Event 1 stands on tile (5, 5), since 10 half tiles make 5 tiles. Its running erase fade hides
  // it from fact 1, which gives -1.
  AddEvent(1, 10, 10).fadeLength = 20;
  AddEvent(2, 12, 12).SetGraphic("CharaChip/a.png");
  struct Case {
    const char* what;
    int fact;
    int32_t x, y;
    bool precise;
    int32_t expected;
  } cases[] = {
      {"terrain tag of the floor", 0, 1, 1, false, 2},
      {"terrain tag of the wall", 0, 3, 2, false, 6},
      {"terrain tag outside", 0, 20, 1, false, 0},
      {"terrain tag of a chip beyond the table", 0, 8, 8, false, 0},
      {"event standing there", 1, 6, 6, false, 2},
      {"event there by precise place", 1, 12, 12, true, 2},
      {"event whose erase fade runs", 1, 5, 5, false, -1},
      {"open floor", 2, 1, 1, false, 0},
      {"wall", 2, 3, 2, false, 1},
      {"wall by precise point", 2, 7, 4, true, 1},
      {"event makes the floor taken", 3, 6, 6, false, 1},
      {"topmost tile", 4, 4, 2, false, 35},
      {"layer 1 tile", 6, 3, 2, false, 34},
      {"terrain tag on layer 1", 9, 3, 2, false, 6},
      {"terrain tag on layer 0 outside", 8, -1, 0, false, 0},
      {"no autotile there", 11, 1, 1, false, -1},
      {"recoded flags 0x10 | 0x80", 19, 4, 2, false, 17},
      {"flags of an empty layer", 18, 1, 1, false, 0},
      {"flags beyond the table", 17, 8, 8, false, -1},
      {"beyond the facts", 20, 1, 1, false, 0},
  };
  // Arguments are tiles unless precise, so event 2 at half tile (12, 12) is found at tile (6, 6)
  // or at precise (12, 12).
  for (const Case& c : cases) EXPECT_EQ(Position(c.fact, c.x, c.y, c.precise), c.expected) << c.what;
  // The half-tile shift also tests the upper half of the tile.
  EXPECT_EQ(Position(2, 3, 3, false), 0);
  // Setting 9 turns on the upper-half test that finds chip 4's blocked upper-left quarter.
  gBasicData.settings[9] = 1;
  EXPECT_EQ(Position(2, 3, 3, false), 1);
  // Old data reads the tag of the topmost tagged layer at a precise point.
  SetDataVersion(200);
  EXPECT_EQ(Position(0, 6, 4, true), 6);
  // ... and numbers its chips apart: setting index 35 is script chip 19.
  EXPECT_EQ(Position(4, 4, 2, false), 19);
  // The version is restored before the autotile facts below.
  SetDataVersion(320);

  // Autotile facts ask the renderer about the topmost autotile: autotile 7 (index 6) on layer 1
  // under an ordinary chip on layer 2.
  gGameMap.mapData.SetTile(1, 2, 5, 700000 + 1234);
  gGameMap.mapData.SetTile(2, 2, 5, 3);
  // Autotile facts need a current renderer; without one, fact 16 is -1.
  EXPECT_EQ(Position(16, 2, 5), -1) << "no renderer";
  TileMapRenderer renderer;
  renderer.mapData = &gGameMap.mapData;
  // Every autotile is given 3 frames, which fact 13 reports.
  renderer.autotileFrames.fill(3);
  gCurrentTileMapRenderer = &renderer;
  EXPECT_EQ(Position(16, 2, 5), 6) << "the setting index";
  EXPECT_EQ(Position(13, 2, 5), 3) << "the frame count";
  EXPECT_EQ(Position(11, 2, 5), 1234 + 1111) << "the pattern";
  EXPECT_EQ(Position(11, 2, 6), -1) << "no autotile there";
  // The renderer is a local, so the global is cleared before it goes out of scope.
  gCurrentTileMapRenderer = nullptr;
}

TEST_F(VariableOperationPlusTest, SystemFacts) {
  // A pending transfer's map is reported by fact 0 ahead of the current map 3.
  gTransferRequest.requested = true;
  gTransferRequest.mapId = 9;
  EXPECT_EQ(System(0), 9) << "the map a pending transfer goes to";
  gTransferRequest = TransferRequest();
  run.mapEventId = 7;
  run.commonEventId = 2;
  gGameMap.mapData.header.tileSetNumber = 4;
  // Events 0 and 5 make the event count (fact 26) 2.
  AddEvent(0, 0, 0);
  AddEvent(5, 0, 0);
  gInput.mouseLeft = 1;
  gInput.mouseRightPressed = 1;
  gInput.mouseRight = 1;
  gInput.mouseWheel = -2;
  gInput.mouseX = 100;
  gInput.mouseY = 60;
  struct Case {
    const char* what;
    int32_t fact, expected;
  } cases[] = {
      {"current map", 0, 3},
      {"no music", 1, -1},
      {"no music position", 3, 0},
      {"no sound length", 6, 0},
      {"left held", 7, 1},
      {"right newly pressed", 8, 2},
      {"middle", 9, 0},
      {"wheel", 10, -2},
      {"this map event", 14, 7},
      {"map width", 15, 20},
      {"map height", 16, 15},
      {"this common event", 17, 2},
      {"main interpreter idle", 18, -1},
      {"idle line", 19, -1},
      {"mouse x", 20, 100},
      {"mouse y", 21, 60},
      {"tile set", 25, 4},
      {"event count", 26, 2},
      {"beyond the facts", 27, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(System(c.fact), c.expected) << c.what;
  // Memory sizes depend on the process, so only their sign is checked.
  EXPECT_GT(System(22), 0) << "resident memory in MiB";
  EXPECT_GT(System(23), 0) << "available memory in MiB";
}

// Music and sound in milliseconds: a 2 s BGM started at 1.5 s and a 1 s BGS, both named by file
// (they take the spare rows behind the database's rows).
TEST_F(VariableOperationPlusTest, MusicFacts) {
  constexpr int kRate = 44100;
  // The mixer runs at 44100 Hz with no output device, so the test can render samples by hand.
  platform::MixerUseNoDevice(kRate);
  DxDeleteAllSounds(0);
  const std::string savedGameFolder = gStartup.gameFolder, savedDataRoot = gStartup.dataRoot;
  // The audio files are written under the test folder, which the game folder and data root point
  // at until the end of the test.
  gStartup.gameFolder = folder.path() + "/Data/";
  gStartup.dataRoot = gStartup.gameFolder;
  for (auto [name, frames] : {std::pair{"BGM/m.wav", 2 * kRate}, std::pair{"BGS/s.wav", kRate}}) {
    const std::string path = gStartup.gameFolder + name;
    platform::CreateDirectories(path.substr(0, path.rfind('/')));
    // 2 * 44100 frames make the 2000 ms BGM; 44100 frames make the 1000 ms BGS.
    std::vector<uint8_t> bytes = EncodeAudio(AudioFormat::Wav, std::vector<float>(static_cast<size_t>(frames), 0.1f), 1, kRate);
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes.data(), bytes.size()));
  }
  // Types 1 and 2 get 11 empty entries with four fields each, which leaves the spare rows for
  // sounds played by file.
  for (int type : {1, 2}) {
    DatabaseType& t = gSystemDatabase.types[static_cast<size_t>(type)];
    t.fieldKinds = {2000, 1000, 1001, 1002};
    t.entries.assign(11, DataEntry{});
    for (DataEntry& e : t.entries) {
      e.texts = {""};
      e.ints = {0, 0, 0};
    }
  }
  const int savedSoundMode = gGameSettings.seAndBgm;
  gGameSettings.seAndBgm = 3;
  gSoundManager.Reinitialize();
  gSoundManager.listBase[0] = gSoundManager.listBase[1] = 1;
  gSoundManager.SizeLoadedTables();
  // The BGM starts 1500 ms into its file; the BGS starts at 0.
  const int bgm = gSoundManager.PlaySoundFile(SoundKind::kBgm, 0, 0, 100, 100, 1500, "BGM/m.wav");
  const int bgs = gSoundManager.PlaySoundFile(SoundKind::kBgs, 0, 0, 100, 100, 0, "BGS/s.wav");
  gSoundManager.Play(SoundKind::kBgm, bgm, 0, 1500, -1);
  gSoundManager.Play(SoundKind::kBgs, bgs, 0, 0, -1);
  // Two fade updates and 64 rendered frames (about 1.5 ms at 44100 Hz) move both positions
  // slightly past their starts.
  for (int i = 0; i < 2; ++i) gSoundManager.UpdateFades();
  std::vector<float> out(2 * 64);
  platform::MixerRender(out.data(), 64);
  EXPECT_EQ(System(1), bgm);
  EXPECT_EQ(System(2), bgs);
  EXPECT_NEAR(System(3), 1501, 2) << "position of the music";
  EXPECT_NEAR(System(4), 1, 2) << "position of the sound";
  EXPECT_EQ(System(5), 2000) << "length of the music";
  EXPECT_EQ(System(6), 1000) << "length of the sound";
  // The sound state and every saved setting are restored so later suites start silent.
  gSoundManager.Reinitialize();
  DxDeleteAllSounds(0);
  gGameSettings.seAndBgm = savedSoundMode;
  gStartup.gameFolder = savedGameFolder;
  gStartup.dataRoot = savedDataRoot;
}

// Fact 24 maps setting byte 17 to a language number. Bytes 2, 5, 6 and 105 give 6, 2, 3 and 2;
// every other byte tried, including negatives, gives 1.
TEST_F(VariableOperationPlusTest, LanguageNumber) {
  struct Case {
    int8_t byte;
    int32_t expected;
  } cases[] = {{0, 1}, {2, 6}, {5, 2}, {6, 3}, {105, 2}, {7, 1}, {-3, 1}, {-128, 1}};
  for (const Case& c : cases) {
    gBasicData.settings[17] = c.byte;
    EXPECT_EQ(System(24), c.expected) << int{c.byte};
  }
}

// Facts 18 and 19 report the deepest running interpreter and its line. A map event is reported as
// its id (8). A common event is its id plus 500000, so 12 reports 500012.
TEST_F(VariableOperationPlusTest, DeepestMainInterpreter) {
  std::vector<EventCommand> list = List({Cmd({0})});
  gMainInterpreter.Start(&list, 8, -1);
  gMainInterpreter.line = 3;
  EXPECT_EQ(System(18), 8);
  EXPECT_EQ(System(19), 3);
  EventInterpreter& child = gMainInterpreter.AddChild();
  child.Start(&list, -1, 12);
  child.line = 5;
  EXPECT_EQ(System(18), 500012);
  EXPECT_EQ(System(19), 5);
  // The main interpreter and its child are reset so later tests find it idle.
  ResetMainInterpreter();
}

TEST_F(VariableOperationPlusTest, EventUnderMouse) {
  // Both on the cell (64, 64)..(95, 95).
  AddEvent(1, 4, 4).halfTileShift = 1;
  AddEvent(3, 4, 4);
  struct Case {
    const char* what;
    int mx, my;
    int32_t expected;
  } cases[] = {
      {"lower half: both, the smaller id", 70, 90, 1},
      {"upper half: only the shifted event", 70, 70, 1},
      {"left of the cell", 63, 90, -1},
  };
  for (const Case& c : cases) {
    gInput.mouseX = c.mx;
    gInput.mouseY = c.my;
    EXPECT_EQ(System(13), c.expected) << c.what;
  }
  // A view 630 pixels along the 640-pixel map: x 80 on screen is x 70 of the map.
  gGameMap.displayX = 4 * 630;
  gInput.mouseX = 80;
  gInput.mouseY = 90;
  EXPECT_EQ(System(13), 1) << "across the map's edge";
  gGameMap.displayX = 0;
  gGameMap.events[0].halfTileShift = 0;
  gInput.mouseX = 70;
  gInput.mouseY = 70;
  EXPECT_EQ(System(13), -1) << "upper half without the shift";
  gGameMap = GameMap();
  // Without a map, no event is under the mouse.
  EXPECT_EQ(System(13), -1) << "no map";
}

TEST_F(VariableOperationPlusTest, PictureFacts) {
  const std::string savedDataRoot = gStartup.dataRoot;
  gStartup.dataRoot = folder.path() + "/Data/";
  std::filesystem::create_directories(gStartup.dataRoot);
  // A 100 x 50 white picture shown at (10, 20) covers x 10..109 and y 20..69.
  std::vector<uint8_t> png = EncodePng(RgbaImage(100, 50, 0xFFFFFFFFu));
  std::ofstream(gStartup.dataRoot + "white.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  PictureShowArgs a;
  a.fileName = "white.png";
  a.x = 10;
  a.y = 20;
  a.opacity = 255;
  ShowPictureRange(1, 1, a, false);
  gVariables.SetNumber(kHolder, 1);
  gInput.mouseX = 50;
  gInput.mouseY = 40;
  // The picture argument kHolder is read as a variable holding picture 1; fact 8 tests whether the
  // mouse is over the picture.
  EXPECT_EQ(Run(PlusFlags(kPicture), kHolder, 8), 1) << "mouse over the picture";
  gInput.mouseX = 200;
  EXPECT_EQ(Run(PlusFlags(kPicture), 1, 8), 0) << "mouse beside it";
  EXPECT_EQ(Run(PlusFlags(kPicture), 1, 2), 100) << "width";
  EXPECT_EQ(Run(PlusFlags(kPicture), 2, 9), 0) << "no such picture";
  // The picture list, the image cache and the data root are reset so the picture does not outlive
  // the test.
  gPictureList.Clear(true);
  gPictureList = PictureList();
  gPictureImageCache.ReleaseAll();
  gStartup.dataRoot = savedDataRoot;
}

// Operators sit at bit 8 of the flags. Sums and products clamp to plus or minus 2000000000.
// Division by 0 divides by 1, and INT_MIN / -1 and abs(INT_MIN) stay INT_MIN. kPlusSix clamps the
// result to plus or minus 999999, and operators 9 and 15 leave the variable as it was.
TEST_F(VariableOperationPlusTest, Operators) {
  struct Case {
    const char* what;
    int op;
    int32_t cur, v, bits, expected;
  } cases[] = {
      {"assign", 0, 5, 9, 0, 9},
      {"add clamps to the wide bound", 1, 2000000000, 9, 0, 2000000000},
      {"subtract", 2, 5, 9, 0, -4},
      {"multiply clamps", 3, -3, 1000000000, 0, -2000000000},
      {"divide truncates", 4, -7, 2, 0, -3},
      {"divide by 0 divides by 1", 4, 7, 0, 0, 7},
      {"INT_MIN / -1", 4, INT_MIN, -1, 0, INT_MIN},
      {"remainder keeps the dividend's sign", 5, -7, 2, 0, -1},
      {"remainder by 0", 5, 7, 0, 0, 0},
      {"INT_MIN % -1", 5, INT_MIN, -1, 0, 0},
      {"max", 6, 4, 9, 0, 9},
      {"min", 7, 4, 9, 0, 4},
      {"abs", 8, 0, -9, 0, 9},
      {"abs of INT_MIN", 8, 0, INT_MIN, 0, INT_MIN},
      {"six-digit limit", 0, 0, INT_MIN, kPlusSix, -999999},
      {"six-digit limit after the sum", 1, 999999, 1, kPlusSix, 999999},
      {"9 stores nothing", 9, 77, 5, 0, 77},
      {"15 stores nothing", 15, 77, 5, 0, 77},
  };
  for (const Case& c : cases) {
    // System fact 14 hands the command any number: this interpreter's map event id.
    run.mapEventId = c.v;
    EXPECT_EQ(Run(PlusFlags(kSystem, c.op, 0, c.bits), 14, 0, c.cur), c.expected) << c.what;
  }
}

TEST_F(VariableOperationPlusTest, TargetsAndKinds) {
  // Indirect: variable 1 holds 5, so normal variable 5 receives the fact.
  gVariables.SetNumber(kHolder, 5);
  gVariables.SetNumber(2000005, 40);
  EventCommand indirect = Cmd({124, kHolder, PlusFlags(kSystem, 1, 0, kPlusIndirect), 15});
  run.currentCommand = &indirect;
  EXPECT_TRUE(run.CmdVariableOperationPlus());
  EXPECT_EQ(gVariables.GetNumber(2000005), 60);
  EXPECT_EQ(gVariables.GetNumber(kHolder), 5);
  // An indirect id of a variable set is taken as it stands.
  gVariables.SetNumber(kHolder, 2000006);
  EXPECT_TRUE(run.CmdVariableOperationPlus());
  EXPECT_EQ(gVariables.GetNumber(2000006), 20);

  // Kinds outside 1..4 do nothing at all; the others ask the events to refresh.
  for (int kind : {0, 5, 15}) {
    gEventsNeedRefresh = false;
    EXPECT_EQ(Run(PlusFlags(kind), 15), kUntouched) << kind;
    EXPECT_FALSE(gEventsNeedRefresh) << kind;
  }
  gEventsNeedRefresh = false;
  // Operator 12 stores nothing, yet kind 3 still asks the events to refresh.
  EXPECT_EQ(Run(PlusFlags(kSystem, 12), 15), kUntouched);
  EXPECT_TRUE(gEventsNeedRefresh);
  // A command without arguments reads everything as 0.
  EventCommand bare = Cmd({124});
  run.currentCommand = &bare;
  EXPECT_TRUE(run.CmdVariableOperationPlus());
}

// In test play, the first position read off the map logs the position and the map size; later
// reads stay silent once gPositionWarningShown is set.
TEST_F(VariableOperationPlusTest, OffMapWarningShowsOnce) {
  gStartup.testPlay = true;
  TakeLog();
  EXPECT_EQ(Position(2, 5, 5), 0);
  EXPECT_EQ(TakeLog(), "") << "inside the map";
  Position(0, 20, 3);
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "X 20 Y 3")) << log;
  EXPECT_TRUE(Logged(log, "X 20  Y 15")) << log;
  Position(0, -1, 3);
  EXPECT_EQ(TakeLog(), "") << "the second time";

  // Precise limits are doubled.
  gPositionWarningShown = false;
  Position(0, 39, 29, true);
  EXPECT_EQ(TakeLog(), "");
  Position(0, 40, 29, true);
  EXPECT_TRUE(Logged(TakeLog(), "X 40  Y 30"));

  // Never while position errors are left alone; old data counts the warning without showing it.
  gPositionWarningShown = false;
  gStartup.positionErrorStop = true;
  Position(0, -1, 3);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_FALSE(gPositionWarningShown);
  gStartup.positionErrorStop = false;
  SetDataVersion(220);
  Position(0, -1, 3);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_TRUE(gPositionWarningShown);
}

// Every argument from the hostile values or at random, with random texts beside them, on a 1 x 1,
// a 10 x 8 looping and a 200 x 200 map with events, followers and an autotile renderer: the
// sanitizers see every fact read at its edges.
TEST_F(VariableOperationPlusTest, SeededBadInput) {
  // A fixed seed makes every run read the same inputs.
  const int32_t hostile[] = {INT_MIN, -1, 0, 1, INT_MAX, -1000000};
  std::mt19937 random(31124);
  // Picks one of four sources: a hostile number, a small value in -8..55, a normal variable id
  // 2000000..2000119 or a raw 32-bit value.
  auto pick = [&]() -> int32_t {
    switch (random() % 4) {
      case 0: return hostile[random() % 6];
      case 1: return static_cast<int32_t>(random() % 64) - 8;
      case 2: return 2000000 + static_cast<int32_t>(random() % 120);
      default: return static_cast<int32_t>(random());
    }
  };
  auto text = [&]() {
    std::string t(random() % 12, ' ');
    for (char& ch : t) ch = static_cast<char>(random() % 256);
    return t;
  };
  struct MapCase {
    int w, h;
    bool loops;
  } maps[] = {{1, 1, false}, {10, 8, true}, {200, 200, false}};
  gStartup.testPlay = true;
  TileMapRenderer renderer;
  for (const MapCase& m : maps) {
    MakeMap(m.w, m.h);
    gGameMap.loopX = gGameMap.loopY = m.loops;
    // Autotiles on every third cell of the top row give the renderer facts something to find.
    for (int x = 0; x < m.w; x += 3) gGameMap.mapData.SetTile(1, x, 0, 700000 + x);  // autotile 7
    AddEvent(0, 0, 0).pageIndex = 0;
    // The events and the player sit at extreme and off-map positions, so every lookup meets
    // overflow and out-of-range cells.
    AddEvent(1, INT_MIN, INT_MAX).halfTileShift = 1;
    AddEvent(2, -1, 2 * m.h).fadeLength = 5;
    renderer.mapData = &gGameMap.mapData;
    gCurrentTileMapRenderer = &renderer;
    gPlayer.x = m.w;
    gPlayer.realY = INT_MIN;
    gPlayer.followers[0].x = INT_MAX;
    for (int frame = 0; frame < 600; ++frame) {
      // Twenty random variables get new values each frame, so indirect and variable-named
      // arguments change every time.
      for (int k = 0; k < 20; ++k) gVariables.SetNumber(2000000 + static_cast<int32_t>(random() % 100), pick());
      gInput.mouseX = pick();
      gInput.mouseY = pick();
      gGameMap.displayX = pick();
      run.mapEventId = pick();
      EventCommand command;
      command.args = {124, pick(), pick(), pick(), pick()};
      // Half the commands take a known kind, fact and operator with hostile bits around them.
      if (random() % 2)
        command.args[2] = static_cast<int32_t>((random() % 5) << 12 | (random() % 24) << 16 | (random() % 16) << 8 |
                                               (random() % 0x100));
      // Keeping 0 to 5 arguments exercises commands that are missing any of their fields.
      command.args.resize(random() % 6);
      command.strings = {text(), text()};
      run.currentCommand = &command;
      EXPECT_TRUE(run.CmdVariableOperationPlus());
    }
    // The renderer is cleared before the next map is built, and again before the local renderer
    // dies.
    gCurrentTileMapRenderer = nullptr;
  }
  // The warnings logged by the runs above are taken so they do not reach later tests.
  TakeLog();
}

}  // namespace
}  // namespace interptest
