// Save files: the bytes a save is written as, the names a save may have, writes that fail at any
// step keep the old file, damaged or foreign saves are refused and set aside without touching
// anything, and single values read from and written into saves through the cache.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/error_overlay.h"
#include "app/save_game.h"
#include "app/settings_file.h"
#include "app/input_replay.h"
#include "app/save_image.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "data/save_files.h"
#include "data/save_stream.h"
#include "platform/dx_file.h"
#include "platform/dx_system.h"
#include "platform/system_services.h"
#include "services/error_report.h"
#include "services/random.h"
#include "services/startup_facts.h"
#include "tests/app/save_test_databases.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/save_writer.h"
#include "tests/support/scene_records.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

int64_t ClockAtOne() { return 1; }

int gWarnings = 0;
void CountWarning(const std::string&, const std::string&, const std::string&) { ++gWarnings; }
bool AlwaysShown() { return true; }

class SaveFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedExe_ = gStartup.exeFolder;
    savedRoot_ = gStartup.dataRoot;
    gStartup.exeFolder = folder_.path() + "/";
    gStartup.dataRoot = gStartup.exeFolder + "Data/";
    gBasicData.SetDefaults();
    gBasicData.texts.resize(1);
    gBasicData.texts[0] = "Stone Game";
    ASSERT_TRUE(InstallSaveTestDatabases(gStartup.dataRoot));
    gSystemState = SystemState();
    gVariables = VariableStore();
    gVariables.LinkSystemState(&gSystemState);
    gGameMap = GameMap();
    gPlayer = Game_Player();
    gPictureList = PictureList();
    gSaveManager = SaveManager();
    gPendingSaves.clear();
    InstallSaveHooks();
    platform::SetWallClockForTests(ClockAtOne);
  }
  void TearDown() override {
    platform::SetWallClockForTests(nullptr);
    platform::SetAtomicWriteFaultForTests(platform::AtomicWriteFault::kNone);
    platform::SetFreeDiskBytesForTests(-1);
    InstallErrorOverlay();  // the shell's error hooks, as the test main left them
    InstallSaveHooks();
    gSaveManager = SaveManager();
    gPendingSaves.clear();
    gChangeableDatabase = Database();
    gSystemDatabase = Database();
    gChangeableFieldClasses.clear();
    gChangeableFieldDefaults.clear();
    gVariables = VariableStore();
    gSystemState = SystemState();
    gBasicData.SetDefaults();
    gStartup.exeFolder = savedExe_;
    gStartup.dataRoot = savedRoot_;
  }
  std::string Exe(const std::string& relative) const { return gStartup.exeFolder + relative; }
  // A save of the current state in slot 3, its bytes.
  std::vector<uint8_t> SaveSlot3() {
    EXPECT_TRUE(SaveGame(3, kSlotPrefix));
    return ReadBytes(Exe("Save/SaveData03.sav"));
  }

  testsupport::TempFolder folder_;
  std::string savedExe_, savedRoot_;
};

