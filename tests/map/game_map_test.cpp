// The map as a whole: set-up from the game's files, the events it builds, scrolling, the map
// shake, the view tween and centring the view.
#include <filesystem>
#include <fstream>

#include "services/error_report.h"
#include "services/shell_requests.h"
#include "data/common_event.h"
#include "data/database.h"
#include "platform/dx_system.h"
#include "present/sound/sound_manager.h"
#include "tests/map/map_test_support.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/map_writer.h"
#include "interp/event_interpreter.h"
#include "present/text/window_hand_over.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

namespace maptest {
namespace {

// Points the startup folders at a temporary folder so Setup reads map files the test writes, gives
// the system database a "Maps" type, and builds three tile sets whose flags all equal the set's
// index, so the flags a map ends up with show which set it took; TearDown restores every global
// that SetUp replaced.
class GameMapTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    // The real data root and exe folder are saved here because SetUp overwrites them; TearDown
    // puts them back so later tests read the usual locations.
    savedRoot = gStartup.dataRoot;
    savedExe = gStartup.exeFolder;
    // The exe folder ends in "/" so file names can be appended directly; the data root is its
    // Data/ subfolder, and the error log is read from the exe folder itself.
    gStartup.exeFolder = folder.path() + "/";
    gStartup.dataRoot = gStartup.exeFolder + "Data/";
    gSystemDatabase = Database();
    // Type 0: file name, BGM, BGS, loop, panorama, BGM file, BGS file, panorama text.
    AddDatabaseType(gSystemDatabase, "Maps", {2, 1, 1, 1, 1, 2, 2, 2}, 4);
    // Three sets of 40 entries each; set i gets every flag equal to i, so a map using set 2 yields
    // 40 flags of value 2.
    gTileSets.Resize(3);
    for (int i = 0; i < 3; ++i) {
      gTileSets[static_cast<size_t>(i)].flags.assign(40, static_cast<uint32_t>(i));
      gTileSets[static_cast<size_t>(i)].terrainTags.assign(40, 0);
    }
    // Cleared so the common-event slots that Setup builds come only from the entries a test adds.
    gCommonEvents = CommonEventList();
  }
  void TearDown() override {
    gSystemDatabase = Database();
    gTileSets = TileSetList();
    gCommonEvents = CommonEventList();
    gStartup.dataRoot = savedRoot;
    gStartup.exeFolder = savedExe;
    MapTest::TearDown();
  }
  // Map `id` of the database names a map file with these events and tile set.
  void WriteMap(int id, const MapData& map) {
    // The name is relative to the data root and is stored in field 0 of database record `id`,
    // which is where Setup(id) looks for the file; a failed write ends only this helper, not the
    // calling test.
    const std::string name = "MapData/m" + std::to_string(id) + ".mps";
    ASSERT_TRUE(WriteGameDataBytes(gStartup.dataRoot + name, WriteMapFile(map)));
    gSystemDatabase.SetString(0, id, 0, name);
  }
  static MapData PlainMap(int w, int h) {
    MapData map;
    map.header.width = w;
    map.header.height = h;
    map.ResetTiles();
    return map;
  }
  std::string ErrorLog() const {
    // If the log file is missing the stream fails and the result is an empty string, so the find
    // checks fail with a message instead of crashing.
    std::ifstream in(gStartup.exeFolder + "Game_ErrorLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempFolder folder;
  std::string savedRoot;
  std::string savedExe;
};

// Values 1, 2 and 3 pick x, y or both; 4 and -1 pick neither, so larger values and negative values
// do not set further axes.
TEST_F(GameMapTest, LoopFieldSelectsTheAxes) {
  WriteMap(1, PlainMap(20, 15));
  struct Case { int value; bool x, y; };
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}, {-1, false, false}};
  for (const Case& c : cases) {
    // Each case rewrites field 3 and reruns Setup on the same file, so the loop flags always come
    // from the new value.
    gSystemDatabase.SetInt(0, 1, 3, c.value);
    gGameMap.Setup(1);
    EXPECT_EQ(gGameMap.loopX != 0, c.x) << c.value;
    EXPECT_EQ(gGameMap.loopY != 0, c.y) << c.value;
  }
  EXPECT_EQ(gGameMap.GetWidth(), 20);
  EXPECT_EQ(gGameMap.GetHeight(), 15);
  EXPECT_EQ(gGameMap.mapId, 1);
}

