// The built Game on the demo, with nothing of ours hooked in: SDL's dummy video driver saves every
// presented frame, which must show the tiles, the water's animation and the villager on its
// route; and in a window under Xvfb, left held through XTEST walks the player into the hedge.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/demo_map_edit.h"
#include "tests/e2e/saved_image.h"
#include "tests/support/demo_colours.h"
#include "tools/writers/demo_game_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using testsupport::Rgb;
using namespace testsupport::demo_colours;

constexpr int kTile = demo::kTileSize;
// The view centres the player at the start: the display origin in pixels.
constexpr int kOriginX = demo::kStartX * kTile + kTile / 2 - 320;
constexpr int kOriginY = demo::kStartY * kTile + kTile / 2 - 240;

using Image = e2etest::SavedImage;
using e2etest::ReadBmp;
using e2etest::ReadWholeFile;

// A binary PPM ("P6", maximum 255) as ImageMagick writes it.
std::optional<Image> ReadPpm(const fs::path& path) {
  Image image;
  image.data = ReadWholeFile(path);
  const std::string& d = image.data;
  size_t at = 0;
  auto token = [&]() -> std::string {
    while (at < d.size() && std::isspace(static_cast<unsigned char>(d[at]))) ++at;
    size_t start = at;
    while (at < d.size() && !std::isspace(static_cast<unsigned char>(d[at]))) ++at;
    return d.substr(start, at - start);
  };
  if (token() != "P6") return std::nullopt;
  image.width = std::atoi(token().c_str());
  image.height = std::atoi(token().c_str());
  if (token() != "255" || image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192)
    return std::nullopt;
  image.offset = at + 1;
  image.stride = static_cast<size_t>(image.width) * 3;
  if (image.offset + image.stride * static_cast<size_t>(image.height) > d.size()) return std::nullopt;
  return image;
}

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    fs::path candidate = fs::path(all.substr(start, end - start)) / tool;
    if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class MapFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("grux_frames_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
    fs::permissions(root / "Game", fs::perms::owner_all);
    for (const ArchiveInputFile& f : BuildDemoGameFiles()) {
      fs::path path = root / "Data" / f.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                  static_cast<std::streamsize>(f.bytes.size()));
    }
  }
  void TearDown() override {
    for (pid_t pid : running_) Stop(pid, SIGKILL);
    fs::remove_all(root);
  }

  // Starts `argv` in the test folder with the given variables added to the environment; its
  // output goes to `outName` in the folder. -1 when it cannot start.
  pid_t Start(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& outName) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    const std::string out = (root / outName).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
      if (!replaced) environment.push_back(entry);
    }
    std::vector<char*> args, vars;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& v : environment) vars.push_back(v.data());
    vars.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    running_.push_back(pid);
    return pid;
  }
  // Sends `signal` and waits up to 15 s for the end; the exit status, or -1.
  int Stop(pid_t pid, int signal) {
    running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
    ::kill(pid, signal);
    int status = 0;
    for (int i = 0; i < 750; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  // Runs a tool to its end (at most 10 s); its exit code, or -1.
  int RunTool(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& outName) {
    pid_t pid = Start(std::move(argv), env, outName);
    if (pid < 0) return -1;
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(pid, SIGKILL);
    return -1;
  }

  // The saved frames so far in order, without the newest (it may still be being written).
  std::vector<fs::path> SavedFrames() const {
    std::vector<fs::path> frames;
    for (const fs::directory_entry& e : fs::directory_iterator(root))
      if (e.path().extension() == ".bmp") frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) frames.pop_back();
    return frames;
  }

  fs::path root;
  std::vector<pid_t> running_;
};

// The map shows once the hedge of the garden's corner (3, 3) is on screen where the start view
// puts it.
bool MapShows(const Image& frame) {
  return frame.At(3 * kTile - kOriginX + kTile / 2, 3 * kTile - kOriginY + kTile / 2) == kHedgeFill;
}