TEST_F(SaveFilesTest, WrittenSaveDecodesAndRewritesToTheSameBytes) {
  GenerateRandom(2, 12345);  // the variable block carries the generator's state
  gVariables.SetNumber(2000005, 77);
  gVariables.SetString(3000002, "note");
  const std::vector<uint8_t> file = SaveSlot3();
  ASSERT_GE(file.size(), 40u);
  EXPECT_EQ(file[0], 2);  // the seeds drawn after seeding with the time 1
  EXPECT_EQ(file[3], 130);
  EXPECT_EQ(file[9], 139);
  EXPECT_EQ(file[6], 'U');
  EXPECT_EQ(file[8], 0);
  std::vector<uint8_t> plain = file;
  UnsealSaveFile(plain);
  EXPECT_EQ(plain[20], 0x19);
  const std::string title = "Stone Game";
  EXPECT_EQ(plain[21] | plain[22] << 8, static_cast<int>(title.size() + 1));
  EXPECT_EQ(std::string(plain.begin() + 23, plain.begin() + 23 + static_cast<long>(title.size())), title);
  EXPECT_EQ(plain[23 + title.size()], 0);
  EXPECT_EQ(plain[24 + title.size()] | plain[25 + title.size()] << 8, 139);
  EXPECT_EQ(plain.back(), 0x19);
  uint8_t sum = 0;
  for (size_t i = 20; i < plain.size(); ++i) sum = static_cast<uint8_t>(sum + plain[i]);
  EXPECT_EQ(file[2], sum);

  // Read into a fresh cache and written again, while the running game has drawn random numbers
  // since: the same bytes, the generator's state the save was made with included.
  gSaveManager = SaveManager();
  EXPECT_EQ(PeekSaveVariable(3, 2000005, kSlotPrefix), 77);
  EXPECT_EQ(PeekSaveString(3, 3000002, kSlotPrefix), "note");
  GenerateRandom(0);
  ASSERT_TRUE(WriteSaveFile(false, Exe("Save/SaveData03.sav")));
  std::vector<uint8_t> again = ReadBytes(Exe("Save/SaveData03.sav"));
  UnsealSaveFile(again);
  EXPECT_EQ(again, plain);

  // A value poked into the save keeps its generator's state for the game that loads it.
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/SysDataBase", gSystemDatabase));
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/DataBase", gSystemDatabase));
  PokeSaveVariable(3, 2000005, 78, kSlotPrefix);
  FlushPendingSaves();
  GenerateRandom(0);
  ASSERT_TRUE(LoadGame(3, LoadMode::kApply, kSlotPrefix));
  ApplyPendingLoad();
  EXPECT_EQ(gVariables.GetNumber(2000005), 78);
  EXPECT_EQ(GenerateRandom(1), 12345u);
  gScreen = ScreenObject();
}

TEST_F(SaveFilesTest, SaveNamesStayInsideTheGameFolder) {
  struct Case {
    int slot;
    const char* name;
    const char* file;  // nullptr: refused
  } cases[] = {
      {3, "Save/SaveData", "Save/SaveData03.sav"},
      {100, "Save/SaveData", "Save/SaveData100.sav"},
      {0, "Save/Game1.sav", "Save/Game1.sav"},
      {0, "..", nullptr},
      {0, "../x.sav", nullptr},
      {0, "Save/../../x.sav", nullptr},
      {0, "C:x.sav", nullptr},
      {0, "/x", nullptr},
      {0, "", nullptr},
      {0, "Save/", nullptr},
      {-1, "Save/SaveData", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.slot));
    std::string relative = "unchanged";
    EXPECT_EQ(BuildSavePath(c.slot, c.name, &relative), c.file != nullptr);
    EXPECT_EQ(SaveGame(c.slot, c.name), c.file != nullptr);
    if (c.file) {
      EXPECT_EQ(relative, c.file);
      EXPECT_TRUE(fs::is_regular_file(Exe(c.file)));
    }
    // Loads, peeks and pokes refuse the same names and create nothing.
    if (!c.file) {
      EXPECT_FALSE(LoadGame(c.slot, LoadMode::kCacheOnly, c.name));
      PokeSaveVariable(c.slot, 2000000, 1, c.name);
      EXPECT_TRUE(gPendingSaves.empty());
    }
  }
  EXPECT_FALSE(fs::exists(folder_.path() + "/../x.sav"));
}

TEST_F(SaveFilesTest, FailedWritesKeepTheOldFileByteForByte) {
  const std::vector<uint8_t> old = SaveSlot3();
  gVariables.SetNumber(2000001, 5);
  for (auto fault : {platform::AtomicWriteFault::kOpen, platform::AtomicWriteFault::kShortWrite,
                     platform::AtomicWriteFault::kSync, platform::AtomicWriteFault::kRename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    platform::SetAtomicWriteFaultForTests(fault);
    EXPECT_FALSE(SaveGame(3, kSlotPrefix));
    EXPECT_EQ(ReadBytes(Exe("Save/SaveData03.sav")), old);
    // Nothing else is left in the folder (no temporary file).
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Exe("Save"))) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  platform::SetAtomicWriteFaultForTests(platform::AtomicWriteFault::kNone);
  EXPECT_TRUE(SaveGame(3, kSlotPrefix));
  EXPECT_NE(ReadBytes(Exe("Save/SaveData03.sav")), old);
}

