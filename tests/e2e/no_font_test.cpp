// The demo on a system whose fontconfig knows no font at all (FONTCONFIG_FILE naming an empty
// configuration): the font that cannot be made is reported on stderr and in the log, once per
// face and size, headless and in a window; under Xvfb the overlay's text is drawn with the
// compiled-in face, and SIGTERM still ends the game in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/saved_image.h"
#include "tests/support/demo_folder.h"
#include "tests/support/spawn_game.h"
#include "tools/writers/demo_game_writer.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using e2etest::ReadWholeFile;

constexpr const char* kFontMessage = "This font was not generable.";

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool ToolOnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "";
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    if (end > start && ::access((all.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class NoFontGame : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_nofont_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    testsupport::LayDemoGame(root);
    std::ofstream(root / "fonts.conf") << "<fontconfig></fontconfig>\n";
  }
  void TearDown() override {
    for (pid_t pid : running) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
  }

  // The game with the empty font configuration and `variables`; stderr to "stderr.txt".
  pid_t StartGame(std::vector<std::string> variables) {
    variables.push_back("FONTCONFIG_FILE=" + (root / "fonts.conf").string());
    variables.push_back("LANG=C");
    pid_t pid = testsupport::SpawnGame((root / "Game").string(), variables, (root / "stderr.txt").string(),
                                       root.string());
    if (pid > 0) running.push_back(pid);
    return pid;
  }
  // Any program, its stdout to `outName` and fd 3 to `fd3Name` in the folder (when given).
  pid_t StartTool(std::vector<std::string> argv, const std::string& outName, const std::string& fd3Name = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (root / outName).string(), third = (root / fd3Name).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd3Name.empty()) posix_spawn_file_actions_addopen(&actions, 3, third.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    running.push_back(pid);
    return pid;
  }
  // The exit status once `pid` ends within `seconds` (-1 for a signal); nothing while it runs.
  std::optional<int> WaitEnd(pid_t pid, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Polls `holds` for at most `seconds` (a deadline that only catches a hang).
  static bool Within(double seconds, const std::function<bool()>& holds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      if (holds()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return holds();
  }
  std::string Read(const std::string& name) { return ReadWholeFile(root / name); }
  // SIGTERM once the game catches it: the game ends in order, with code 0 and "Game.ini" written.
  void TerminateInOrder(pid_t game) {
    ASSERT_TRUE(Within(60, [&] { return testsupport::CatchesSignal(game, SIGTERM); }));
    ::kill(game, SIGTERM);
    std::optional<int> status = WaitEnd(game, 30);
    ASSERT_TRUE(status) << "SIGTERM did not end the game";
    EXPECT_EQ(*status, 0) << Read("stderr.txt");
    EXPECT_EQ(Read("Game.ini").rfind("Start=0\r\n", 0), 0u) << Read("Game.ini");
  }
  // Each font report of the log is on stderr too, and none is about a single character.
  void ExpectReportsOnStderrAndPerFont() {
    const std::string log = Read("Game_ErrorLog.txt"), err = Read("stderr.txt");
    // The greeting's many characters, all of one face and size, give one report and no other.
    EXPECT_EQ(Occurrences(log, kFontMessage), 1u) << log;
    EXPECT_EQ(Occurrences(log, "--------------------"), 1u) << log;
    EXPECT_EQ(Occurrences(err, kFontMessage), Occurrences(log, kFontMessage)) << err;
    EXPECT_EQ(log.find("could not be cached"), std::string::npos) << log;
    EXPECT_EQ(log.find("\xe3\x82\xad\xe3\x83\xa3\xe3\x83\x83\xe3\x82\xb7\xe3\x83\xa5"), std::string::npos) << log;
  }

  fs::path root;
  std::vector<pid_t> running;
};

TEST_F(NoFontGame, HeadlessTheReportReachesStderrAndSigtermEndsTheGame) {
  const auto start = Clock::now();
  pid_t game = StartGame({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  ASSERT_GT(game, 0);
  ASSERT_TRUE(Within(60, [&] { return Read("stderr.txt").find(kFontMessage) != std::string::npos; }))
      << Read("stderr.txt");
  std::printf("the font report reached stderr %.2f s after the start\n",
              std::chrono::duration<double>(Clock::now() - start).count());
  ASSERT_NO_FATAL_FAILURE(TerminateInOrder(game));
  ExpectReportsOnStderrAndPerFont();
}

// The band's rows hold the overlay's green over the whole window width; its text area holds
// light pixels drawn with the compiled-in face.
struct OverlaySeen {
  int bandTop = -1, textPixels = 0;
};

OverlaySeen FindOverlay(const e2etest::SavedImage& shot) {
  OverlaySeen seen;
  auto band = [](testsupport::Rgb c) { return c.r < 30 && c.b < 30 && c.g >= 40 && c.g <= 70; };
  for (int y = 0; y < shot.height && seen.bandTop < 0; ++y) {
    int run = 0;
    for (int x = 0; x < shot.width; ++x) {
      run = band(shot.At(x, y)) ? run + 1 : 0;
      if (run < 600) continue;
      seen.bandTop = y;
      int left = x - run + 1;
      for (int ty = y; ty < y + 90; ++ty)
        for (int tx = left; tx < left + 400; ++tx) {
          testsupport::Rgb c = shot.At(tx, ty);
          seen.textPixels += c.r > 200 && c.g > 200 && c.b > 200;
        }
      break;
    }
  }
  return seen;
}

TEST_F(NoFontGame, InAWindowUnderXvfbTheOverlayShowsItsTextAndSigtermEndsIt) {
  for (const char* tool : {"Xvfb", "import"})
    if (!ToolOnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh adds xvfb and imagemagick)";
  // The server picks a free display and writes its number to fd 3.
  pid_t server = StartTool({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, "xvfb.txt",
                           "display.txt");
  ASSERT_GT(server, 0);
  std::string display;
  ASSERT_TRUE(Within(30, [&] {
    std::string number = Read("display.txt");
    if (number.empty() || number.back() != '\n') return false;
    display = std::string(":") + number.substr(0, number.size() - 1);
    return true;
  })) << "Xvfb did not start: " << Read("xvfb.txt.err");

  const auto start = Clock::now();
  pid_t game = StartGame({"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
  ASSERT_GT(game, 0);
  ASSERT_TRUE(Within(60, [&] { return Read("stderr.txt").find(kFontMessage) != std::string::npos; }))
      << Read("stderr.txt");
  std::printf("the font report reached stderr %.2f s after the start\n",
              std::chrono::duration<double>(Clock::now() - start).count());

  OverlaySeen seen;
  ASSERT_TRUE(Within(60, [&] {
    pid_t shot = StartTool({"import", "-display", display, "-window", "root", "-depth", "8",
                            "bmp3:" + (root / "shot.bmp").string()},
                           "import.txt");
    if (shot < 0 || WaitEnd(shot, 20) != std::optional<int>(0)) return false;
    std::optional<e2etest::SavedImage> image = e2etest::ReadBmp(root / "shot.bmp");
    if (image) seen = FindOverlay(*image);
    return seen.bandTop >= 0 && seen.textPixels > 30;
  })) << "band at " << seen.bandTop << ", " << seen.textPixels << " text pixels; " << Read("stderr.txt");

  // The overlay waits for the player; SIGTERM ends the game from there in order.
  ASSERT_NO_FATAL_FAILURE(TerminateInOrder(game));
  ExpectReportsOnStderrAndPerFont();
  ::kill(server, SIGTERM);
  WaitEnd(server, 15);
}

}  // namespace