// With field 4 at -3 the panorama is read from text field 7, one value per line: file, scroll x,
// scroll y and parallax divisor. A "\r\n" after the name still gives "name", an empty text changes
// nothing, and a lone name leaves the numbers at 0. A non-negative field 4 is taken as the image
// and the text is ignored.
TEST_F(GameMapTest, PanoramaFromTheMapSettings) {
  WriteMap(2, PlainMap(20, 15));
  struct Case { int field4; const char* text; int image; const char* file; int sx, sy, divisor; bool changed; };
  const Case cases[] = {
      {-3, "name\r\n16\n0\n5", -1, "name", 16, 0, 5, true},
      {-3, "", -1, "", 0, 0, 0, false},
      {-3, "only", -1, "only", 0, 0, 0, true},
      {4, "ignored", 4, "", 0, 0, 0, false},
      {-1, "", -1, "", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh system state, main interpreter, scene records, window
    // hand-over and transfer request, so nothing from one case carries into the next.
    gSystemState = SystemState();
    ResetMainInterpreter();
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gTransferRequest = TransferRequest();
    gSystemDatabase.SetInt(0, 2, 4, c.field4);
    gSystemDatabase.SetString(0, 2, 7, c.text);
    gGameMap.Setup(2);
    EXPECT_EQ(gSystemState.panoramaImage, c.image) << c.text;
    EXPECT_EQ(gSystemState.panoramaFileName, c.file) << c.text;
    EXPECT_EQ(gSystemState.panoramaScrollX, c.sx) << c.text;
    EXPECT_EQ(gSystemState.panoramaScrollY, c.sy) << c.text;
    EXPECT_EQ(gSystemState.panoramaParallax, c.divisor) << c.text;
    EXPECT_EQ(gScreen.panoramaChanged, c.changed) << c.text;
  }
  // Field -2 and others leave the panorama alone.
  gSystemState.panoramaImage = 9;
  // The image is set to 9 first, so if it still reads 9 after Setup, -2 left the panorama
  // untouched.
  gSystemDatabase.SetInt(0, 2, 4, -2);
  gGameMap.Setup(2);
  EXPECT_EQ(gSystemState.panoramaImage, 9);
}

TEST_F(GameMapTest, MapMusicLevelIsRestartedFromTheRecordedVolume) {
  // -2 keeps the music that plays; the level is still restarted from the recorded volume,
  // corrected by system variables 100 and 101, complete at the next fade update.
  SoundManager& sm = gSoundManager;
  const MusicChannel& bgm = sm.Music(SoundKind::kBgm);
  const MusicChannel& bgs = sm.Music(SoundKind::kBgs);
  // Fields 1 and 2 of map 3 are BGM and BGS. mapId is set directly, without Setup, so that
  // PlayMapSound reads map 3's record.
  gSystemDatabase.SetInt(0, 3, 1, -2);
  gSystemDatabase.SetInt(0, 3, 2, -2);
  gGameMap.mapId = 3;
  gMusicSettings.bgmSetting = 80;
  gMusicSettings.bgsSetting = 60;
  gSystemState.bgmVolume = 50;
  gSystemState.bgsVolume = 25;
  // The current levels are set to 30 and 70, so the expected fadeInFrom values show that the
  // restart begins from the level playing now.
  sm.ChangeMusicLevel(SoundKind::kBgm, 30, SoundManager::LevelChange::kNextUpdate);
  sm.ChangeMusicLevel(SoundKind::kBgs, 70, SoundManager::LevelChange::kNextUpdate);
  gGameMap.PlayMapSound();
  EXPECT_EQ(bgm.fadeInFrom, 30);
  // 80 recorded × 50 / 100 = 40.
  EXPECT_EQ(bgm.level, 40);
  EXPECT_EQ(bgm.fadeLength, 1);
  EXPECT_EQ(bgm.fadeLeft, 0);
  EXPECT_EQ(gSystemState.bgmFileValues[0], 80);
  EXPECT_EQ(gMusicSettings.bgmSetting, 80);
  EXPECT_EQ(bgs.fadeInFrom, 70);
  // 60 recorded × 25 / 100 = 15.
  EXPECT_EQ(bgs.level, 15);
  EXPECT_EQ(bgs.fadeLength, 1);
  EXPECT_EQ(bgs.fadeLeft, 0);
  EXPECT_EQ(gSystemState.bgsFileValues[0], 60);
  // A huge recorded volume saturates instead of overflowing.
  gMusicSettings.bgmSetting = 2000000000;
  gSystemState.bgmVolume = 100000;
  gGameMap.PlayMapSound();
  EXPECT_EQ(bgm.level, INT32_MAX);
  // Puts the sound manager back in its initial state so later tests see no leftover levels.
  sm.Reinitialize();
}

// Event a at tile (3, 4) becomes precise (6, 7): 3 × 2 = 6 and 4 × 2 = 8, less one for the
// half-tile-up bit. Event b copies a but gets three pages, with page 2 parallel. Both events are
// named "A", and the name maps to the later id, 1.
TEST_F(GameMapTest, SetupTakesTheTileSetAndBuildsEventsAndSlots) {
  MapData map = PlainMap(20, 15);
  map.header.tileSetNumber = 2;
  MapEventRecord a;
  a.id = 0;
  a.name = "A";
  a.x = 3;
  a.y = 4;
  a.pages[0].graphicFile = "CharaChip/a.png";
  a.pages[0].moveRoute.bytes[4] = 0x40 | 0x08;  // half a tile up, pass-through
  MapEventRecord b = a;
  b.id = 1;
  b.name = "A";
  b.pages.resize(3);
  b.pages[2].tileGraphicId = 5;
  b.pages[2].conditions.triggerType = 2;
  map.events = {a, b};
  WriteMap(3, map);
  gCommonEvents.Resize(4);
  // Only ids 1 and 3 get a nonzero trigger, and the expected slots are exactly those two, in id
  // order.
  gCommonEvents[1].trigger = 0x22;
  gCommonEvents[3].trigger = 0x13;
  // Set to 99 beforehand so the check below shows that Setup resets the view origin to 0.
  gGameMap.displayX = 99;
  gGameMap.Setup(3);
  EXPECT_EQ(gGameMap.tileFlags, std::vector<int32_t>(40, 2));
  EXPECT_EQ(gGameMap.baseTileFlags, gGameMap.tileFlags);
  EXPECT_EQ(gGameMap.displayX, 0);
  ASSERT_EQ(gGameMap.events.size(), 2u);
  const Game_Event& first = gGameMap.events[0];
  EXPECT_EQ(first.x, 6);
  EXPECT_EQ(first.y, 7);
  EXPECT_EQ(first.realY, 7 * 2 * gScreenFacts.tileSize);
  EXPECT_EQ(first.graphicName, "CharaChip/a.png");
  EXPECT_EQ(first.passThrough, 1);
  const Game_Event& second = gGameMap.events[1];
  EXPECT_EQ(second.pageIndex, 2);  // the highest page whose conditions hold
  EXPECT_EQ(second.tileGraphic, 5);
  EXPECT_EQ(second.triggerType, 2);
  // Page 2 has trigger 2, and it is the page shown, so the event holds one interpreter.
  EXPECT_EQ(second.interpreters.size(), 1u);
  EXPECT_EQ(gGameMap.eventIdByName.at("A"), 1);
  ASSERT_EQ(gCommonEventSlots.size(), 2u);
  EXPECT_EQ(gCommonEventSlots[0].id, 1);
  EXPECT_EQ(gCommonEventSlots[1].id, 3);
  // The slots survive a map change.
  gCommonEvents.Resize(1);
  gGameMap.Setup(3);
  EXPECT_EQ(gCommonEventSlots.size(), 2u);
}

// A missing file sets the scene state to -1, and displayX keeps its 55, so Setup returns before
// touching the view.
TEST_F(GameMapTest, MissingMapFileEndsPlayAndChangesNothingElse) {
  gSystemDatabase.SetString(0, 1, 0, "MapData/none.mps");
  gGameMap.displayX = 55;
  gScene.state = 1;
  gGameMap.Setup(1);
  EXPECT_EQ(gScene.state, -1);
  EXPECT_EQ(gGameMap.displayX, 55);
}

TEST_F(GameMapTest, TileSetNumberOutsideTheListIsReportedAndEmpty) {
  MapData map = PlainMap(20, 15);
  map.header.tileSetNumber = 99;
  WriteMap(1, map);
  // A headless window with a quit message already pumped is in place before Setup reports the
  // error, and the library is shut down before the log is read.
  StartHeadlessWindow();
  PushQuit();
  DxPumpMessages();
  gScene.state = 1;
  gGameMap.Setup(1);
  DxShutdownLibrary();
  // The log names both the requested set, 99, and the number of sets there are, 3.
  EXPECT_NE(ErrorLog().find("TileSet 99 / 3"), std::string::npos) << ErrorLog();
  // With no flags at all, passability is false and the terrain tag is 0.
  EXPECT_TRUE(gGameMap.tileFlags.empty());
  EXPECT_FALSE(gGameMap.IsPassable(2, 2, 2, 1));
  EXPECT_EQ(gGameMap.GetTerrainTag(2, 2), 0);
}

TEST_F(GameMapTest, PlaceAtOutsideTheMapShowsBothTexts) {
  MakeMap(20, 15);
  gGameMap.mapId = 7;
  StartHeadlessWindow();
  PushQuit();
  DxPumpMessages();
  gScene.state = 1;
  // Tile x 20 is one past the last column of a 20-wide map. The log must hold the requested
  // position, the map id and the last valid tile [19,14], and the player ends at precise x 38,
  // which is 19 × 2.
  gPlayer.PlaceAt(20, 0, false);
  DxShutdownLibrary();
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("-2"), std::string::npos) << log;
  EXPECT_NE(log.find("X20 Y0"), std::string::npos) << log;
  EXPECT_NE(log.find("Map7"), std::string::npos) << log;
  EXPECT_NE(log.find("[19,14]"), std::string::npos) << log;
  EXPECT_EQ(gPlayer.x, 38);
}

