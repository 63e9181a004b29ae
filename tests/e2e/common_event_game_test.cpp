// The built Game on a generated game whose common events start by themselves, run in parallel
// and call each other: what they report, prepared by the precompiler and, in test play with the
// value watch, run plain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_deadline.h"
#include "tools/writers/common_event_game_writer.h"
#include "tools/writers/map_writer.h"

namespace fs = std::filesystem;

namespace {

class CommonEventGame : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_ce_game_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes the game, runs Game headless (killed only when it hangs) and gives its exit code and the texts of
  // its message boxes, which go to stderr without a display.
  int RunGame(bool testPlay, std::vector<std::string>& reported, std::string& err) {
    for (const ArchiveInputFile& f : BuildCommonEventGameFiles(testPlay))
      EXPECT_TRUE(WriteGameDataBytes((root / "Data" / f.path).string(), f.bytes)) << f.path;
    std::string command = "cd '" + root.string() + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LANG=C " +
                          "timeout -s KILL " + std::to_string(grux_test::HangSeconds(120)) + " ./Game" + (testPlay ? " Test_Of_Main" : "") + " >/dev/null 2>stderr.txt";
    int status = std::system(command.c_str());
    std::ifstream in(root / "stderr.txt", std::ios::binary);
    err.assign(std::istreambuf_iterator<char>(in), {});
    std::istringstream lines(err);
    const std::string prefix = "[Message] ";
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(prefix, 0) == 0) reported.push_back(line.substr(prefix.size()));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root;
};

TEST_F(CommonEventGame, PreparedCommonEventsReportTheirChecksAndEndTheGame) {
  std::vector<std::string> reported;
  std::string err;
  EXPECT_EQ(RunGame(false, reported, err), 0) << err;
  EXPECT_EQ(reported, CommonEventGameReport()) << err;
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
}

TEST_F(CommonEventGame, TestPlayWithTheValueWatchRunsPlainAndReportsTheSame) {
  std::vector<std::string> reported;
  std::string err;
  EXPECT_EQ(RunGame(true, reported, err), 0) << err;
  EXPECT_EQ(reported, CommonEventGameReport()) << err;
}

}  // namespace
