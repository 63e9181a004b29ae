// Runs the built Game headless on generated game folders and checks what it leaves behind.
#include "tests/e2e/game_run_fixture.h"
#include "tests/support/demo_map_edit.h"
#include "tools/writers/common_event_game_writer.h"

namespace {

// A scrambled file whose structure reads but whose checksum fails: one letter of `marker` (a
// text the plain form holds at the same offset) is changed.
std::vector<uint8_t> CorruptScrambled(const std::vector<uint8_t>& plain, std::vector<uint8_t> scrambled,
                                      const std::string& marker) {
  auto at = std::search(plain.begin(), plain.end(), marker.begin(), marker.end());
  if (at == plain.end() || plain.size() != scrambled.size()) {
    ADD_FAILURE() << "marker not found";
    return scrambled;
  }
  scrambled[static_cast<size_t>(at - plain.begin())] ^= 0x40;
  return scrambled;
}

EnvelopeOptions ScrambledEnvelope(char kindLetter) {
  EnvelopeOptions options;
  options.kind = EnvelopeKind::Scrambled;
  options.seeds[0] = 11;
  options.seeds[1] = 22;
  options.seeds[2] = 33;
  options.kindLetter = kindLetter;
  return options;
}

TEST_F(GameRun, DataFolderRunsUntilTerminatedAndWritesSettings) {
  MakeDataFolder();
  Write("Game.ini", "SEandBGM=1\r\nFrameSkip=2\r\nProxy=host\nWindowModeFlag=zz\r\n");
  RunResult r = Run({}, 1500);
  EXPECT_FALSE(r.signalled) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::string ini = Read("Game.ini");
  EXPECT_EQ(ini.rfind("Start=0\r\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("SEandBGM=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FrameSkip=2\r\n"), std::string::npos) << ini;  // written back at shutdown
  EXPECT_NE(ini.find("WindowModeFlag=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Proxy=host\r\n"), std::string::npos) << ini;
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
}

// An auto-start common event that always holds and ends at once restarts until the command
// guard of the frame reports it; the overlay then waits, and SIGTERM still ends the game orderly.
TEST_F(GameRun, EndlessAutoStartReachesTheGuardAndEndsOnTerminate) {
  std::vector<ArchiveInputFile> files = BuildDemoGameFiles();
  CommonEvent endless;
  endless.trigger = 0x21;  // auto-start while 0 == 0
  endless.conditionVariable = 0;
  endless.commands = {MakeEndCommand()};
  for (ArchiveInputFile& f : files)
    if (f.path == "BasicData/CommonEvent.dat") f.bytes = WriteCommonEventFile({endless});
  WriteFiles("Data", files);
  auto guardReported = [&] {
    std::string log = Read("Game_ErrorLog.txt");
    return log.find("5 000 000") != std::string::npos || log.find("500万回") != std::string::npos;
  };
  // A slow (sanitized, loaded) machine takes longer to run the 5,000,000 commands: end once reported.
  RunResult r = Run({}, 1000, guardReported);
  EXPECT_FALSE(r.signalled) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(guardReported()) << Read("Game_ErrorLog.txt") << r.stderrText;
}

TEST_F(GameRun, ArchiveBesideTheExecutable) {
  MakeArchive("Data.grux", 300);
  RunResult r = Run({}, 1500);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(Read("Game.ini").rfind("Start=0\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(root / "Data.grux.broken"));
}

TEST_F(GameRun, ArchivesInTheDataFolderAtThirtyFramesPerSecond) {
  fs::create_directories(root / "Data");
  MakeArchive("Data/BasicData.grux", 314, 30, "BasicData/");
  RunResult r = Run({}, 1200);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(fs::exists(root / "Game.ini"));
}

TEST_F(GameRun, FastFrameRateIsClamped) {
  MakeDataFolder("Data", 120);
  RunResult r = Run({}, 1200);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
}

TEST_F(GameRun, DamagedDatabaseEndsWithExitCodeOne) {
  MakeDataFolder();
  std::string dat = Read("Data/BasicData/DataBase.dat");
  std::vector<uint8_t> bytes(dat.begin(), dat.end());
  // A scrambled database whose checksum fails.
  Database user;
  AddDatabaseType(user, "u", {1}, 1);
  DatabaseFileOptions options;
  options.envelope.kind = EnvelopeKind::Scrambled;
  options.envelope.seeds[0] = 11;
  options.envelope.seeds[1] = 22;
  options.envelope.seeds[2] = 33;
  bytes = WriteDatabaseDat(user, options);
  bytes[bytes.size() - 2] ^= 0x5A;
  WriteBytes("Data/BasicData/DataBase.dat", bytes);
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  EXPECT_FALSE(r.signalled);
  EXPECT_TRUE(fs::exists(root / "Data/BasicData/DataBase.dat.broken"));
}

TEST_F(GameRun, OtherDataFolderAndTestPlay) {
  MakeDataFolder("Game2");
  RunResult r = Run({"Test_Of_Main", "-f", "Game2", "Use_Debug_Window"}, 1200);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(fs::exists(root / "Game.ini"));
}

// A start that never got past the engine start leaves Start=1: the next one runs in a window,
// says what to try, and records a clean start again.
TEST_F(GameRun, FailedPreviousStartForcesWindowMode) {
  MakeDataFolder();
  Write("Game.ini", "Start=1\r\nWindowModeFlag=0\r\n");
  RunResult r = Run({}, 1200);
  ExpectOrderlyEnd(r);
  EXPECT_NE(r.stderrText.find("SoftModeFlag=1"), std::string::npos) << r.stderrText;
  EXPECT_NE(Read("Game.ini").find("WindowModeFlag=1\r\n"), std::string::npos) << Read("Game.ini");
}

// SIGINT and SIGTERM close the game in order at any moment of start-up, also while a message box
// is up and before the window exists: never killed, exit code 0, "Game.ini" written.
TEST_F(GameRun, SignalAtAnyMomentEndsInOrder) {
  struct Case {
    int signal;
    int afterMs;  // from the spawn; 1 is as soon as the program has its handler
    bool failedStartBox;  // "Start=1": a message box during start-up
  } cases[] = {{SIGTERM, 1, false}, {SIGINT, 1, true},    {SIGTERM, 20, true},  {SIGTERM, 60, false},
               {SIGINT, 150, false}, {SIGTERM, 300, true}, {SIGTERM, 700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") + " after " + std::to_string(c.afterMs) + " ms");
    fs::remove_all(root / "Data");
    fs::remove(root / "Game.ini");
    MakeDataFolder();
    if (c.failedStartBox) Write("Game.ini", "Start=1\r\n");
    endSignal = c.signal;
    RunResult r = Run({}, c.afterMs);
    ExpectOrderlyEnd(r);
    if (c.failedStartBox) { EXPECT_NE(r.stderrText.find("SoftModeFlag=1"), std::string::npos) << r.stderrText; }
  }
}

// A map that names a tile id below 0 ends the program, but only once the frame that draws it is
// done: the report is logged and shown like any other (here until SIGTERM closes the window), the
// exit code is 1 and "Game.ini" is written as on every orderly end.
TEST_F(GameRun, NegativeTileIdEndsTheRunWithExitCodeOne) {
  WriteFiles("Data", BuildDemoGameFiles());
  ASSERT_TRUE(e2etest::EditDemoMap(root / "Data", [](MapData& field) {
    field.SetTile(0, demo::kStartX, demo::kStartY, -5);
    return true;
  }));
  auto reported = [&] { return Read("Game_ErrorLog.txt").find("--------") != std::string::npos; };
  RunResult r = Run({}, 200, reported);
  EXPECT_FALSE(r.signalled) << r.stderrText;
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  const std::string log = Read("Game_ErrorLog.txt");
  EXPECT_NE(log.find("The map shows a tile number that does not exist"), std::string::npos) << log;
  EXPECT_NE(log.find("Tile ID -5"), std::string::npos) << log;
  EXPECT_EQ(Read("Game.ini").rfind("Start=0\r\n", 0), 0u) << Read("Game.ini");
}

// "Game.ini" that cannot be written (here a folder of that name): the message box, and play goes on.
TEST_F(GameRun, SettingsThatCannotBeWrittenAreReported) {
  MakeDataFolder();
  fs::create_directories(root / "Game.ini");
  RunResult r = Run({}, 1200);
  EXPECT_FALSE(r.signalled) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_NE(r.stderrText.find("Game.ini"), std::string::npos) << r.stderrText;
  EXPECT_TRUE(fs::is_directory(root / "Game.ini"));
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
}

TEST_F(GameRun, MissingDataFolderEndsWithTheMessage) {
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("could not be found"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.stderrText.find("/Data/"), std::string::npos);
  // The orderly end still records the settings, and nothing was logged.
  EXPECT_EQ(Read("Game.ini").rfind("Start=0\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
}

TEST_F(GameRun, JunkArchiveEndsWithTheMessage) {
  Write("Data.grux", "this is not an archive");
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("too old"), std::string::npos) << r.stderrText;
}

TEST_F(GameRun, UnknownArchiveKindEndsWithTheMessage) {
  std::string header(64, '\0');
  header[0] = 'D';
  header[1] = 'X';
  header[2] = 8;
  header[46] = 5;
  Write("Data.grux", header);
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("Failed to load"), std::string::npos) << r.stderrText;
}

}  // namespace

namespace {

// The demo game runs until SIGTERM and ends in order, silently, in each form it can be shipped in.
TEST_F(GameRun, DemoGameRunsInEveryForm) {
  // Each layout gives the files to put beside Game.
  auto dataFolder = [] {
    std::vector<ArchiveInputFile> files = BuildDemoGameFiles();
    for (ArchiveInputFile& f : files) f.path = "Data/" + f.path;
    return files;
  };
  auto oneArchive = [] {
    ArchivePackOptions options;
    options.kind = 314;
    options.keyText = ArchiveKindKeyText(12);
    return std::vector<ArchiveInputFile>{{"Data.grux", PackArchive(BuildDemoGameFiles(), options)}};
  };
  auto archivePerFolder = [] {
    std::map<std::string, std::vector<ArchiveInputFile>> byFolder;
    for (ArchiveInputFile f : BuildDemoGameFiles()) {
      size_t slash = f.path.find('/');
      std::string folder = f.path.substr(0, slash);
      f.path = f.path.substr(slash + 1);
      byFolder[folder].push_back(std::move(f));
    }
    ArchivePackOptions options;
    options.kind = 300;
    options.keyText = ArchiveKindKeyText(11);
    options.files = ArchiveCoding::LzHuffman;
    std::vector<ArchiveInputFile> archives;
    for (const auto& [folder, files] : byFolder) archives.push_back({"Data/" + folder + ".grux", PackArchive(files, options)});
    return archives;
  };
  struct Layout {
    const char* name;
    std::function<std::vector<ArchiveInputFile>()> files;
  } layouts[] = {{"data folder", dataFolder}, {"one archive beside Game", oneArchive}, {"one archive per folder", archivePerFolder}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    fs::remove_all(root / "Data");
    fs::remove(root / "Data.grux");
    fs::remove(root / "Game.ini");
    fs::create_directories(root / "Data");
    WriteFiles(".", layout.files());
    RunResult r = Run({}, 2500);
    ExpectOrderlyEnd(r);
    // No message box on the way (without a display one prints "[caption] text").
    EXPECT_EQ(r.stderrText.find('['), std::string::npos) << r.stderrText;
  }
}

// Game.dat carries no checksum: a damaged one is reported and play goes on with the defaults or
// with the "Game.dat" beside the executable; nothing is renamed.
TEST_F(GameRun, DamagedBasicDataFallsBackBesideTheExecutable) {
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "with Game.dat beside Game" : "without");
    fs::remove_all(root / "Data");
    fs::remove(root / "Game.dat");
    WriteFiles("Data", BuildDemoGameFiles());
    std::string dat = Read("Data/BasicData/Game.dat");
    Write("Data/BasicData/Game.dat", dat.substr(0, dat.size() / 2));
    if (fallback) Write("Game.dat", dat);
    RunResult r = Run({}, 2500);
    ExpectOrderlyEnd(r);
    EXPECT_NE(r.stderrText.find("Cannot locate basic info data " + (root / "Data/BasicData/Game.dat").string()),
              std::string::npos)
        << r.stderrText;
    EXPECT_EQ(r.stderrText.find("Cannot locate basic info data " + (root / "Game.dat").string()) == std::string::npos,
              fallback)
        << r.stderrText;
    EXPECT_FALSE(fs::exists(root / "Data/BasicData/Game.dat.broken"));
  }
}

// The files that title processing loads: a checksum that fails renames the file, logs it and
// ends the program with exit code 1 (the tile sets are read once the scene state is running, so
// there the error overlay also waits until the window closes); a missing common-event file ends
// the program in order after its message.
TEST_F(GameRun, DataFilesOfTitleProcessing) {
  struct Case {
    const char* file;
    std::function<std::vector<uint8_t>()> bytes;  // empty: the file is missing
    int exitCode;
    const char* message;
    bool overlayWaits = false;
  } cases[] = {
      {"CommonEvent.dat",
       [] {
         std::vector<CommonEvent> events(1);
         events[0].name = "Marker";
         CommonEventFileOptions options;
         std::vector<uint8_t> plain = WriteCommonEventFile(events, options);
         options.envelope = ScrambledEnvelope('C');
         return CorruptScrambled(plain, WriteCommonEventFile(events, options), "Marker");
       },
       1, ""},
      {"TileSetData.dat",
       [] {
         TileSet set;
         set.name = "Marker";
         return CorruptScrambled(WriteTileSetFile({set}), WriteTileSetFile({set}, 4, ScrambledEnvelope('M')), "Marker");
       },
       1, "", true},
      {"CommonEvent.dat", [] { return std::vector<uint8_t>(); }, 0, "Failed to read Common event"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(root / "Data");
    fs::remove(root / "Game.ini");
    WriteFiles("Data", BuildDemoGameFiles());
    std::string path = std::string("Data/BasicData/") + c.file;
    std::vector<uint8_t> bytes = c.bytes();
    if (bytes.empty()) {
      fs::remove(root / path);
    } else {
      WriteBytes(path, bytes);
    }
    RunResult r = Run({}, c.overlayWaits ? 2500 : 0);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.stderrText;
    EXPECT_EQ(Read("Game_ErrorLog.txt").find("may be corrupted") != std::string::npos, c.exitCode == 1)
        << Read("Game_ErrorLog.txt");
    EXPECT_EQ(fs::exists(root / (path + ".broken")), !bytes.empty());
    EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << r.stderrText;
    if (c.exitCode == 0) {
      EXPECT_EQ(Read("Game.ini").rfind("Start=0\r\n", 0), 0u);
    }
  }
}

// Without a soundfont the demo, which asks for MIDI, shows the start-up message (headless: on
// stderr, the default answer taken) and plays on without MIDI.
TEST_F(GameRun, DemoWithoutASoundfontPlaysOnWithoutMidi) {
  WriteFiles("Data", BuildDemoGameFiles());
  ::setenv("GRUX_SOUNDFONT", (root / "missing.sf2").c_str(), 1);
  RunResult r = Run({}, 2500);
  ::unsetenv("GRUX_SOUNDFONT");
  ExpectOrderlyEnd(r);
  EXPECT_NE(r.stderrText.find("Starting without MIDI playback."), std::string::npos) << r.stderrText;
}

}  // namespace

// --- Scripts that compute, branch, loop, jump, call and report -------------------------------

namespace {

EventCommand ScriptCommand(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}
std::vector<EventCommand> EndedScript(std::vector<EventCommand> commands) {
  commands.push_back(MakeEndCommand());
  return commands;
}
// This common event's self slot n, and the variable operations on it.
constexpr int32_t Self(int n) { return 1600000 + n; }
EventCommand SetTo(int32_t id, int32_t value, int indent = 0) { return ScriptCommand({121, id, value, 0, 0x0C}, indent); }
EventCommand AddTo(int32_t id, int32_t value, int indent = 0) { return ScriptCommand({121, id, value, 0, 0x10C}, indent); }
EventCommand Report(const std::string& text, int indent = 0) { return ScriptCommand({106}, indent, {"MessageBox:" + text}); }
// "ok" when the self slot holds the value, else "FAILED".
std::vector<EventCommand> Check(int32_t id, int32_t value, const std::string& what) {
  return {ScriptCommand({111, 1, id, value, 2 | 0x10}), ScriptCommand({401, 1}), Report(what + " ok", 1),
          ScriptCommand({401, 0}), Report(what + " FAILED", 1), ScriptCommand({499})};
}

CommonEvent CommonEventNamed(const std::string& name, uint8_t trigger, std::vector<EventCommand> commands) {
  CommonEvent event;
  event.name = name;
  event.trigger = trigger;
  event.commands = EndedScript(std::move(commands));
  return event;
}

constexpr uint8_t kCalledOnly = 0x20;
constexpr uint8_t kAutoStart = 0x21;  // while the condition (operator ==) holds

std::vector<CommonEvent> ComputingGame() {
  std::vector<EventCommand> main;
  auto add = [&](std::vector<EventCommand> more) { main.insert(main.end(), more.begin(), more.end()); };
  // A counted loop.
  add({ScriptCommand({179, 5}), AddTo(Self(10), 1, 1), ScriptCommand({498})});
  add(Check(Self(10), 5, "loop"));
  // An unbounded loop left by a break.
  add({ScriptCommand({170}), AddTo(Self(11), 1, 1), ScriptCommand({111, 1, Self(11), 7, 1 | 0x10}, 1),
       ScriptCommand({401, 1}, 1), ScriptCommand({171}, 2), ScriptCommand({499}, 1), ScriptCommand({498})});
  add(Check(Self(11), 7, "break"));
  // A jump forward over a report, and a label loop backwards.
  add({ScriptCommand({213}, 0, {"skip"}), Report("label FAILED"), ScriptCommand({212}, 0, {"skip"}), Report("label ok")});
  add({ScriptCommand({212}, 0, {"again"}), AddTo(Self(12), 1), ScriptCommand({111, 1, Self(12), 3, 4 | 0x10}),
       ScriptCommand({401, 1}), ScriptCommand({213}, 1, {"again"}), ScriptCommand({499})});
  add(Check(Self(12), 3, "label loop"));
  // Number arguments and a number result: 6 x 7.
  add({ScriptCommand({210, 500001, 2 | 0x1000000, 6, 7, Self(13)})});
  add(Check(Self(13), 42, "call"));
  // A call by name with a literal text argument whose slot is the result.
  add({ScriptCommand({300, 0, (1 << 4) | (1 << 12) | 0x1000000, 0, Self(5)}, 0, {"Echo", "abc"}),
       ScriptCommand({112, 1, Self(5)}, 0, {"abc"}), ScriptCommand({401, 1}), Report("name call ok", 1),
       ScriptCommand({401, 0}), Report("name call FAILED", 1), ScriptCommand({499})});
  // A common event that calls itself by its relative id: 3, 2, 1, 0.
  add({ScriptCommand({210, 500003, 1, 3})});
  add(Check(Self(14), 4, "recursion"));
  // Stop holding the start condition, reserve the closing event and wait.
  add({SetTo(Self(99), 1), ScriptCommand({211, 500004}), ScriptCommand({180, 10})});

  CommonEvent start = CommonEventNamed("Main", kAutoStart, main);
  start.conditionVariable = Self(99);
  start.conditionValue = 0;
  CommonEvent multiply = CommonEventNamed("Multiply", kCalledOnly, {ScriptCommand({121, Self(2), Self(0), Self(1), 2 << 12})});
  multiply.resultSlot = 2;
  CommonEvent echo = CommonEventNamed("Echo", kCalledOnly, {});
  echo.resultSlot = 5;
  CommonEvent countdown = CommonEventNamed(
      "Countdown", kCalledOnly,
      {AddTo(15000014, 1), ScriptCommand({111, 1, Self(0), 0, 0 | 0x10}), ScriptCommand({401, 1}),
       ScriptCommand({121, Self(0), Self(0), 1, 0x08 | (1 << 12)}, 1), ScriptCommand({210, 600100, 1, Self(0)}, 1),
       ScriptCommand({499})});
  CommonEvent closing = CommonEventNamed("Closing", kCalledOnly,
                                         {Report("reserved ran"), ScriptCommand({180, 30}), Report("done"), ScriptCommand({175})});
  return {start, multiply, echo, countdown, closing};
}

// The "[Message] ..." lines a headless message box prints.
std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = text.find("[Message] ", at)) != std::string::npos) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10));
    at = end == std::string::npos ? text.size() : end;
  }
  return lines;
}