TEST_F(GameMapTest, ShakeWaveByLevelAndSpeed) {
  MakeMap(20, 15);
  StartMapShake(2, 3, 1, 100);
  std::vector<int> offsets;
  for (int i = 0; i < 10; ++i) {
    gGameMap.UpdateShake();
    offsets.push_back(gGameMap.mapShakeX);
  }
  // The X offset moves 3 a frame, turns at ±9 and passes through 0, giving a triangle wave; with
  // these arguments Y stays at 0.
  EXPECT_EQ(offsets, (std::vector<int>{3, 6, 9, 6, 3, 0, -3, -6, -9, -6}));
  EXPECT_EQ(gGameMap.mapShakeY, 0);
  // Strong and fast: no overflow, and a stop still ends it at a zero crossing.
  StartMapShake(15, 15, 0, 100);
  for (int i = 0; i < 50; ++i) gGameMap.UpdateShake();
  StartMapShake(31, 31, 0, INT_MAX);
  StartMapShake(-5, INT_MIN, 1, INT_MIN);
  for (int i = 0; i < 50; ++i) gGameMap.UpdateShake();
  StopMapShake();
  for (int i = 0; i < 50; ++i) gGameMap.UpdateShake();
  EXPECT_EQ(gGameMap.shakeWaveY.wave, 0);
  EXPECT_EQ(gGameMap.shakeWaveX.wave, 0);
}