TEST_F(SaveFilesTest, ASaveNeedsItsSizeLessTwoHundredBytesFree) {
  const std::vector<uint8_t> old = SaveSlot3();
  const int64_t size = static_cast<int64_t>(old.size());
  gVariables.SetNumber(2000001, 5);
  // The new save has the old one's size: one byte short of size - 200 refuses it untouched.
  platform::SetFreeDiskBytesForTests(size - 201);
  EXPECT_FALSE(SaveGame(3, kSlotPrefix));
  EXPECT_EQ(ReadBytes(Exe("Save/SaveData03.sav")), old);
  platform::SetFreeDiskBytesForTests(size - 200);
  EXPECT_TRUE(SaveGame(3, kSlotPrefix));
  const std::vector<uint8_t> now = ReadBytes(Exe("Save/SaveData03.sav"));
  ASSERT_EQ(now.size(), old.size());
  EXPECT_NE(now, old);
  // A file system that reports no free space at all refuses a fresh slot and creates nothing.
  platform::SetFreeDiskBytesForTests(0);
  EXPECT_FALSE(SaveGame(5, kSlotPrefix));
  EXPECT_FALSE(fs::exists(Exe("Save/SaveData05.sav")));
}

TEST_F(SaveFilesTest, DamagedSavesAreRefusedAndSetAside) {
  gVariables.SetNumber(2000001, 5);
  const std::vector<uint8_t> good = SaveSlot3();
  std::vector<uint8_t> plain = good;
  UnsealSaveFile(plain);
  auto seal = [](std::vector<uint8_t> bytes) {
    SealSaveFile(bytes, 7);
    return bytes;
  };
  auto withPlain = [&](auto change) {
    std::vector<uint8_t> p = plain;
    change(p);
    return seal(p);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    bool setAside;
  };
  std::vector<Case> cases = {
      {"good", good, true, false},
      {"flipped checksum", [&] { auto b = good; b[2] ^= 1; return b; }(), false, true},
      {"flipped body byte", [&] { auto b = good; b[40] ^= 0x80; return b; }(), false, true},
      {"first marker wrong", withPlain([](auto& p) { p[20] = 0x18; }), false, true},
      {"last marker wrong", withPlain([](auto& p) { p.back() = 0x18; }), false, true},
      {"199 bytes after the marker", withPlain([](auto& p) { p.resize(p.size() + 199, 0); }), true, false},
      {"200 bytes after the marker", withPlain([](auto& p) { p.resize(p.size() + 200, 0); }), false, true},
      {"version 140", withPlain([](auto& p) { p[24 + 10] = 140; }), false, false},
      {"empty", {}, false, false},
  };
  for (size_t cut = 0; cut + 1 < plain.size(); cut += 7)
    cases.push_back({"cut", seal(std::vector<uint8_t>(plain.begin(), plain.begin() + static_cast<long>(cut))),
                     false, cut >= 24});
  const std::string path = Exe("Save/SaveData04.sav");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.bytes.size()));
    fs::remove_all(Exe("Save"));
    WriteBytes(path, c.bytes);
    gSaveManager = SaveManager();
    EXPECT_EQ(LoadGame(4, LoadMode::kCacheOnly, kSlotPrefix), c.loads);
    EXPECT_EQ(fs::exists(path + ".broken"), c.setAside);
    EXPECT_EQ(fs::exists(path), !c.setAside && std::string(c.what) != "version 140");
    if (c.loads) { EXPECT_EQ(PeekSaveVariable(4, 2000001, kSlotPrefix), 5); }
  }
  // A folder where the save should be: refused, not taken for a missing file.
  fs::remove_all(Exe("Save"));
  fs::create_directories(path);
  gSaveManager = SaveManager();
  EXPECT_FALSE(LoadGame(4, LoadMode::kCacheOnly, kSlotPrefix));
  EXPECT_FALSE(gSaveManager.FileMissing(path));
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(SaveFilesTest, ForeignSavesAreRenamedWithoutOverwriting) {
  SaveSlot3();
  const std::string path = Exe("Save/SaveData03.sav");
  gBasicData.texts[0] = "Another Game";
  gSaveManager = SaveManager();
  EXPECT_FALSE(LoadGame(3, LoadMode::kCacheOnly, kSlotPrefix));
  EXPECT_TRUE(fs::exists(path + ".anotherGame"));
  EXPECT_FALSE(fs::exists(path));

  // With a hundred names taken the save stays where it is.
  gBasicData.texts[0] = "Stone Game";
  SaveSlot3();
  std::string taken = path + ".anotherGame";
  for (int i = 1; i < 100; ++i) {
    taken += "x";
    WriteBytes(taken, {1});
  }
  gBasicData.texts[0] = "Another Game";
  gSaveManager = SaveManager();
  EXPECT_FALSE(LoadGame(3, LoadMode::kCacheOnly, kSlotPrefix));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(ReadBytes(path + ".anotherGame").size() > 1, true);  // the first rename, untouched
}