TEST_F(GameRun, ScriptsComputeCallAndReportThenEndTheGame) {
  WriteFiles("Data", GameWithCommonEvents(ComputingGame()));
  RunResult r = Run({}, 0);
  ExpectOrderlyEnd(r);
  std::vector<std::string> expected{"loop ok",      "break ok",        "label ok",     "label loop ok", "call ok",
                                    "name call ok", "recursion ok",    "reserved ran", "done"};
  EXPECT_EQ(MessageLines(r.stderrText), expected) << r.stderrText;
}

// A start-up event that reports, imports a ".common" file and calls it, waits and goes back to
// the title, again and again; SIGTERM ends it in order.
TEST_F(GameRun, ReturningToTheTitleRunsTheStartUpAgain) {
  CommonEvent start = CommonEventNamed(
      "Start", kAutoStart,
      {Report("tick"), ScriptCommand({300}, 0, {"extra.common"}), ScriptCommand({180, 30}), ScriptCommand({174})});
  WriteFiles("Data", GameWithCommonEvents({start}));
  WriteBytes("extra.common", WriteCommonImportFile({CommonEventNamed("Imported", kCalledOnly, {Report("imported")})}));
  // Ended once the start-up has run twice, however long a loaded machine takes to get there.
  auto twice = [&] {
    const std::vector<std::string> seen = MessageLines(Read("stderr.txt"));
    return std::count(seen.begin(), seen.end(), "tick") >= 2 && std::count(seen.begin(), seen.end(), "imported") >= 2;
  };
  RunResult r = Run({}, 1, twice);
  ExpectOrderlyEnd(r);
  std::vector<std::string> lines = MessageLines(r.stderrText);
  EXPECT_GE(std::count(lines.begin(), lines.end(), "tick"), 2) << r.stderrText;
  // Each title processing forgets the imports, so the file is read and called again.
  EXPECT_GE(std::count(lines.begin(), lines.end(), "imported"), 2) << r.stderrText;
}

}  // namespace
