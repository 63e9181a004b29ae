// Test play in a real window under Xvfb: "Game Test_Of_Main Use_Debug_Window" on the demo opens the
// game window and the debug window beside it, PrintScreen writes the screenshot beside the
// program whatever the current folder, the debug window's "save log" button writes DebugLog.txt
// there too and its confirmation shows in the window's log area, F3 closing and opening the debug
// window leaves the keyboard with the game's window, and closing the game while the picture list
// waits ends it with exit code 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/demo_folder.h"
#include "tests/support/spawn_game.h"
#include "tests/support/test_deadline.h"
#include "tools/writers/demo_game_writer.h"

namespace fs = std::filesystem;

namespace {

// The output of a shell command (run with `env` before it), or "" when it failed.
std::string Capture(const std::string& env, const std::string& command) {
  std::string text;
  FILE* pipe = ::popen((env + " " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  return ::pclose(pipe) == 0 ? text : std::string();
}

// Holds a key for a few frames (a press and release within one frame would go unseen).
void Press(const std::string& env, const std::string& key) {
  Capture(env, "xdotool keydown " + key);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Capture(env, "xdotool keyup " + key);
}

std::string Which(const std::string& tool) {
  std::string path = Capture("", "command -v " + tool);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// Waits up to `seconds` for the process's end after `signal`; its exit code, or -1.
int StopProcess(pid_t pid, int signal, int seconds) {
  ::kill(pid, signal);
  int status = 0;
  for (int i = 0; i < seconds * 50; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Whatever the test's end, the processes it started stop and its folder goes.
struct RunCleanup {
  fs::path root;
  pid_t server = -1, game = -1;
  ~RunCleanup() {
    if (game > 0) StopProcess(game, SIGKILL, 5);
    if (server > 0) StopProcess(server, SIGTERM, 5);
    fs::remove_all(root);
  }
};

// Dark (text) pixels in the log area of the debug window, read with ImageMagick's "import"; -1
// when the window could not be read.
int DarkLogPixels(const std::string& env, const std::string& window) {
  const std::string ppm = Capture(env, "import -window " + window + " -depth 8 ppm:-");
  int width = 0, height = 0, maxValue = 0, consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 || maxValue != 255)
    return -1;
  const size_t start = static_cast<size_t>(consumed) + 1;
  if (width <= 0 || height <= 0 || ppm.size() < start + static_cast<size_t>(width) * height * 3) return -1;
  int dark = 0;
  // The log's area is the top of the window, above the key label and the button.
  for (int y = 0; y < std::min(height, 430); ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(ppm.data()) + start + (static_cast<size_t>(y) * width + x) * 3;
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
    }
  return dark;
}

std::vector<fs::path> Screenshots(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("ScreenShot_", 0) == 0) found.push_back(e.path());
  return found;
}

TEST(DebugWindowUnderXvfb, TwoWindowsScreenshotBesideTheProgramAndCloseDuringThePictureList) {
  const std::string xvfb = Which("Xvfb");
  if (xvfb.empty() || Which("xdotool").empty()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup.sh adds them)";
  const fs::path root = fs::temp_directory_path() / ("grux_debug_xvfb_" + std::to_string(::getpid()));
  fs::remove_all(root);
  RunCleanup cleanup{root};
  fs::create_directories(root / "elsewhere");
  testsupport::LayDemoGame(root);
  const std::string display = std::string(":") + std::to_string(110 + ::getpid() % 80);
  const pid_t server = testsupport::SpawnGame(xvfb, {}, (root / "xvfb.txt").string(), "",
                                              {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  ASSERT_GT(server, 0);
  cleanup.server = server;
  // The server listens once its socket is there.
  ASSERT_TRUE(grux_test::WaitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + display.substr(1)); }, 30,
                                   std::chrono::milliseconds(50)))
      << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display;
  const pid_t game = testsupport::SpawnGame((root / "Game").string(),
                                            {env, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "LANG=C"},
                                            (root / "game.txt").string(), (root / "elsewhere").string(),
                                            {"Test_Of_Main", "Use_Debug_Window"});
  ASSERT_GT(game, 0);
  cleanup.game = game;

  // Both windows of the process show (listed again once the game runs: start-up may make its
  // windows anew).
  std::vector<std::string> windows;
  auto listWindows = [&] {
    std::istringstream lines(Capture(env, "xdotool search --onlyvisible --pid " + std::to_string(game)));
    windows.clear();
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) windows.push_back(line);
  };
  grux_test::WaitUntil([&] {
    listWindows();
    return windows.size() >= 2;
  }, 60, std::chrono::milliseconds(250));
  EXPECT_EQ(windows.size(), 2u);
  // The game's window is the wide one (the caption changes with the game's state).
  std::string id;
  int widest = 0;
  for (const std::string& w : windows) {
    const std::string geometry = Capture(env, "xdotool getwindowgeometry --shell " + w);
    const size_t at = geometry.find("WIDTH=");
    const int width = at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 6);
    if (width > widest) widest = width, id = w;
  }
  ASSERT_FALSE(id.empty());

  // PrintScreen until the frame loop runs and takes the shot; any key ends its confirmation.
  grux_test::WaitUntil([&] {
    Capture(env, "xdotool windowfocus --sync " + id);
    Press(env, "Print");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Press(env, "Shift_L");
    return !Screenshots(root).empty();
  }, 60, std::chrono::milliseconds(300));
  EXPECT_FALSE(Screenshots(root).empty());
  EXPECT_TRUE(Screenshots(root / "elsewhere").empty());

  // The debug window's "save log" button writes DebugLog.txt beside the program; its confirmation
  // waits on the game's screen for a key.
  listWindows();
  EXPECT_EQ(windows.size(), 2u);
  std::string debugWindow;
  for (const std::string& w : windows)
    if (w != id) debugWindow = w;
  ASSERT_FALSE(debugWindow.empty());
  grux_test::WaitUntil([&] {
    if (fs::exists(root / "DebugLog.txt")) return true;
    Capture(env, "xdotool mousemove --window " + debugWindow + " 165 458 click 1");
    return false;
  }, 30, std::chrono::milliseconds(500));
  EXPECT_TRUE(fs::exists(root / "DebugLog.txt")) << [&] {
    std::ifstream in(root / "game.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  EXPECT_FALSE(fs::exists(root / "elsewhere" / "DebugLog.txt"));
  // The confirmation is logged: the log area shows its text.
  if (!Which("import").empty()) {
    int dark = 0;
    for (int i = 0; i < 120 && dark <= 20; ++i) {
      dark = DarkLogPixels(env, debugWindow);
      if (dark <= 20) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_GT(dark, 20) << "the debug window's log area stays blank";
  }
  Capture(env, "xdotool windowfocus --sync " + id);
  Press(env, "Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // F3 closes the debug window and F3 opens it again; the keyboard stays with the game's window.
  // A press a busy machine's game missed (it came while a window was being made) is pressed again
  // once the count has stood still for 15 s.
  auto toggleTo = [&](size_t want) {
    for (int attempt = 0; attempt < 4 && windows.size() != want; ++attempt) {
      Press(env, "F3");
      for (int i = 0; i < 60 && windows.size() != want; ++i) {
        listWindows();
        if (windows.size() != want) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
  };
  toggleTo(1);
  EXPECT_EQ(windows.size(), 1u);
  toggleTo(2);
  EXPECT_EQ(windows.size(), 2u);
  std::string focused;
  for (int i = 0; i < 40; ++i) {
    focused = Capture(env, "xdotool getwindowfocus");
    while (!focused.empty() && (focused.back() == '\n' || focused.back() == '\r')) focused.pop_back();
    if (focused == id) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(focused, id) << "the new debug window took the keyboard";

  // The picture list holds the frame until it is left; closing the game there ends it in order.
  Press(env, "F7");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(StopProcess(game, SIGTERM, 30), 0);
  cleanup.game = -1;
}

}  // namespace
