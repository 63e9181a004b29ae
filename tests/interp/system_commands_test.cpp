// The file operation, the system operation, the abort of the main run and the two restarts: every
// path kept inside the game folder, copies that never destroy what they would replace, the owed
// wait held in range, the image list's entries, and restarts that write what they must first.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/save_game.h"
#include "app/save_image.h"
#include "data/basic_data.h"
#include "data/save_files.h"
#include "platform/dx_graphics.h"
#include "platform/system_services.h"
#include "present/picture/picture_image_cache.h"
#include "services/frame_state.h"
#include "tests/interp/interp_fixture.h"
#include "tests/support/game_files.h"
#include "tools/writers/database_writer.h"

namespace interptest {
namespace {

namespace fs = std::filesystem;

// The English refusal text for a path that leaves the game folder; SetUp sets gLanguage to 1 so
// the log carries this wording.
constexpr const char kOutside[] = "Error: No file output/reading outside the game folder";
// The report of a copy that failed; the failing copy's "source => destination" pair is checked
// alongside it.
constexpr const char kCopyFailed[] = "Failed to copy file.";

// Drives the file operation (command 1000) and the system operation (command 10001) against real
// files under the executable folder. SetUp points the game folder at "Data/" inside it, and
// TearDown restores the global startup state.
class SystemCommandsTest : public InterpTest {
 protected:
  // The game folder is narrowed to "Data/" while paths like "Save/a.txt" lie beside it in the
  // executable folder. This lets one test reach both the data folder and ordinary folders.
  void SetUp() override {
    InterpTest::SetUp();
    gLanguage = 1;  // English texts in the log
    savedGameFolder = gStartup.gameFolder;
    savedDataRoot = gStartup.dataRoot;
    savedTestPlay = gStartup.testPlay;
    gStartup.gameFolder = "Data/";
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    // Refusals are logged only in test play (see
    // SystemOperationPathsStayInsideAndRefusalsShowInTestPlayOnly), so tests that match log text
    // need it on.
    gStartup.testPlay = true;
    gFrameState.extraFrameWaitMs = 0;
    gSystemState.tileImageList = TileImageList();
    fs::create_directories(gStartup.dataRoot);
    // Drains whatever the base SetUp logged, so each test's first TakeLog holds only its own
    // commands.
    TakeLog();
  }
  void TearDown() override {
    gStartup.gameFolder = savedGameFolder;
    gStartup.dataRoot = savedDataRoot;
    gStartup.testPlay = savedTestPlay;
    gFrameState.extraFrameWaitMs = 0;
    gSystemState.tileImageList = TileImageList();
    // The screenshot test fills the picture image cache with fake entries; clearing it keeps them
    // from reaching later tests.
    gPictureImageCache.entries.clear();
    InterpTest::TearDown();
  }

  // The operation number picks the file action as these tests use it: 0 and 4 screenshots, 1
  // folder, 2 copy from name to second, 3 delete, 5 extra wait read from value. The handler must
  // report that the run may go on.
  void RunFile(int operation, const std::string& name, const std::string& second = "", int32_t value = 0) {
    command = Cmd({1000, operation, value});
    command.strings = {name, second};
    run.currentCommand = &command;
    EXPECT_TRUE(run.CmdFileOperation());
  }
  // Operations used below: 14 restart, 16 folder, 17 screenshot, 18 copy written as
  // "source>>destination", 20 image list entry.
  void RunSystem(int operation, const std::string& text) {
    command = Cmd({10001, operation});
    command.strings = {text};
    run.currentCommand = &command;
    EXPECT_TRUE(run.CmdSystemOperation());
  }