TEST_F(SaveFilesTest, ARefusedLoadLeavesTheGameAsItWas) {
  // Another game's save, and a damaged one, asked to go into the running game: refused before
  // anything is touched, so a fresh save of the game gives the same bytes as before.
  GenerateRandom(2, 999);
  gVariables.SetNumber(2000004, 12);
  const std::vector<uint8_t> before = SaveSlot3();
  gBasicData.texts[0] = "Another Game";
  ASSERT_TRUE(SaveGame(6, kSlotPrefix));
  std::vector<uint8_t> damaged = before;
  damaged[30] ^= 0x40;
  WriteBytes(Exe("Save/SaveData07.sav"), damaged);
  gBasicData.texts[0] = "Stone Game";
  EXPECT_FALSE(LoadGame(6, LoadMode::kApply, kSlotPrefix));
  EXPECT_FALSE(LoadGame(7, LoadMode::kApply, kSlotPrefix));
  EXPECT_FALSE(LoadPending());
  EXPECT_EQ(SaveSlot3(), before);
}

TEST_F(SaveFilesTest, PeeksAndPokesGoThroughTheCache) {
  const std::string path = Exe("Save/SaveData05.sav");
  EXPECT_EQ(PeekSaveVariable(5, 2000003, kSlotPrefix), 0);
  EXPECT_TRUE(gSaveManager.FileMissing(path));
  EXPECT_EQ(PeekSaveVariable(1100000, 2000003, kSlotPrefix), 0);
  EXPECT_EQ(PeekSaveVariable(5, 1100000, kSlotPrefix), 0);

  PokeSaveVariable(5, 2000003, 41, kSlotPrefix);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);  // the empty file, made at once
  EXPECT_EQ(gPendingSaves[path], 1);
  FlushPendingSaves();
  EXPECT_TRUE(gPendingSaves.empty());
  EXPECT_GT(fs::file_size(path), 24u);
  gSaveManager = SaveManager();
  EXPECT_EQ(PeekSaveVariable(5, 2000003, kSlotPrefix), 41);

  // A save that exists but cannot be read is never replaced by a poke.
  SaveSlot3();
  const std::string slot3 = Exe("Save/SaveData03.sav");
  const std::vector<uint8_t> bytes = ReadBytes(slot3);
  gSaveManager = SaveManager();
  chmod(slot3.c_str(), 0);
  if (ReadBytes(slot3).empty()) {  // not when the tests run with the rights to read anything
    PokeSaveVariable(3, 2000003, 9, kSlotPrefix);
    FlushPendingSaves();
    chmod(slot3.c_str(), 0644);
    EXPECT_EQ(ReadBytes(slot3), bytes);
  }
  chmod(slot3.c_str(), 0644);
}

