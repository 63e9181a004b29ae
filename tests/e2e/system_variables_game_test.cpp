// The built Game on a generated game whose auto-start common event writes and reads system
// variables as the unit tables do, reports each row through a headless message box and ends the
// game.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_deadline.h"
#include "tools/writers/common_event_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/map_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kNoWrite = INT_MIN + 1;
constexpr int32_t kSelf0 = 1600000;  // the running common event's self slot 0
constexpr int32_t kLargeBase = 1999999000;

struct Row {
  const char* what;
  int index;
  int32_t write;  // kNoWrite: read only
  int32_t read;
  int waitFrames = 0;  // between the write and the read
  int comparison = 2;  // of the branch: 2 equal, 1 at least
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"34 unused", 34, kNoWrite, -1},
      {"113 fixed", 113, kNoWrite, 0},
      {"115 version", 115, kNoWrite, 314},
      {"85 software drawing", 85, kNoWrite, 1},
      {"116 screen width", 116, kNoWrite, 640},
      {"142 takes no write", 142, 5, -1},
      {"1 default", 1, -1, 16},
      {"2 default", 2, -1, 304},
      {"3 default", 3, -1, 320},
      {"4 default", 4, -1, 170},
      {"40 16-bit", 40, 70000, 4464},
      {"14 byte", 14, 300, 44},
      {"15 at least 1", 15, 0, 1},
      {"22 clamped up", 22, 5, 3},
      {"22 clamped down", 22, -7, 0},
      {"125 clamped", 125, 11, 10},
      {"33 frame skip", 33, 7, 2},
      {"137 window scale", 137, 10, 25},
      {"141 language", 141, 5, 1},
      {"110 random state", 110, 5, 5},
      {"104 camera on a screen-sized map", 104, 99999, 0},
      // Scripts store at most 2,000,000,000; the play time goes on from there.
      {"29 play time runs on", 29, 2000000000, 2000000001, 130, 1},
  };
  return rows;
}

EventCommand ReportBox(const std::string& text, int indent = 0) { return Command({106}, {"MessageBox:" + text}, indent); }

std::vector<ArchiveInputFile> SystemVariableGame() {
  std::vector<EventCommand> script;
  for (const Row& row : Rows()) {
    const int32_t id = 9000000 + row.index;
    if (row.write != kNoWrite) script.push_back(Command({121, id, row.write, 0, 0x4 | 0x8}));
    if (row.waitFrames > 0) script.push_back(Command({180, row.waitFrames}));
    // Branch on system variable == the expected literal. A right side of 1,000,000 and up names a
    // variable, so large values are compared by their distance to a base.
    const bool large = row.read >= 1000000;
    if (large) script.push_back(Command({121, kSelf0, id, kLargeBase, 0x8 | (1 << 12)}));
    script.push_back(Command({111, 1, large ? kSelf0 : id, large ? row.read - kLargeBase : row.read, row.comparison | 0x10}));
    script.push_back(Command({401, 1}));
    script.push_back(ReportBox(std::string(row.what) + " ok", 1));
    script.push_back(Command({401, 0}));
    script.push_back(ReportBox(std::string(row.what) + " FAILED", 1));
    script.push_back(Command({499}));
  }
  script.push_back(Command({175}));
  script.push_back(MakeEndCommand());
  CommonEvent start;
  start.name = "System variables";
  start.trigger = 0x21;  // automatic while the condition holds
  start.conditionVariable = 2000000;
  start.conditionValue = 0;
  start.commands = script;

  std::vector<ArchiveInputFile> files = BuildDemoGameFiles();
  MapData plain;  // 20 x 15 tiles, no events: only the common event runs
  plain.ResetTiles();
  for (ArchiveInputFile& f : files) {
    if (f.path == "BasicData/CommonEvent.dat") f.bytes = WriteCommonEventFile({start});
    if (f.path == demo::kFieldMapFile) f.bytes = WriteMapFile(plain);
  }
  return files;
}

TEST(SystemVariablesGame, RowsReportTheirValuesAndTheGameEnds) {
  const fs::path root = fs::temp_directory_path() / ("grux_sysvar_game_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
  for (const ArchiveInputFile& f : SystemVariableGame())
    ASSERT_TRUE(WriteGameDataBytes((root / "Data" / f.path).string(), f.bytes)) << f.path;
  const std::string command = "cd '" + root.string() +
                              "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LANG=C "
                              "timeout -s KILL " + std::to_string(grux_test::HangSeconds(120)) + " ./Game >/dev/null 2>stderr.txt";
  const int status = std::system(command.c_str());
  std::ifstream in(root / "stderr.txt", std::ios::binary);
  const std::string err((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> reported, expected;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[Message] ", 0) == 0) reported.push_back(line.substr(10));
  for (const Row& row : Rows()) expected.push_back(std::string(row.what) + " ok");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  EXPECT_EQ(reported, expected) << err;
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
  fs::remove_all(root);
}

}  // namespace