TEST_F(GameMapTest, EndlessShakeStopsAtTheNextZero) {
  MakeMap(20, 15);
  StartMapShake(2, 3, 0, 100000);
  for (int i = 0; i < 3000; ++i) gGameMap.UpdateShake();
  // After 3000 updates framesLeft still reads 100001, so a shake this long does not count down.
  EXPECT_EQ(gGameMap.shakeWaveY.framesLeft, 100001);
  StopMapShake();
  int frames = 0;
  // Capped at 100 frames so that a wave which never reaches zero still ends the loop and fails the
  // check below.
  while (gGameMap.shakeWaveY.wave != 0 && frames < 100) {
    gGameMap.UpdateShake();
    ++frames;
  }
  EXPECT_LT(frames, 10);
  gGameMap.UpdateShake();
  EXPECT_EQ(gGameMap.mapShakeY, 0);
}

TEST_F(GameMapTest, ScrollRequestsAndTheDisplayOrigin) {
  MakeMap(100, 100);
  // Speed 8 finishes in one Update, and the Y amount applies to the origin at update time:
  // displayY is set to 5000 after the start, and 5000 - 3000 = 2000.
  gGameMap.StartScroll(1000, -3000, 8);
  gGameMap.displayY = 5000;
  gGameMap.Update();
  EXPECT_FALSE(gGameMap.IsScrolling());
  EXPECT_EQ(gGameMap.displayX, 1000);
  EXPECT_EQ(gGameMap.displayY, 2000);
  // Slower speeds take several frames, every step at least one quarter pixel.
  gGameMap.StartScroll(64, 0, 2);
  // At speed 2 a 64 move goes 8 a frame, taking 8 frames.
  EXPECT_EQ(gGameMap.scrollStepX, 8);
  gGameMap.StartScroll(0, 0, 4);
  // A zero distance starts no scroll.
  EXPECT_FALSE(gGameMap.IsScrolling());
  for (int speed : {INT_MIN, -40, 0, 9, 40, INT_MAX}) {
    // A distance of INT_MIN has to be held as INT_MAX, not negated into overflow, and every speed
    // has to give steps of at least 1.
    gGameMap.StartScroll(INT_MIN, INT_MAX, speed);
    EXPECT_GE(gGameMap.scrollStepX, 1) << speed;
    EXPECT_GE(gGameMap.scrollStepY, 1) << speed;
    EXPECT_EQ(gGameMap.scrollRemainX, INT_MAX);
    gGameMap.Update();
  }
}