TEST_F(SaveFilesTest, APokeFlushedByAWarningInTheMiddleOfALoadLeavesBothWhole) {
  // The save holds three map events; the map read at the load has none, so the load warns
  // while it is reading the map block, and the warning writes the pending poke first.
  // The load reads the databases again, so all three are on disk.
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/SysDataBase", gSystemDatabase));
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/DataBase", gSystemDatabase));
  ErrorReportHooks hooks;
  hooks.mayShow = AlwaysShown;
  hooks.flushSaves = FlushPendingSaves;
  hooks.present = CountWarning;
  SetErrorReportHooks(hooks);
  gWarnings = 0;
  gGameMap.events.resize(3);
  gVariables.SetNumber(2000004, 12);
  gVariables.SetString(3000002, "kept");
  SaveSlot3();
  gGameMap.events.clear();
  gVariables.SetNumber(2000004, 13);
  const std::string poked = Exe("Save/SaveData05.sav");
  PokeSaveVariable(5, 2000003, 41, kSlotPrefix);
  ASSERT_EQ(gPendingSaves[poked], 1);
  ASSERT_TRUE(fs::exists(poked));
  ASSERT_EQ(fs::file_size(poked), 0u);

  ASSERT_TRUE(LoadGame(3, LoadMode::kApply, kSlotPrefix));
  ApplyPendingLoad();
  SetErrorReportHooks(ErrorReportHooks());
  EXPECT_GE(gWarnings, 1);
  EXPECT_GT(fs::file_size(poked), 0u);
  EXPECT_EQ(gPendingSaves[poked], 0);
  // The load read on past the flush as if nothing had happened.
  EXPECT_EQ(gVariables.GetNumber(2000004), 12);
  EXPECT_EQ(gVariables.GetString(3000002), "kept");
  EXPECT_EQ(gGameMap.events.size(), 3u);
  // And the poked save is a whole one.
  gSaveManager = SaveManager();
  EXPECT_TRUE(LoadGame(5, LoadMode::kCacheOnly, kSlotPrefix));
  EXPECT_EQ(PeekSaveVariable(5, 2000003, kSlotPrefix), 41);
  ResetSceneRecords();
}

TEST_F(SaveFilesTest, APokeAfterTheLoadWasAskedForIsWrittenBeforeTheLoadApplies) {
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/SysDataBase", gSystemDatabase));
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/DataBase", gSystemDatabase));
  gVariables.SetNumber(2000004, 12);
  SaveSlot3();
  ASSERT_TRUE(SaveGame(5, kSlotPrefix));
  ASSERT_TRUE(LoadGame(3, LoadMode::kApply, kSlotPrefix));
  PokeSaveVariable(5, 2000003, 41, kSlotPrefix);
  ApplyPendingLoad();
  FlushPendingSaves();
  gSaveManager = SaveManager();
  EXPECT_EQ(PeekSaveVariable(5, 2000003, kSlotPrefix), 41);
  EXPECT_EQ(PeekSaveVariable(5, 2000004, kSlotPrefix), 12);
  ResetSceneRecords();
}

TEST_F(SaveFilesTest, TheCacheKeepsAtMostSixtyFourCleanImages) {
  SaveSlot3();
  for (int i = 0; i < 100; ++i) fs::copy_file(Exe("Save/SaveData03.sav"), Exe("Save/Copy" + std::to_string(i) + ".sav"));
  PokeSaveVariable(0, 2000001, 1, "Save/Pending.sav");
  for (int i = 0; i < 100; ++i) EXPECT_EQ(PeekSaveVariable(0, 2000001, "Save/Copy" + std::to_string(i) + ".sav"), 0);
  EXPECT_EQ(gSaveManager.ImageCount(), 65u);  // 64 clean and the pending one
  FlushPendingSaves();
  EXPECT_EQ(PeekSaveVariable(0, 2000001, "Save/Pending.sav"), 1);
}

// The names of a folder's entries that look like a writer's temporary file.
std::vector<std::string> TemporaryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) names.push_back(entry.path().filename());
  return names;
}