  // Relative to the executable folder, not the game folder, so "Data/x" here names a file inside
  // the game folder.
  std::string Path(const std::string& relative) const { return gStartup.exeFolder + relative; }
  bool Exists(const std::string& relative) const { return fs::exists(Path(relative)); }
  std::string Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }
  // Entries of the folder other than the error log: what a command left behind.
  std::vector<std::string> Entries(const std::string& relative = "") const {
    std::vector<std::string> names;
    // Recursive, so files nested under Save or Data count; the error log is skipped because
    // writing a refusal may create it and spoil before/after comparisons.
    for (const auto& entry : fs::recursive_directory_iterator(Path(relative))) {
      std::string name = fs::relative(entry.path(), Path(relative)).string();
      if (name != "Game_ErrorLog.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The size of the image in the file, (-1, -1) when it does not load.
  std::pair<int, int> ImageSize(const std::string& relative) const {
    // A handle above zero means the file loaded; it is deleted at once so repeated checks hold no
    // images.
    int image = DxLoadImage(Path(relative).c_str());
    int w = -1, h = -1;
    if (image > 0) DxGetImageSize(image, &w, &h);
    if (image > 0) DxDeleteImage(image);
    return {w, h};
  }

  // Kept as a member so the pointer in run.currentCommand stays valid after RunFile or RunSystem
  // returns.
  EventCommand command;
  EventInterpreter run;
  std::string savedGameFolder, savedDataRoot;
  bool savedTestPlay = false;
};

// Covers every spelling of an escape: parent steps, absolute paths, a drive prefix, a leading
// "./", an environment variable and backslashes. It also covers each side of a copy.
TEST_F(SystemCommandsTest, FileOperationsRefusePathsLeavingTheGameFolder) {
  // A file exists before the refusals, so an overwrite or deletion by any case would show in the
  // final checks.
  Write("Save/a.txt", "kept");
  const std::vector<std::string> before = Entries();
  struct Case {
    int operation;
    std::string name, second;
    // The report quotes the path as written, backslashes and all, not a normalised form.
    std::string shown;  // the path the report names
  } cases[] = {
      {0, "../shot.jpg", "", "../shot.jpg"},
      {1, "Save/../../x", "", "Save/../../x"},
      {1, "/tmp/x", "", "/tmp/x"},
      {2, "Save/a.txt", "..\\b.txt", "..\\b.txt"},
      {2, "C:a.txt", "Save/b.txt", "C:a.txt"},
      {3, "./Save/a.txt", "", "./Save/a.txt"},
      {3, "%TEMP%/a.txt", "", "%TEMP%/a.txt"},
      {4, "Save\\..\\..\\shot.png", "", "Save\\..\\..\\shot.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.second);
    RunFile(c.operation, c.name, c.second);
    std::string log = TakeLog();
    EXPECT_TRUE(Logged(log, kOutside)) << log;
    EXPECT_TRUE(Logged(log, c.shown)) << log;
  }
  // No refused command may create, change or remove anything in the whole executable folder.
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Read("Save/a.txt"), "kept");
  // The first case would write "shot.jpg" one level above the executable folder; this proves it
  // did not.
  EXPECT_FALSE(fs::exists(fs::path(gStartup.exeFolder).parent_path() / "shot.jpg"));
}

// The data folder is recognised whatever the case, separator or doubled slash. The file is
// rewritten each round so one deletion would show.
TEST_F(SystemCommandsTest, DeleteKeepsOutOfTheDataFolderInAnySpelling) {
  for (const char* name : {"Data/a.txt", "data/a.txt", "DATA\\a.txt", "Data//a.txt"}) {
    SCOPED_TRACE(name);
    Write("Data/a.txt", "data");
    RunFile(3, name);
    EXPECT_TRUE(Logged(TakeLog(), "It is not possible to operate within the Data folder"));
    EXPECT_EQ(Read("Data/a.txt"), "data");
  }
  Write("Save/a.txt", "x");
  Write("Save/keep.txt", "x");
  // Outside the data folder names match without regard to case or separator: "save\A.TXT" removes
  // Save/a.txt and leaves its neighbour.
  RunFile(3, "save\\A.TXT");
  EXPECT_FALSE(Exists("Save/a.txt"));
  EXPECT_TRUE(Exists("Save/keep.txt"));
  RunFile(3, "Save");  // a folder is not a file: nothing happens, silently
  EXPECT_TRUE(Exists("Save/keep.txt"));
  // A folder name and a missing file both do nothing; the empty log covers the three commands
  // since the last TakeLog.
  RunFile(3, "Save/missing.txt");
  EXPECT_EQ(TakeLog(), "");
}

// Each of the game's own files is placed for real, then attacked by JPEG and PNG screenshots, a
// copy onto it and a deletion, through both commands.
TEST_F(SystemCommandsTest, NoWriteCopyOrDeletionReachesTheGamesOwnFiles) {
  testsupport::GameFilesInFolder files(gStartup.exeFolder);
  Write("Save/a.txt", "a");
  // Each name gets its own snapshot, so a change is traced to the name that caused it.
  for (const char* name : testsupport::kGameFileNames) {
    SCOPED_TRACE(name);
    const auto before = files.Snapshot();
    // Screenshots (JPEG, PNG), a copy onto it, a deletion: each refused as the command refuses
    // any path it may not touch (a deletion inside the data folder has its own message).
    for (int operation : {0, 4, 2, 3}) {
      SCOPED_TRACE(operation);
      if (operation == 2) RunFile(2, "Save/a.txt", name);
      else RunFile(operation, name);
      std::string log = TakeLog();
      // A deletion may instead be refused with the data-folder message; both count as refusals.
      EXPECT_TRUE(Logged(log, kOutside) || (operation == 3 && Logged(log, "within the Data folder"))) << log;
    }
    for (const std::string& text : {std::string(name), "Save/a.txt>>" + std::string(name)}) {
      // A bare name is taken as a screenshot target (17), and the "a>>name" form as a copy onto
      // the file (18).
      RunSystem(text == name ? 17 : 18, text);  // screenshot, copy onto it
      EXPECT_TRUE(Logged(TakeLog(), kOutside)) << text;
    }
    EXPECT_EQ(files.Snapshot(), before);
  }
  // Copying one of them elsewhere only reads it.
  RunFile(2, "Game", "Save/copy");
  RunSystem(18, "Data/BasicData/Game.dat>>Save/copy.dat");
  EXPECT_EQ(Read("Save/copy"), testsupport::kExecutableBytes);
  EXPECT_EQ(Read("Save/copy.dat"), testsupport::kGameDatBytes);
  // Names that are not the game's own must still work for copy, delete and screenshot, so the
  // guard is not a blanket ban.
  for (const char* name : testsupport::kOrdinaryNames) {
    SCOPED_TRACE(name);
    RunFile(2, "Save/a.txt", name);
    EXPECT_EQ(Read(name), "a");
    RunFile(3, name);
    EXPECT_FALSE(Exists(name));
    RunSystem(17, name);
    EXPECT_TRUE(Exists(name));
  }
  EXPECT_EQ(TakeLog(), "");
}

// A copy over an existing file replaces it, but no failure may leave the destination half written
// or gone.
TEST_F(SystemCommandsTest, CopiesReplaceTheDestinationOnlyWithAWholeCopy) {
  Write("Save/a.txt", "new");
  Write("Save/b.txt", "old");
  // The plain case: the old content is replaced and nothing is logged.
  RunFile(2, "Save/a.txt", "Save/b.txt");
  EXPECT_EQ(Read("Save/b.txt"), "new");
  EXPECT_EQ(TakeLog(), "");

  // A missing source, a copy onto itself and a missing destination folder fail and say so.
  Write("Save/b.txt", "old");
  struct Case {
    std::string source, destination;
  } failures[] = {{"Save/missing.txt", "Save/b.txt"}, {"Save/b.txt", "Save/b.txt"}, {"Save/b.txt", "save\\B.txt"},
                  {"Save/a.txt", "Nowhere/b.txt"}};
  for (const Case& c : failures) {
    SCOPED_TRACE(c.source + " => " + c.destination);
    RunFile(2, c.source, c.destination);
    std::string log = TakeLog();
    EXPECT_TRUE(Logged(log, kCopyFailed)) << log;
    EXPECT_TRUE(Logged(log, c.source + " => " + c.destination)) << log;
    // The destination keeps "old" after each failure, not an empty or partial file.
    EXPECT_EQ(Read("Save/b.txt"), "old");
  }
  // Only the two real files remain, so any temporary file used for the copy is gone even after the
  // failures.
  EXPECT_EQ(Entries("Save"), (std::vector<std::string>{"a.txt", "b.txt"})) << "no temporary file is left";
}

// Only the last path part is made; a trailing separator is accepted; a missing parent fails
// without creating it and without a log line.
TEST_F(SystemCommandsTest, FolderCreationMakesOneLevel) {
  RunFile(1, "Save");
  EXPECT_TRUE(fs::is_directory(Path("Save")));
  RunFile(1, "Save\\Slots\\");
  EXPECT_TRUE(fs::is_directory(Path("Save/Slots")));
  RunFile(1, "Missing/Child");
  EXPECT_FALSE(Exists("Missing"));
  gVariables.SetNumber(2000005, 3);
  // Variable 2000005 holds 3 and the folder appears as "Slot3", so the expansion runs before the
  // path is checked and created.
  RunFile(1, "Save/Slot\\v[5]");  // value escapes in a name are expanded
  EXPECT_TRUE(fs::is_directory(Path("Save/Slot3")));
  EXPECT_EQ(TakeLog(), "");
}

// The owed wait is added with saturation. For example, 30 + (-100) stops at 0 and INT_MAX +
// INT_MAX stays at INT_MAX. INT_MAX - 1 + 1 lands on INT_MAX exactly, which shows the bound is
// inclusive.
TEST_F(SystemCommandsTest, ExtraWaitAddsUpWithinZeroToIntMax) {
  struct Case {
    int owed;
    int32_t added;
    int expected;
  } cases[] = {
      {30, -100, 0}, {30, 50, 80}, {INT_MAX, INT_MAX, INT_MAX}, {0, INT_MIN + 1, 0}, {INT_MAX - 1, 1, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.owed) + " + " + std::to_string(c.added));
    gFrameState.extraFrameWaitMs = c.owed;
    gVariables.SetNumber(2000000, c.added);
    // 2000000 is a variable number, so the added milliseconds are that variable's content, here
    // c.added.
    RunFile(5, "", "", 2000000);  // the milliseconds are read through the variable
    EXPECT_EQ(gFrameState.extraFrameWaitMs, c.expected);
  }
  gFrameState.extraFrameWaitMs = 30;
  // 50 is not read as a variable index; 30 + 50 gives 80.
  RunFile(5, "", "", 50);  // a small literal is the number itself
  EXPECT_EQ(gFrameState.extraFrameWaitMs, 80);
}

// A screenshot writes a 640 by 480 image and drops cached picture images named for the same file.
// Those names are relative to the data root.
TEST_F(SystemCommandsTest, ScreenshotsAreWrittenAndReleaseTheImagesOfTheirFile) {
  fs::create_directories(Path("Save"));
  fs::create_directories(Path("pics"));
  fs::create_directories(Path("Data/pics"));
  struct Case {
    int operation;
    std::string name;
    // The first two cases write outside "Data/" and are named with "../". A file inside the data
    // folder is dropped under both its "Data/pics" and its "pics" name.
    std::vector<std::string> released;  // picture image names given up
  } cases[] = {
      {4, "Save/shot.png", {"../Save/shot.png"}},
      {0, "pics\\shot.jpg", {"../pics/shot.jpg"}},
      {0, "Data\\pics\\shot.jpg", {"Data/pics/shot.jpg", "pics/shot.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gPictureImageCache.entries.clear();
    // Five keys are seeded each round; "../pics\shot.jpg" uses a backslash and is never dropped,
    // so matching uses forward slashes only.
    for (const std::string& key : {std::string("../Save/shot.png"), std::string("../pics/shot.jpg"),
                                   std::string("Data/pics/shot.jpg"), std::string("pics/shot.jpg"),
                                   std::string("../pics\\shot.jpg")}) {
      PictureImageEntry entry;
      entry.name = key;
      gPictureImageCache.entries.push_back(entry);
    }
    RunFile(c.operation, c.name);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(ImageSize(c.name), std::make_pair(640, 480));
    std::vector<std::string> left;
    for (const PictureImageEntry& entry : gPictureImageCache.entries) left.push_back(entry.name);
    for (const std::string& key : c.released)
      EXPECT_EQ(std::count(left.begin(), left.end(), key), 0) << key;
    // Everything not released must survive: five seeded minus those released.
    EXPECT_EQ(left.size(), 5 - c.released.size());
  }
  // A missing folder is a failure with the path named, and the folder is not made on the way.
  RunFile(4, "NoFolder/shot.png");
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "Failed to save screenshot.")) << log;
  EXPECT_TRUE(Logged(log, "NoFolder/shot.png")) << log;
  EXPECT_FALSE(Exists("NoFolder"));
}

// Runs once with test play and once without. Only the log differs; the refusals themselves hold in
// both.
TEST_F(SystemCommandsTest, SystemOperationPathsStayInsideAndRefusalsShowInTestPlayOnly) {
  Write("Save/a.txt", "a");
  Write("Save/b.txt", "b");
  for (bool testPlay : {true, false}) {
    SCOPED_TRACE(testPlay);
    gStartup.testPlay = testPlay;
    const std::vector<std::string> before = Entries();
    RunSystem(16, "../x");
    RunSystem(17, "../shot.jpg");
    RunSystem(18, "Save/a.txt>>../b.txt");
    // A source outside the folder is refused too, so b.txt keeps "b" rather than taking another
    // file's bytes.
    RunSystem(18, "../../etc/hostname>>Save/b.txt");
    std::string log = TakeLog();
    EXPECT_EQ(Logged(log, kOutside), testPlay) << log;
    EXPECT_EQ(Entries(), before);
    EXPECT_FALSE(fs::exists(fs::path(gStartup.exeFolder).parent_path() / "x"));
    EXPECT_EQ(Read("Save/b.txt"), "b");
  }
}

// The system operation's folder, screenshot and copy as they succeed and fail.
TEST_F(SystemCommandsTest, SystemOperationFolderScreenshotAndCopy) {
  RunSystem(16, "Made");
  EXPECT_TRUE(fs::is_directory(Path("Made")));
  RunSystem(17, "Made/shot.jpg");
  EXPECT_EQ(ImageSize("Made/shot.jpg"), std::make_pair(640, 480));

  Write("a.txt", "a");
  Write("b.txt", "b");
  // Without ">>" the copy has no destination and says so; b.txt is untouched.
  RunSystem(18, "a.txt");
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "[Copy Error] Not found \">>\"")) << log;
  EXPECT_EQ(Read("b.txt"), "b");
  RunSystem(18, "missing.txt>>b.txt");  // fails silently, destination untouched
  RunSystem(18, "b.txt>>b.txt");
  EXPECT_EQ(Read("b.txt"), "b");
  // The only copy here that succeeds overwrites b.txt; the empty log then shows the two failures
  // above were silent.
  RunSystem(18, "a.txt>>b.txt");
  EXPECT_EQ(Read("b.txt"), "a");
  EXPECT_EQ(TakeLog(), "");
  // Operation numbers this handler does not act on pass without a log line or a file change.
  for (int ignored : {15, 19, 13, 21, -1}) RunSystem(ignored, "x>>y");
  EXPECT_EQ(TakeLog(), "");
}

// Parses "name=>n,x,y/frames,duration" into the parallel arrays of the tile image list. Number n
// lands at index n + 1 and the list grows to n + 2; "=>5" gives size 7 with the entry at 6.
// Missing offsets are 0, and frames and durations default to 1. Leading signs are read, text after
// a number is dropped, and words that do not start with a number give 0, so "x5" is 0 and "12junk"
// is 12. Frames -3 and duration 0 both become 1. A number of 0 or less stores nothing silently,
// and one above 65535 is reported, even when it overflows.
TEST_F(SystemCommandsTest, ImageListEntriesFromTheMapSettingText) {
  struct Entry {
    size_t k;
    std::string name;
    int x, y, frames, duration;
  };
  struct Case {
    std::string text;
    // All five arrays are checked against this one size, so they grow together.
    size_t size;              // entries afterwards (0: nothing stored)
    std::vector<Entry> entries;
    const char* logged;       // nullptr: nothing reported
  } cases[] = {
      {"tiles/a.png=>5,1,2/0,0", 7, {{6, "tiles/a.png", 1, 2, 1, 1}}, nullptr},
      {"tiles/a.png=>5", 7, {{6, "tiles/a.png", 0, 0, 1, 1}}, nullptr},
      {"a.png=>2,-4,+7/3,9,ignored", 4, {{3, "a.png", -4, 7, 3, 9}}, nullptr},
      {"a.png=>1,x5,12junk/-3,0", 3, {{2, "a.png", 0, 12, 1, 1}}, nullptr},
      {"a=b.png=>3,1,1/1,1", 5, {{4, "a=b.png", 1, 1, 1, 1}}, nullptr},
      {"a.png=>65535", 65537, {{65536, "a.png", 0, 0, 1, 1}}, nullptr},
      {"tiles/a.png=>0,1,2/3,4", 0, {}, nullptr},
      {"tiles/a.png=>-7", 0, {}, nullptr},
      {"=>", 0, {}, nullptr},
      {"tiles/a.png", 0, {}, "[MapSetting Error] Not found \"=>\""},
      {"", 0, {}, "[MapSetting Error] Not found \"=>\""},
      {"a.png=>65536", 0, {}, "[MapSetting Error] Number above 65535"},
      {"a.png=>2147483647,1,1/1,1", 0, {}, "[MapSetting Error] Number above 65535"},
      {"a.png=>99999999999999999999", 0, {}, "[MapSetting Error] Number above 65535"},
      {"../a.png=>3", 0, {}, kOutside},
      {"/etc/a.png=>3", 0, {}, kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from an empty list and a cleared reload flag, so both reflect this text
    // alone.
    gSystemState.tileImageList = TileImageList();
    gScreen.tileSetReloadRequested = false;
    RunSystem(20, c.text);
    const TileImageList& list = gSystemState.tileImageList;
    EXPECT_EQ(list.names.size(), c.size);
    for (const std::vector<int>* v : {&list.offsetX, &list.offsetY, &list.frameCounts, &list.frameDurations})
      EXPECT_EQ(v->size(), c.size);
    for (const Entry& e : c.entries) {
      ASSERT_LT(e.k, list.names.size());
      EXPECT_EQ(list.names[e.k], e.name);
      EXPECT_EQ(list.offsetX[e.k], e.x);
      EXPECT_EQ(list.offsetY[e.k], e.y);
      EXPECT_EQ(list.frameCounts[e.k], e.frames);
      EXPECT_EQ(list.frameDurations[e.k], e.duration);
    }
    // The reload flag is set exactly when an entry was stored; refusals and errors leave it off.
    EXPECT_EQ(gScreen.tileSetReloadRequested, c.size > 0) << "a stored entry asks for the tile images anew";
    std::string log = TakeLog();
    if (c.logged) {
      EXPECT_TRUE(Logged(log, c.logged)) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }

  // Entries add up; "RESET" empties the list without a reload.
  gSystemState.tileImageList = TileImageList();
  RunSystem(20, "a.png=>2");
  RunSystem(20, "b.png=>1,3,4/2,5");
  // "a.png=>2" stores at 3 (size 4); "b.png=>1" then stores at 2 in the same list. Slots 0 and 1
  // stay empty names.
  EXPECT_EQ(gSystemState.tileImageList.names, (std::vector<std::string>{"", "", "b.png", "a.png"}));
  gScreen.tileSetReloadRequested = false;
  // Clears all five arrays; the reload flag stays off.
  RunSystem(20, "RESET");
  const TileImageList& list = gSystemState.tileImageList;
  EXPECT_TRUE(list.names.empty() && list.offsetX.empty() && list.offsetY.empty() && list.frameCounts.empty() &&
              list.frameDurations.empty());
  EXPECT_FALSE(gScreen.tileSetReloadRequested);
}

// The abort sets gMainEventAbortRequest only when the main interpreter has commands; an idle
// default one is left alone.
TEST_F(SystemCommandsTest, AbortAsksOnlyARunningMainInterpreter) {
  std::vector<EventCommand> list = List({});
  // Saved so the global is restored after being replaced with test states.
  EventInterpreter saved = gMainInterpreter;
  gMainInterpreter = EventInterpreter();
  command = Cmd({1002});
  run.currentCommand = &command;
  EXPECT_TRUE(run.CmdAbortMainEvent());
  EXPECT_EQ(gMainEventAbortRequest, 0);
  // Any command list pointer, even one from an empty list, counts as running here.
  gMainInterpreter.commands = &list;
  EXPECT_TRUE(run.CmdAbortMainEvent());
  EXPECT_EQ(gMainEventAbortRequest, 1);
  gMainInterpreter = EventInterpreter();
  // The request is cleared before the saved interpreter comes back, so no later test sees a
  // pending abort.
  gMainEventAbortRequest = 0;
  gMainInterpreter = saved;
}

// --- Restarts ------------------------------------------------------------------------------

std::string gExecRecord;

// Writes what the restart would execute, and whether "Game.ini" was there by then, and ends.
void RecordExec(const std::string& path, const std::vector<std::string>& argv) {
  // Runs in the restart's place inside the death-test child. It writes the exec path and every
  // argument joined by '|', then whether Game.ini and a full save exist at that moment.
  std::ofstream out(gExecRecord, std::ios::binary);
  out << path;
  for (const std::string& word : argv) out << '|' << word;
  out << (fs::exists(gStartup.exeFolder + "Game.ini") ? "|ini" : "|no ini");
  // The poked slot holds a whole save by now, not the empty file the poke creates at once.
  std::error_code error;
  // The error_code form does not throw on a missing file; its result is then the largest
  // uintmax_t, which would pass "> 24", so the error check must come too.
  out << (fs::file_size(gStartup.exeFolder + "Save/SaveData02.sav", error) > 24 && !error ? "|save" : "|no save");
  out.close();
  // _exit ends the child with code 0 at once, so EXPECT_EXIT can tell a recorded restart from any
  // other ending.
  _exit(0);
}

// Both restart paths must write Game.ini and the pending save before handing over to the new
// program, and pass the original arguments unchanged.
TEST_F(SystemCommandsTest, BothRestartsRunTheProgramAgainAfterWritingThePendingSavesAndGameIni) {
  gBasicData.SetDefaults();
  // A changeable database with one type is written under the data root, giving the save code the
  // definitions to write a slot.
  Database changeable;
  changeable.types.clear();
  changeable.definitions.clear();
  AddDatabaseType(changeable, "t0", {1}, 1);
  ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/CDataBase", changeable));
  gChangeableDatabase = changeable;
  InstallSaveHooks();
  // The poke copies variable kSource (55) into variable kTarget of save slot kSlot.
  constexpr int32_t kSource = 2000001;
  constexpr int32_t kSlot = 2;
  constexpr int32_t kTarget = 2000007;
  struct Case {
    const char* what;
    std::vector<int32_t> args;
  } cases[] = {{"restart command", {1001}}, {"system operation 14", {10001, 14}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // exec_1.txt for the restart command and exec_2.txt for operation 14, so neither case can read
    // the other's record.
    gExecRecord = Path(std::string("exec_") + std::to_string(c.args.size()) + ".txt");
    // Game.ini and the Save folder are removed, so "ini" and "save" in the record can only come
    // from the restart.
    fs::remove(Path("Game.ini"));
    fs::remove_all(Path("Save"));
    gSaveManager = SaveManager();
    gPendingSaves.clear();
    // Runs only in the death-test child; its changes to globals do not reach the parent.
    auto restart = [&] {
      // The poke only marks the slot pending; the restart must write it before it lets go.
      gVariables.SetNumber(kSource, 55);
      command = Cmd({222, kSource, kSlot, kTarget});
      run.currentCommand = &command;
      run.CmdWriteSaveData();
      // Exit code 3 marks a poke that left nothing pending, which would make the rest of the check
      // pointless.
      if (gPendingSaves.empty()) _exit(3);
      char program[] = "Game";
      char first[] = "Test_Of_Main";
      // An argument containing a space must reach the new program as one word.
      char second[] = "with space";
      char* argv[] = {program, first, second, nullptr};
      platform::SetCommandLine(3, argv);
      platform::SetExecHook(RecordExec);
      command = EventCommand();
      command.args = c.args;
      run.currentCommand = &command;
      if (c.args[0] == 1001) {
        run.CmdRestartGame();
      } else {
        run.CmdSystemOperation();
      }
    };
    EXPECT_EXIT(restart(), ::testing::ExitedWithCode(0), "");
    std::ifstream in(gExecRecord, std::ios::binary);
    std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The path is /proc/self/exe, and argv starts with the original program name followed by both
    // arguments.
    EXPECT_EQ(record, "/proc/self/exe|Game|Test_Of_Main|with space|ini|save");
    // What the restarted program would find: the poked value, read back from the file alone.
    gSaveManager = SaveManager();
    EXPECT_EQ(PeekSaveVariable(kSlot, kTarget, kSlotPrefix), 55);
  }
  gSaveManager = SaveManager();
  gPendingSaves.clear();
  gChangeableDatabase = Database();
}

}  // namespace
}  // namespace interptest