TEST_F(GameMapTest, LoopingOriginWrapsLeftAndGrowsRight) {
  MakeMap(20, 15, true, true);
  // 20 tiles × 32 pixels × 4 quarter pixels = 2560.
  const int span = 20 * 32 * 4;
  gGameMap.ScrollLeft(4);
  // Scrolling 4 left from 0 wraps to 2556, but scrolling right is not reduced, so the origin can
  // grow to 3 × span - 4 and saturates at INT_MAX.
  EXPECT_EQ(gGameMap.displayX, span - 4);
  gGameMap.ScrollRight(2 * span);
  EXPECT_EQ(gGameMap.displayX, 3 * span - 4);
  gGameMap.ScrollRight(INT_MAX);
  EXPECT_EQ(gGameMap.displayX, INT_MAX);
  gGameMap.ScrollLeft(INT_MIN);
  EXPECT_GE(gGameMap.displayX, 0);
  EXPECT_LT(gGameMap.displayX, span);
  // Not looping: clamped, and a map smaller than the screen stays at 0.
  MakeMap(30, 20);
  gGameMap.ScrollRight(100000);
  // (30 × 32 - 640) × 4 = 1280 is the furthest origin that still keeps the screen on the map.
  EXPECT_EQ(gGameMap.displayX, (30 * 32 - 640) * 4);
  gGameMap.ScrollLeft(INT_MAX);
  EXPECT_EQ(gGameMap.displayX, 0);
  // A 10 × 10 map is smaller than the screen, so both origins stay at 0.
  MakeMap(10, 10);
  gGameMap.ScrollRight(400);
  gGameMap.ScrollDown(400);
  EXPECT_EQ(gGameMap.displayX, 0);
  EXPECT_EQ(gGameMap.displayY, 0);
}

TEST_F(GameMapTest, CenterCameraOnThePlayersBox) {
  struct Case { int width; bool loops; int x; int displayX; };
  // Off a clamp, each precise step moves the origin 64 quarter pixels: x 20 gives 64, and on a
  // looping map x 0 gives 64 - 1280 unclamped. Without a loop, x 0 clamps to 0, x 78 clamps to (40
  // × 32 - 640) × 4 = 2560, and a 10-wide map stays at 0.
  const Case cases[] = {{40, false, 20, 64}, {40, false, 0, 0}, {40, false, 78, (40 * 32 - 640) * 4},
                        {10, false, 10, 0}, {40, true, 0, 64 - 1280}};
  for (const Case& c : cases) {
    MakeMap(c.width, 30, c.loops, false);
    CenterCameraOn(c.x, 0);
    EXPECT_EQ(gGameMap.displayX, c.displayX) << c.width << " " << c.x;
  }
  MakeMap(40, 30);
  // A camera offset of 10 pixels is 40 quarter pixels, so the origin moves from 64 to 24.
  gSystemState.cameraOffsetX = 10;
  CenterCameraOn(20, 0);
  EXPECT_EQ(gGameMap.displayX, 24);
}

TEST_F(GameMapTest, ViewTweenSurvivesARestoredZeroDuration) {
  MakeMap(20, 15);
  // The arguments are x, y, zoom and duration. The zoom starts from 100, so 5 of 10 frames toward
  // 200 gives 150.
  gGameMap.StartViewTween(100, 50, 200, 10);
  for (int i = 0; i < 5; ++i) gGameMap.Update();
  EXPECT_EQ(gGameMap.viewZoom, 150);
  // A zero duration partway through a tween must not break Update, and a later tween must still
  // finish at its own target.
  gGameMap.viewDuration = 0;
  gGameMap.Update();
  gGameMap.StartViewTween(0, 0, 100, 4);
  for (int i = 0; i < 10; ++i) gGameMap.Update();
  EXPECT_EQ(gGameMap.viewZoom, 100);
  EXPECT_EQ(gGameMap.viewX, 0);
  // Extreme values only have to run through Update without overflow.
  gGameMap.StartViewTween(INT_MAX, INT_MIN, INT_MAX, INT_MAX);
  gGameMap.Update();
}

}  // namespace
}  // namespace maptest