// A process id that no process has any more.
pid_t DeadProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST_F(SaveFilesTest, AChildKilledWhileSavingLeavesASaveThatLoadsAndNoTemporaryFile) {
  gVariables.SetNumber(2000001, 1);
  SaveSlot3();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t n = 2;; ++n) {
        gVariables.SetNumber(2000001, n);
        SaveGame(3, kSlotPrefix);
        WriteGameIni(n, 0);
      }
    }
    usleep(static_cast<useconds_t>(20000 + 15000 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    gSaveManager = SaveManager();
    ASSERT_TRUE(LoadGame(3, LoadMode::kCacheOnly, kSlotPrefix));
    EXPECT_GE(PeekSaveVariable(3, 2000001, kSlotPrefix), 1);
  }
  // What a kill at the moment of the rename leaves (or a file system without unnamed files, on
  // which every kill during the write does), and a file of this running process, which stays.
  const std::string dead = std::to_string(DeadProcessId());
  WriteBytes(Exe("Save/.SaveData03.sav.tmp" + dead + "_7"), {1, 2, 3});
  WriteBytes(Exe(".Game.ini.tmp" + dead + "_8"), {1});
  const std::string own = ".Own.sav.tmp" + std::to_string(getpid()) + "_1";
  WriteBytes(Exe("Save/" + own), {1});
  RemoveStaleSaveTemporaries(gStartup.exeFolder);  // as at start-up
  EXPECT_EQ(TemporaryNames(Exe("Save")), std::vector<std::string>{own});
  EXPECT_TRUE(TemporaryNames(gStartup.exeFolder).empty());
  fs::remove(Exe("Save/" + own));
  // A save clears them too, before it writes.
  WriteBytes(Exe("Save/.SaveData05.sav.tmp" + dead + "_9"), {1});
  ASSERT_TRUE(SaveGame(3, kSlotPrefix));
  EXPECT_TRUE(TemporaryNames(Exe("Save")).empty());
  gSaveManager = SaveManager();
  EXPECT_TRUE(LoadGame(3, LoadMode::kCacheOnly, kSlotPrefix));
}

TEST_F(SaveFilesTest, ALoadForReplayLeavesTheGameAndReturnsToTheTitle) {
  gVariables.SetNumber(2000004, 12);
  SaveSlot3();
  gVariables.SetNumber(2000004, 13);
  gScene.state = 1;
  ASSERT_TRUE(LoadGame(3, LoadMode::kReplay, kSlotPrefix));
  EXPECT_EQ(gScene.state, 0);
  EXPECT_TRUE(gReplayPlaying);
  EXPECT_FALSE(LoadPending());
  EXPECT_EQ(gVariables.GetNumber(2000004), 13);  // the running game is not touched
  EXPECT_EQ(PeekSaveVariable(3, 2000004, kSlotPrefix), 12);
  gReplayPlaying = false;
  ResetSceneRecords();
}

