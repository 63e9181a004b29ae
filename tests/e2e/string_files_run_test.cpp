// The string operation's files in the built Game: a generated game's script writes, reads, lists
// and measures inside its folder, fails to reach outside it or into the game's data, and the
// files it leaves are compared byte for byte.
#include "tests/e2e/game_run_fixture.h"
#include "tools/writers/string_files_game.h"

namespace {

// A suite of its own: the fixture class is this translation unit's copy.
class StringFilesRun : public GameRun {};

TEST_F(StringFilesRun, ScriptFilesStayInsideTheGameFolder) {
  WriteFiles("Data", BuildStringFilesGameFiles());
  const fs::path outside = root.parent_path() / "x.txt";
  const bool outsideBefore = fs::exists(outside);
  // The script's last write is refused with an overlay that waits: closing the window ends it,
  // once the overlay has been logged.
  RunResult r = Run({}, 200, [this] { return Read("Game_ErrorLog.txt").find("--------") != std::string::npos; });
  EXPECT_FALSE(r.signalled) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;

  EXPECT_EQ(Read(stringgame::kNotePath), "\xEF\xBB\xBFHello\r\nワールド");
  EXPECT_EQ(Read(stringgame::kResultPath),
            "read=Hello\r\nワールド\r\n"
            "base64=77u/SGVsbG8NCuODr+ODvOODq+ODiQ==\r\n"
            "list=a.txt\r\n"
            "width=6\r\n"
            "up=unchanged\r\n"
            "absolute=unchanged");
  EXPECT_NE(Read("Game_ErrorLog.txt").find("Basicdata"), std::string::npos) << Read("Game_ErrorLog.txt");
  EXPECT_FALSE(fs::exists(root / "BasicData")) << "no folder made for the refused write";
  EXPECT_FALSE(fs::exists(root / "Data/BasicData/x.dat"));
  EXPECT_EQ(fs::exists(outside), outsideBefore) << "nothing written beside the game folder";
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) left.push_back(fs::relative(entry.path(), root).string());
  for (const std::string& name : left) {
    EXPECT_EQ(name.find("x.txt"), std::string::npos) << name;
    EXPECT_EQ(name.find("x.dat"), std::string::npos) << name;
  }
}

}  // namespace