TEST_F(MapFrames, DummyDriverFramesShowTilesWaterFramesAndTheVillagerOnItsRoute) {
  const pid_t game = Start({(root / "Game").string()},
                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "LANG=C"},
                           "game.txt");
  ASSERT_GT(game, 0);
  // Pond, villager route and the player's cell on the start view, in screen pixels.
  const int pondX = demo::kPondX * kTile - kOriginX, pondY = demo::kPondY * kTile - kOriginY;
  const int routeX = 18 * kTile - kOriginX, routeY = 12 * kTile - kOriginY;
  const int heroX = demo::kStartX * kTile - kOriginX, heroY = demo::kStartY * kTile - kOriginY;
  std::set<std::pair<int, int>> glints;  // first glint pixel of each water frame seen
  int mapFrames = 0, villagerFrames = 0;
  size_t examined = 0;
  // A loaded machine may take long to start the sanitized build; once the map shows, the checks
  // need a few seconds of it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool mapSeen = false;
  while (std::chrono::steady_clock::now() < deadline && (glints.size() < 2 || villagerFrames == 0 || mapFrames < 3)) {
    if (mapFrames > 0 && !mapSeen) {
      deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(20));
      mapSeen = true;
    }
    std::vector<fs::path> frames = SavedFrames();
    for (; examined < frames.size(); ++examined) {
      std::optional<Image> frame = ReadBmp(frames[examined]);
      ASSERT_TRUE(frame) << frames[examined];
      fs::remove(frames[examined]);
      if (!MapShows(*frame)) continue;
      ++mapFrames;
      SCOPED_TRACE(frames[examined].filename().string());
      // Tiles: the hero stands on the path's column, the path row runs below it.
      EXPECT_EQ(frame->At(heroX + kTile / 2, heroY + 8), kHeroBody);
      EXPECT_EQ(frame->At(heroX - 2 * kTile + 4, heroY + kTile + 16), kPath);
      // Water: plain fill in the pond's middle, the glint somewhere in it.
      EXPECT_EQ(frame->At(pondX + kTile, pondY + kTile), kWaterFill);
      auto glint = frame->Find(kWaterGlint, pondX, pondY, pondX + 2 * kTile, pondY + 2 * kTile);
      EXPECT_FALSE(glint.empty());
      if (!glint.empty()) glints.insert(glint.front());
      // The villager's body somewhere on the cells of its route (its head reaches the row above).
      if (!frame->Find(kVillagerBody, routeX, routeY, routeX + 4 * kTile, routeY + kTile).empty()) ++villagerFrames;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Stop(game, SIGTERM), 0) << ReadWholeFile(root / "game.txt.err");
  EXPECT_GE(mapFrames, 3);
  EXPECT_GE(glints.size(), 2u) << "the water kept one frame";
  EXPECT_GT(villagerFrames, 0);
}

// In a real window: once the map shows, left held for 3 s walks the player from the start into
// the hedge, which stops it on the cell east of the hedge whatever the timing.
TEST_F(MapFrames, HeldLeftUnderXvfbEndsAtTheHedge) {
  // The check needs an X server of its own and real key timing: it runs on request, with the tools
  // scripts/setup.sh installs.
  if (!std::getenv("GRUX_XVFB_CHECK")) GTEST_SKIP() << "set GRUX_XVFB_CHECK=1 to run the check under Xvfb";
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh adds xvfb, xdotool, imagemagick)";
  }
  // The showcases and the pictures page hold the player for seconds at the start.
  ASSERT_TRUE(e2etest::DropDemoMapEvents(
      root / "Data", {e2etest::kSoundShowcaseEvent, e2etest::kMidiShowcaseEvent, demo::kPicturesEventId}));
  const std::string display = ":" + std::to_string(90 + ::getpid() % 100);
  const pid_t server = Start({"Xvfb", display, "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, "xvfb.txt");
  ASSERT_GT(server, 0);
  const std::vector<std::string> env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "LANG=C"};
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const pid_t game = Start({(root / "Game").string()}, env, "game.txt");
  ASSERT_GT(game, 0);
  std::string window;
  for (int i = 0; i < 40 && window.empty(); ++i) {
    if (RunTool({"xdotool", "search", "--onlyvisible", "--name", demo::kTitle}, env, "window.txt") == 0) {
      std::string found = ReadWholeFile(root / "window.txt");
      window = found.substr(0, found.find('\n'));
    }
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_FALSE(window.empty()) << "no window named " << demo::kTitle;
  auto screenshot = [&]() -> std::optional<Image> {
    if (RunTool({"import", "-window", window, "ppm:shot.ppm"}, env, "import.txt") != 0) return std::nullopt;
    return ReadPpm(root / "shot.ppm");
  };
  bool shown = false;
  for (int i = 0; i < 60 && !shown; ++i) {
    std::optional<Image> shot = screenshot();
    shown = shot && MapShows(*shot);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(shown) << "the map never showed";
  // Keys go through XTEST to the focused window (a key sent to a window would be synthetic). The
  // confirm key first closes the start-up greeting, which holds the player while it shows.
  ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, env, "key.txt"), 0);
  ASSERT_EQ(RunTool({"xdotool", "key", "Return"}, env, "key.txt"), 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(RunTool({"xdotool", "keydown", "Left"}, env, "key.txt"), 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(RunTool({"xdotool", "keyup", "Left"}, env, "key.txt"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::optional<Image> shot = screenshot();
  ASSERT_TRUE(shot);
  // Find the hero by its body and read the cells around it: the hedge fill one cell west, the
  // hedge's edge between them.
  auto body = shot->Find(kHeroBody, 0, 0, shot->width, shot->height);
  ASSERT_FALSE(body.empty());
  int left = shot->width, right = 0, top = shot->height;
  for (auto [x, y] : body) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
  const int cellLeft = left - 9;  // the body starts 9 pixels into its cell
  const int y = top + 8;
  EXPECT_EQ(shot->At(cellLeft - kTile / 2, y), kHedgeFill);
  EXPECT_EQ(shot->At(cellLeft - 2, y), kHedgeEdge);
  EXPECT_EQ(Stop(game, SIGTERM), 0) << ReadWholeFile(root / "game.txt.err");
  Stop(server, SIGTERM);
}

}  // namespace