TEST_F(SaveFilesTest, WholeSavesOfEveryOlderVersionLoad) {
  // One game written in the layout of each version the reader tells apart, loaded whole: what
  // the version held comes back, what it lacked keeps its fresh value.
  gVariables.SetNumber(2000004, 12);
  gVariables.SetString(3000002, "note");
  SaveSlot3();
  SaveImage game = gSaveManager.Image(Exe("Save/SaveData03.sav"));
  GameMap& map = game.map;
  map.mapId = 2;
  map.mapData.header.width = 2;
  map.mapData.header.height = 2;
  for (std::vector<int32_t>& layer : map.mapData.tiles) layer = {500, 501, 502, 503};
  map.tileImageNames.assign(32, "");
  map.tileImageNames[0] = "base.png";
  map.tileImageNames[15] = "a15.png";
  map.tileImageNames[20] = "a20.png";
  map.tileFlags.clear();
  for (int i = 0; i < 20; ++i) map.tileFlags.push_back(i + 1);
  map.viewX = 48;
  game.player.stepSize = 2;
  game.player.followerTrackX = {7};
  game.player.followerTrackY = {8};

  struct Case {
    int16_t version;
    size_t tiles, flags;
    bool name15, name20, view, stepSize, tracks;
  } cases[] = {
      {96, 0, 16, false, false, false, false, false},   {99, 0, 16, false, false, false, false, false},
      {104, 0, 16, false, false, false, false, false},  {105, 4, 16, false, false, false, false, false},
      {113, 4, 16, false, false, false, false, false},  {114, 4, 16, false, false, true, false, false},
      {115, 4, 16, true, false, true, false, false},    {120, 4, 16, true, false, true, true, false},
      {137, 4, 16, true, false, true, true, false},     {138, 4, 20, true, true, true, true, true},
      {139, 4, 20, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    WriteBytes(Exe("Save/SaveData04.sav"), WriteSaveFileBytes(game, "Stone Game", 1, c.version));
    gSaveManager = SaveManager();
    ASSERT_TRUE(LoadGame(4, LoadMode::kCacheOnly, kSlotPrefix));
    const SaveImage& back = gSaveManager.Image(Exe("Save/SaveData04.sav"));
    EXPECT_EQ(back.map.mapId, 2);
    EXPECT_EQ(back.map.mapData.tiles[2].size(), c.tiles);
    if (c.tiles) { EXPECT_EQ(back.map.mapData.tiles[2][3], 503); }
    if (c.version >= 115) {
      // Older saves take their flags from the tile set; newer ones keep 16 up to version 137.
      ASSERT_EQ(back.map.tileFlags.size(), c.flags);
      EXPECT_EQ(back.map.tileFlags.back(), static_cast<int32_t>(c.flags));
    }
    EXPECT_EQ(back.map.tileImageNames[0], "base.png");
    EXPECT_EQ(back.map.tileImageNames[15], c.name15 ? "a15.png" : "");
    EXPECT_EQ(back.map.tileImageNames[20], c.name20 ? "a20.png" : "");
    EXPECT_EQ(back.map.viewX, c.view ? 48 : 0);
    EXPECT_EQ(back.player.stepSize, c.stepSize ? 2 : 1);
    EXPECT_EQ(back.player.followerTrackX.size(), c.tracks ? 1u : 0u);
    EXPECT_EQ(PeekSaveVariable(4, 2000004, kSlotPrefix), 12);
    EXPECT_EQ(PeekSaveString(4, 3000002, kSlotPrefix), "note");
  }
}

TEST_F(SaveFilesTest, TilesLeftToTheMapFileAreASingleMinusOne) {
  SaveSlot3();
  SaveImage game = gSaveManager.Image(Exe("Save/SaveData03.sav"));
  game.map.mapData.header.width = 3;
  game.map.mapData.header.height = 2;
  for (std::vector<int32_t>& layer : game.map.mapData.tiles) layer.assign(6, 700);
  // With the map kept in its file, the tiles are one -1 in place of 3 x w x h cells.
  const size_t withTiles = WriteSaveFileBytes(game, "Stone Game", 1).size();
  gSystemState.mapStateOption = 1;
  const std::vector<uint8_t> lean = WriteSaveFileBytes(game, "Stone Game", 1);
  gSystemState.mapStateOption = 0;
  EXPECT_EQ(withTiles - lean.size(), 3u * 6u * 4u - 4u);
  WriteBytes(Exe("Save/SaveData04.sav"), lean);
  ASSERT_TRUE(LoadGame(4, LoadMode::kCacheOnly, kSlotPrefix));
  const SaveImage& back = gSaveManager.Image(Exe("Save/SaveData04.sav"));
  EXPECT_EQ(back.map.mapData.header.width, 3);
  EXPECT_EQ(back.map.mapData.tiles[0], std::vector<int32_t>(6, 100000));
}

TEST_F(SaveFilesTest, SavesAreReadAsPlainFilesOnly) {
  // An archive named like the save folder is never looked into.
  WriteBytes(Exe("Save.grux"), std::vector<uint8_t>(64, 0x19));
  EXPECT_FALSE(LoadGame(3, LoadMode::kCacheOnly, kSlotPrefix));
  EXPECT_TRUE(gSaveManager.FileMissing(Exe("Save/SaveData03.sav")));
}

}  // namespace
