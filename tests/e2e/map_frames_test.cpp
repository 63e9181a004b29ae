// The built Game on the demo, with nothing of ours hooked in: SDL's dummy video driver saves every
// presented frame, which must show the tiles, the water's animation, the villager walking its
// route from the start and the mist over the whole view; and in a real window under Xvfb a player
// walks to each showcase and confirms it with XTEST keys, and the window's close button and a
// window destroyed from outside end the game cleanly.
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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/demo_folder.h"
#include "tests/support/demo_map_edit.h"
#include "tests/e2e/saved_image.h"
#include "tests/support/demo_colours.h"
#include "tests/support/test_deadline.h"
#include "data/event_command_code.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/demo_party.h"
// Last: its macros (Status, None, True, ...) would clash with names in the headers above.
#include <X11/Xlib.h>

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

// A binary PPM ("P6") as ImageMagick writes it: 8 bits a channel, or 16 (maximum 65535, as some
// versions write by default) brought down to 8.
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
  const int maxValue = std::atoi(token().c_str());
  if (maxValue <= 0 || maxValue > 65535 || image.width <= 0 || image.height <= 0 || image.width > 8192 ||
      image.height > 8192)
    return std::nullopt;
  const size_t channels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3;
  const size_t first = at + 1, wide = maxValue > 255 ? 2 : 1;
  if (first + channels * wide > d.size()) return std::nullopt;
  std::string narrow(channels, '\0');
  for (size_t i = 0; i < channels; ++i) {
    const unsigned v = wide == 2 ? static_cast<uint8_t>(d[first + 2 * i]) << 8 | static_cast<uint8_t>(d[first + 2 * i + 1])
                                 : static_cast<uint8_t>(d[first + i]);
    narrow[i] = static_cast<char>((v * 255 + static_cast<unsigned>(maxValue) / 2) / static_cast<unsigned>(maxValue));
  }
  image.data = std::move(narrow);
  image.offset = 0;
  image.stride = static_cast<size_t>(image.width) * 3;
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
    testsupport::LayDemoGame(root);
  }
  void TearDown() override {
    for (pid_t pid : running_) Stop(pid, SIGKILL);
    fs::remove_all(root);
  }

  // Starts `argv` in the test folder with the given variables added to the environment; its
  // output goes to `outName` in the folder, and with `fd3` the file of that name is its fd 3.
  // -1 when it cannot start.
  pid_t Start(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& outName,
              const std::string& fd3 = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    const std::string out = (root / outName).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string third = (root / fd3).string();
    if (!fd3.empty()) posix_spawn_file_actions_addopen(&actions, 3, third.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  // Waits up to `limit` for the end of `pid`; its exit status (-1 for a signal), or nullopt while
  // it still runs.
  std::optional<int> WaitEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Sends `signal` and waits for the end (a deadline that only catches a hang); the exit status,
  // or -1.
  int Stop(pid_t pid, int signal) {
    ::kill(pid, signal);
    if (std::optional<int> status = WaitEnd(pid, Hang(30))) return *status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
    return -1;
  }
  // Runs a tool to its end (or a hang); its exit code, or -1.
  int RunTool(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& outName) {
    pid_t pid = Start(std::move(argv), env, outName);
    if (pid < 0) return -1;
    if (std::optional<int> status = WaitEnd(pid, Hang(30))) return *status;
    Stop(pid, SIGKILL);
    return -1;
  }

  // The saved frames so far by number ("SDL_window<id>-<number>.bmp"), without the newest (it
  // may still be being written).
  std::map<long, fs::path> SavedFrames() const {
    std::map<long, fs::path> frames;
    for (const fs::directory_entry& e : fs::directory_iterator(root)) {
      const std::string name = e.path().filename().string();
      const size_t dash = name.rfind('-');
      if (e.path().extension() != ".bmp" || dash == std::string::npos) continue;
      frames[std::strtol(name.c_str() + dash + 1, nullptr, 10)] = e.path();
    }
    if (!frames.empty()) frames.erase(std::prev(frames.end()));
    return frames;
  }
  // Runs Game headless, saving every frame, and shows each frame in order to `look` (then deletes
  // it) until `look` returns false or the run hangs; Game's exit status after SIGTERM.
  int RunHeadless(const std::function<bool(long, const Image&)>& look) {
    const pid_t game = Start({(root / "Game").string()},
                             {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "LANG=C"},
                             "game.txt");
    EXPECT_GT(game, 0);
    if (game <= 0) return -1;
    // A loaded machine may take long to start the sanitized build.
    const auto deadline = std::chrono::steady_clock::now() + grux_test::HangDeadline(90);
    bool more = true;
    while (more && std::chrono::steady_clock::now() < deadline) {
      for (const auto& [number, path] : SavedFrames()) {
        std::optional<Image> frame = more ? ReadBmp(path) : std::nullopt;
        fs::remove(path);
        if (frame) more = look(number, *frame);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Stop(game, SIGTERM);
  }

  static std::chrono::milliseconds Hang(double seconds) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(grux_test::HangDeadline(seconds));
  }

  fs::path root;
  std::vector<pid_t> running_;
};

// The map shows once the hedge of the garden's corner (3, 3) is on screen where the start view
// puts it.
bool MapShows(const Image& frame) {
  return frame.At(3 * kTile - kOriginX + kTile / 2, 3 * kTile - kOriginY + kTile / 2) == kHedgeFill;
}

// The leftmost pixel of the villager's body on the cells of its route, -1 when not seen.
int VillagerLeft(const Image& frame) {
  const int routeX = demo::kVillagerX * kTile - kOriginX, routeY = demo::kVillagerY * kTile - kOriginY;
  auto body = frame.Find(kVillagerBody, routeX, routeY, routeX + (demo::kVillagerRouteTiles + 1) * kTile, routeY + kTile);
  if (body.empty()) return -1;
  int left = body.front().first;
  for (auto [x, y] : body) left = std::min(left, x);
  return left;
}

TEST_F(MapFrames, DummyDriverFramesShowTilesWaterFramesAndTheVillagerWalkingFromTheStart) {
  // Pond and the player's cell on the start view, in screen pixels.
  const int pondX = demo::kPondX * kTile - kOriginX, pondY = demo::kPondY * kTile - kOriginY;
  const int heroX = demo::kStartX * kTile - kOriginX, heroY = demo::kStartY * kTile - kOriginY;
  std::set<std::pair<int, int>> glints;  // first glint pixel of each water frame seen
  std::set<int> villagerPlaces;          // within the map's first 4 s (240 frames), no key pressed
  long firstMapFrame = -1;
  int mapFrames = 0;
  const int status = RunHeadless([&](long number, const Image& frame) {
    if (!MapShows(frame)) return true;
    if (firstMapFrame < 0) firstMapFrame = number;
    ++mapFrames;
    SCOPED_TRACE("frame " + std::to_string(number));
    // Tiles: the hero stands on the path's column, the path row runs below it.
    EXPECT_EQ(frame.At(heroX + kTile / 2, heroY + 8), kHeroBody);
    EXPECT_EQ(frame.At(heroX - 2 * kTile + 4, heroY + kTile + 16), kPath);
    // Water: plain fill in the pond's middle, the glint somewhere in it.
    EXPECT_EQ(frame.At(pondX + kTile, pondY + kTile), kWaterFill);
    auto glint = frame.Find(kWaterGlint, pondX, pondY, pondX + 2 * kTile, pondY + 2 * kTile);
    EXPECT_FALSE(glint.empty());
    if (!glint.empty()) glints.insert(glint.front());
    const int villager = VillagerLeft(frame);
    if (villager >= 0 && number - firstMapFrame < 240) villagerPlaces.insert(villager);
    // Done once both motions are seen (the villager's within its first 4 s).
    const bool villagerSeen = villagerPlaces.size() >= 2 || number - firstMapFrame >= 240;
    return !villagerSeen || glints.size() < 2;
  });
  EXPECT_EQ(status, 0) << ReadWholeFile(root / "game.txt.err");
  EXPECT_GE(mapFrames, 3);
  EXPECT_GE(glints.size(), 2u) << "the water kept one frame";
  EXPECT_GE(villagerPlaces.size(), 2u) << "the villager stood still through the map's first 4 s";
}

// The notice board's page, made automatic with a wait in place of its message, lays the mist:
// every part of the view then shows the mist's colour over what was there before.
TEST_F(MapFrames, TheMistCoversTheWholeView) {
  ASSERT_TRUE(e2etest::EditDemoMap(root / "Data", [](MapData& field) {
    bool found = false;
    for (MapEventRecord& e : field.events) {
      if (e.id != demo::kNoticeBoardId) continue;
      EventPage& page = e.pages.at(0);
      page.conditions.triggerType = 1;
      for (EventCommand& c : page.commands)
        if (!c.args.empty() && c.args[0] == CommandCode::kShowMessage) {
          c.args = {CommandCode::kWait, 90};
          c.strings.clear();
        }
      found = true;
    }
    return found;
  }));
  auto blend = [](int under, int mist) { return under + (mist - under) * demo::kMistOpacity / 255; };
  const Rgb hedgeMisty{blend(kHedgeFill.r, demo::kMistRed), blend(kHedgeFill.g, demo::kMistGreen),
                       blend(kHedgeFill.b, demo::kMistBlue)};
  auto near = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6; };
  const int hedgeX = 3 * kTile - kOriginX + kTile / 2, hedgeY = 3 * kTile - kOriginY + kTile / 2;
  std::optional<Image> before, misty;
  const int status = RunHeadless([&](long, const Image& frame) {
    if (MapShows(frame)) before = frame;
    else if (before && near(frame.At(hedgeX, hedgeY), hedgeMisty)) misty = frame;
    return !misty;
  });
  EXPECT_EQ(status, 0) << ReadWholeFile(root / "game.txt.err");
  ASSERT_TRUE(before) << "the map never showed";
  ASSERT_TRUE(misty) << "the mist never lay over the garden's corner";
  // A grid over the whole view; a few points may differ by the villager's or the water's motion.
  int points = 0, covered = 0;
  std::string uncovered;
  for (int y = 8; y < 480; y += 40)
    for (int x = 8; x < 640; x += 40) {
      const Rgb u = before->At(x, y), m = misty->At(x, y);
      ++points;
      if (near(m, Rgb{blend(u.r, demo::kMistRed), blend(u.g, demo::kMistGreen), blend(u.b, demo::kMistBlue)})) ++covered;
      else uncovered += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  EXPECT_GE(covered * 10, points * 9) << covered << " of " << points << "; not at" << uncovered;
  EXPECT_TRUE(near(misty->At(632, 472), Rgb{blend(before->At(632, 472).r, demo::kMistRed),
                                             blend(before->At(632, 472).g, demo::kMistGreen),
                                             blend(before->At(632, 472).b, demo::kMistBlue)}))
      << "the view's far corner";
}

// A real window under Xvfb, with keys sent through XTEST to the focused window (a key sent to a
// window directly would be synthetic) and screenshots taken by ImageMagick.
class WindowedGame : public MapFrames {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh adds xvfb, xdotool, imagemagick)";
    MapFrames::SetUp();
    // The server picks a free display and writes its number to fd 3.
    server = Start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, "xvfb.txt",
                   "display.txt");
    ASSERT_GT(server, 0);
    grux_test::WaitUntil([&] {
      std::string number = ReadWholeFile(root / "display.txt");
      if (!number.empty() && number.back() == '\n') display = std::string(":") + number.substr(0, number.size() - 1);
      return !display.empty();
    }, 30, std::chrono::milliseconds(50));
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << ReadWholeFile(root / "xvfb.txt.err");
    env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "LANG=C"};
    game = Start({(root / "Game").string()}, env, "game.txt");
    ASSERT_GT(game, 0);
    grux_test::WaitUntil([&] {
      if (RunTool({"xdotool", "search", "--onlyvisible", "--name", demo::kTitle}, env, "window.txt") == 0) {
        std::string found = ReadWholeFile(root / "window.txt");
        window = found.substr(0, found.find('\n'));
      }
      return !window.empty();
    }, 60, std::chrono::milliseconds(250));
    ASSERT_FALSE(window.empty()) << "no window named " << demo::kTitle;
    // The map, with the greeting gone: the well's roof shows in its own colour, not under the
    // message's backdrop.
    grux_test::WaitUntil([&] {
      std::optional<Image> shot = Screenshot();
      if (shot && MapShows(*shot)) wellAtStart = WellRoof(*shot);
      if (wellAtStart) LearnLandmarks(*shot);
      return wellAtStart.has_value();
    }, 90, std::chrono::milliseconds(250));
    ASSERT_TRUE(wellAtStart) << "the map never showed without the greeting";
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, env, "focus.txt"), 0);
  }
  void TearDown() override {
    if (server > 0) Stop(server, SIGTERM);
    MapFrames::TearDown();
  }

  std::optional<Image> Screenshot() {
    if (RunTool({"import", "-window", window, "-depth", "8", "ppm:shot.ppm"}, env, "import.txt") != 0) return std::nullopt;
    return ReadPpm(root / "shot.ppm");
  }
  // The top-left corner of the well's roof on the screen.
  static std::optional<std::pair<int, int>> WellRoof(const Image& shot) {
    auto roof = shot.Find(kWellRoof, 0, 0, shot.width, shot.height);
    if (roof.empty()) return std::nullopt;
    std::pair<int, int> corner = roof.front();
    for (auto [x, y] : roof) corner = {std::min(corner.first, x), std::min(corner.second, y)};
    return corner;
  }
  // The screen's top-left corner of the pixels of `c` (or of `c` under the mist) in the region, with
  // their bounding box's size; nothing when fewer than `least` are seen.
  struct Box {
    int x, y, width, height;
  };
  static std::optional<Box> Lit(const Image& shot, Rgb c, int least, int x0 = 0, int y0 = 0, int x1 = 640,
                                int y1 = 480) {
    const Rgb misted = Misted(c);
    int count = 0, left = x1, top = y1, right = x0 - 1, bottom = y0 - 1;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) {
        const Rgb p = shot.At(x, y);
        if (p != c && !Near(p, misted, 6)) continue;
        ++count;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
    if (count < least) return std::nullopt;
    return Box{left, top, right - left + 1, bottom - top + 1};
  }
  static bool Near(Rgb a, Rgb b, int within) {
    return std::abs(a.r - b.r) <= within && std::abs(a.g - b.g) <= within && std::abs(a.b - b.b) <= within;
  }
  static Rgb Misted(Rgb c) {
    auto blend = [](int under, int mist) { return under + (mist - under) * demo::kMistOpacity / 255; };
    return Rgb{blend(c.r, demo::kMistRed), blend(c.g, demo::kMistGreen), blend(c.b, demo::kMistBlue)};
  }
  // Figures that stand still on the field (the well's roof, the door's frame): where each stood on
  // the screen at the start, when the view's origin was (kOriginX, kOriginY), and its size there. A
  // figure partly hidden (by the player, or the screen's edge) keeps no size and is not used.
  struct Landmark {
    Rgb colour;
    Box atStart;
  };
  void LearnLandmarks(const Image& shot) {
    for (Rgb c : {kWellRoof, kDoorFrame})
      if (std::optional<Box> b = Lit(shot, c, 40)) landmarks.push_back({c, *b});
    hero = Lit(shot, kHeroBody, 100);
  }
  // The view's origin in map pixels, from whichever landmark shows whole.
  std::optional<std::pair<int, int>> ViewOrigin(const Image& shot) const {
    for (const Landmark& l : landmarks) {
      std::optional<Box> b = Lit(shot, l.colour, 40);
      if (b && b->width == l.atStart.width && b->height == l.atStart.height)
        return std::pair<int, int>{kOriginX + l.atStart.x - b->x, kOriginY + l.atStart.y - b->y};
    }
    return std::nullopt;
  }
  // The player's place on the field in half tiles, from where its body stands on the screen and the
  // view's origin (the view stops at the map's edges, so the body is not always in the middle);
  // nothing while anything moves. A short tap on a busy machine may stop the player half a tile from
  // a cell, so whole cells alone would mislead.
  std::optional<std::pair<int, int>> PlayerHalfCell() {
    std::optional<std::pair<int, int>> seen[2];
    for (std::optional<std::pair<int, int>>& place : seen) {
      std::optional<Image> shot = Screenshot();
      if (!shot || !hero) return std::nullopt;
      std::optional<std::pair<int, int>> origin = ViewOrigin(*shot);
      std::optional<Box> body = Lit(*shot, kHeroBody, 100);
      if (!origin || !body) return std::nullopt;
      constexpr int kHalf = kTile / 2;
      const int dx = origin->first + body->x - (kOriginX + hero->x), dy = origin->second + body->y - (kOriginY + hero->y);
      if (dx % kHalf != 0 || dy % kHalf != 0) return std::nullopt;
      place = std::pair<int, int>{2 * demo::kStartX + dx / kHalf, 2 * demo::kStartY + dy / kHalf};
    }
    if (seen[0] != seen[1]) return std::nullopt;
    return seen[0];
  }
  // Holds `key` briefly (by default shorter than a step takes) so that the game starts one step.
  void Tap(const std::string& key, int holdMs = 80) {
    ASSERT_EQ(RunTool({"xdotool", "keydown", key}, env, "key.txt"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    ASSERT_EQ(RunTool({"xdotool", "keyup", key}, env, "key.txt"), 0);
  }
  // Steps until the player stands on (x, y): each step is checked on the screen and repeated when
  // the game missed it or stopped half a tile off.
  void WalkTo(int x, int y) {
    const std::pair<int, int> target{2 * x, 2 * y};
    // A step the game missed is tapped again: room for a few misses on every half tile of the way.
    std::optional<std::pair<int, int>> from;
    int attempts = 60;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      std::optional<std::pair<int, int>> at;
      grux_test::WaitUntil([&] { return (at = PlayerHalfCell()).has_value(); }, 30, std::chrono::milliseconds(0));
      ASSERT_TRUE(at) << "the view never came to rest";
      if (*at == target) return;
      if (!from) {
        from = at;
        attempts += 4 * (std::abs(at->first - target.first) + std::abs(at->second - target.second));
      }
      ASSERT_NO_FATAL_FAILURE(Tap(at->second < target.second   ? "Down"
                                  : at->second > target.second ? "Up"
                                  : at->first < target.first   ? "Right"
                                                               : "Left"));
    }
    FAIL() << "the player never reached (" << x << ", " << y << ")";
  }
  // Screenshots until `seen` holds or `until` passes.
  bool SeenBefore(std::chrono::steady_clock::time_point until, const std::function<bool(const Image&)>& seen) {
    do {
      std::optional<Image> shot = Screenshot();
      if (shot && seen(*shot)) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  pid_t server = -1, game = -1;
  std::string display, window;
  std::vector<std::string> env;
  std::optional<std::pair<int, int>> wellAtStart;
  std::vector<Landmark> landmarks;
  std::optional<Box> hero;  // the player's body on the screen at the start
};

Rgb Colour(uint32_t argb) {
  return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
}

TEST_F(WindowedGame, APlayerWalksToEachShowcaseAndConfirmsIt) {
  ASSERT_FALSE(landmarks.empty()) << "neither the well nor the door showed at the start";
  ASSERT_TRUE(hero) << "the player did not show at the start";
  ASSERT_EQ(RunTool({"xdotool", "getwindowname", window}, env, "name.txt"), 0);
  EXPECT_EQ(ReadWholeFile(root / "name.txt").rfind(std::string(demo::kTitle) + " v1", 0), 0u)
      << "the caption: " << ReadWholeFile(root / "name.txt");

  using Shows = std::function<bool(const Image&)>;
  auto iconAt = [](Rgb icon, int x, int y) -> Shows {
    return [icon, x, y](const Image& shot) { return shot.Find(icon, x, y, x + 64, y + 64).size() >= 300; };
  };
  // A message is open: the dark backdrop the demo lays behind it shows, where the text stands by
  // default or where the notice board puts it. Its top-left corner, or nothing.
  auto backdrop = [](const Image& shot) -> std::optional<std::pair<int, int>> {
    const std::pair<int, int> places[] = {{demo::kBackdropX, demo::kBackdropY},
                                          {demo::kNoticeTextX - demo::kBackdropInset, demo::kNoticeTextY - demo::kBackdropInset}};
    for (auto [left, top] : places) {
      int dark = 0, all = 0;
      for (int y : {top + 3, top + demo::kBackdropHeight - 4})
        for (int x = left + 3; x < demo::kScreenWidth - demo::kBackdropInset - 3; x += 8, ++all) {
          const Rgb p = shot.At(x, y);
          // Dark blue (the window over the backdrop): no grass, path or water of the field.
          dark += p.r < 100 && p.g < 120 && p.b < 170 && p.b > p.r + 20;
        }
      if (dark * 10 >= all * 9) return std::pair<int, int>{left, top};
    }
    return std::nullopt;
  };
  const Shows windowOpen = [&](const Image& shot) { return backdrop(shot).has_value(); };
  const Shows messageWithIcon1 = [&](const Image& shot) {
    return windowOpen(shot) && iconAt(kIcon1, demo::kBackdropX, demo::kBackdropY)(shot);
  };
  // The name prompt's dark blue strip, over the field's light grass and path.
  const Shows namePrompt = [](const Image& shot) {
    int dark = 0, all = 0;
    for (int y = demo::kNamePromptY - 4; y < demo::kNamePromptY + 60; y += 8)
      for (int x = demo::kNamePromptX - 6; x < demo::kNamePromptX + 360; x += 12, ++all) {
        const Rgb p = shot.At(x, y);
        dark += p.r < 100 && p.g < 120 && p.b < 170 && p.b > p.r + 20;
      }
    return dark * 10 >= all * 7;  // the prompt's words and the entry field stand on it
  };
  // A choice is open: its cursor (either animation frame) shows.
  const Shows choiceOpen = [](const Image& shot) {
    return shot.Find(Rgb{0xE0, 0x00, 0xE0}, 0, 0, 640, 480).size() + shot.Find(Rgb{0xD0, 0x00, 0xD0}, 0, 0, 640, 480).size() >=
           100;
  };
  const Shows busy = [&](const Image& shot) { return windowOpen(shot) || choiceOpen(shot) || namePrompt(shot); };
  auto saved = [&](const char* name) {
    return [this, name](const Image&) { return fs::exists(root / "Save" / name) || fs::exists(root / "Data" / "Save" / name); };
  };
  // Samples of the screen that meet `test`, one in 8 x 8 pixels.
  auto share = [](const Image& shot, const std::function<bool(Rgb)>& test) {
    int met = 0;
    for (int y = 4; y < 480; y += 8)
      for (int x = 4; x < 640; x += 8) met += test(shot.At(x, y));
    return met;
  };
  constexpr int kSamples = 80 * 60;
  const Shows night = [&](const Image& shot) {
    return share(shot, [](Rgb p) { return p == kNightField || Near(p, Misted(kNightField), 6); }) >= kSamples / 4;
  };
  // The house: no figure of the field, and its floor under the warm tone (the path's colour, or
  // the mist's greys over it, would not be this red and yellow).
  const Shows inHouse = [&](const Image& shot) {
    return !ViewOrigin(shot) && share(shot, [](Rgb p) { return p.r > p.g + 30 && p.g > p.b + 60; }) >= kSamples / 2;
  };
  // The mist lies over the field: the well's roof shows, only in its misted colour.
  const Shows misted = [](const Image& shot) {
    auto roof = shot.Find(kWellRoof, 0, 0, 640, 480);
    std::optional<Box> any = Lit(shot, kWellRoof, 40);
    return roof.empty() && any.has_value();
  };

  // Presses `key` until `shows` holds: a press the game missed (it came between two slow frames,
  // or while a turn was still being read) is pressed again while nothing shows.
  auto pressUntil = [&](const char* what, const std::string& key, const Shows& shows) {
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + grux_test::HangDeadline(90);
    bool shown = false;
    int presses = 0;
    while (!shown && std::chrono::steady_clock::now() < until) {
      Tap(key, 250);
      ++presses;
      shown = SeenBefore(std::min(until, std::chrono::steady_clock::now() + grux_test::HangDeadline(15)), shows);
    }
    std::printf("%s: shown after %.1f s and %d press(es)\n", what, grux_test::SecondsSince(start), presses);
    std::fflush(stdout);
    return shown;
  };
  // The pixels of an open message's first lines, to tell one message from the next.
  auto windowText = [&](const Image& shot) {
    std::string text;
    std::optional<std::pair<int, int>> at = backdrop(shot);
    if (!at) return text;
    for (int y = at->second + 8; y < at->second + 64; ++y)
      for (int x = at->first + 8; x < at->first + 320; ++x) {
        const Rgb p = shot.At(x, y);
        text.push_back(static_cast<char>(p.r ^ p.g ^ p.b));
      }
    return text;
  };
  // Confirms the messages, choices (their first row) and the name entry of what runs until nothing
  // is open in two screenshots in a row (a gap between two messages shows in one at most). A press
  // waits for the window's text to stop changing (it may still be typed out), and is pressed
  // again when nothing changed after it.
  auto closeWindows = [&](const char* what) {
    const auto until = std::chrono::steady_clock::now() + grux_test::HangDeadline(120);
    int idle = 0, presses = 0;
    std::string shown;
    while (idle < 2 && std::chrono::steady_clock::now() < until) {
      std::optional<Image> shot = Screenshot();
      if (!shot) continue;
      if (!busy(*shot)) {
        ++idle;
        continue;
      }
      idle = 0;
      std::string text = windowText(*shot);
      if (text != shown) {  // new, or still being typed: look again
        shown = text;
        continue;
      }
      // The name entry is left with Escape: the sign then answers without a name.
      Tap(namePrompt(*shot) && !windowOpen(*shot) ? "Escape" : "Return", 120);
      ++presses;
      SeenBefore(std::min(until, std::chrono::steady_clock::now() + grux_test::HangDeadline(15)),
                 [&](const Image& after) { return !busy(after) || windowText(after) != shown; });
    }
    std::printf("%s: windows closed after %d press(es)\n", what, presses);
    EXPECT_GE(idle, 2) << what << ": a window stayed open";
  };
  auto gone = [&](const char* what, const Shows& shows) {
    EXPECT_TRUE(SeenBefore(std::chrono::steady_clock::now() + grux_test::HangDeadline(60),
                           [&](const Image& shot) { return !shows(shot) && ViewOrigin(shot); }))
        << what << " stayed on screen";
  };
  auto walk = [&](std::initializer_list<std::pair<int, int>> way) {
    for (auto [x, y] : way) WalkTo(x, y);
  };

  // The pictures and music below the path: each blocks the step down, so the player turns to face
  // it (held long enough for a slow frame to see it: it cannot step), then confirms; a confirm while
  // the showcase runs starts nothing. Each cleans up after itself.
  const struct {
    const char* name;
    int x;
    Shows shows;
  } below[] = {
      {"picture gallery", demo::kGalleryX,
       // Picture 1's red quadrant (64 x 64 or more), not the easels' small canvases; or picture 2,
       // the red square shown with it (its brightness 200 draws pure red), which stays about
       // three seconds where picture 1 stays one (a screenshot on a loaded machine may take
       // longer than that).
       [](const Image& shot) {
         return shot.Find(Colour(demo::kQuadrantColours[0]), 0, 0, 640, 480).size() >= 2000 ||
                shot.Find(Rgb{255, 0, 0}, demo::kSquareX, demo::kSquareY, demo::kSquareX + 64, demo::kSquareY + 32)
                        .size() >= 2000;
       }},
      {"music box", demo::kMusicBoxX, iconAt(kIcon3, demo::kCaptionX - 8, demo::kCaptionY - 8)},
      {"piano", demo::kPianoX, iconAt(kIcon2, demo::kCaptionX - 8, demo::kCaptionY - 8)},
  };
  for (const auto& s : below) {
    SCOPED_TRACE(s.name);
    ASSERT_NO_FATAL_FAILURE(WalkTo(s.x, demo::kStartY + 1));
    ASSERT_NO_FATAL_FAILURE(Tap("Down", 250));
    ASSERT_TRUE(pressUntil(s.name, "Return", s.shows)) << "never showed";
    gone(s.name, s.shows);
  }
  {
    // The well, between the music box and the piano: it holds the map's picture still for a moment,
    // which a screenshot cannot tell from a map at rest; it answers and lets the player walk on.
    SCOPED_TRACE("well");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kWellX, demo::kStartY + 1}, {demo::kWellX, demo::kWellY - 1}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Down", 250));
    ASSERT_NO_FATAL_FAILURE(Tap("Return", 250));
  }
  {
    // The second easel, north-west of the start: its string picture leads with icon 1.
    SCOPED_TRACE("second easel");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kEaselX, demo::kEaselY + 1}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Up", 250));
    const Shows easel = iconAt(kIcon1, demo::kShowcaseTextX - 8, demo::kShowcaseTextY - 8);
    ASSERT_TRUE(pressUntil("second easel", "Return", easel)) << "never showed";
    gone("second easel", easel);
  }
  {
    // The ledger board: three messages, and the ledger exported beside the game.
    SCOPED_TRACE("ledger");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kEaselX + 1, demo::kEaselY + 1}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Up", 250));
    ASSERT_TRUE(pressUntil("ledger", "Return", windowOpen)) << "never showed";
    closeWindows("ledger");
    EXPECT_TRUE(saved("ledger.csv")(Image{})) << "no ledger.csv";
  }
  {
    // The sign: its words lead with icon 1, then the choice (its first row), the answer and the
    // name entry (confirmed empty: the answer without a name).
    SCOPED_TRACE("sign");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kStartX + 1, demo::kStartY}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Up", 250));
    ASSERT_TRUE(pressUntil("sign", "Return", messageWithIcon1)) << "never showed";
    closeWindows("sign");
  }
  {
    // The notice board: its words (icon 2) at (200, 40), then the mist over the field.
    SCOPED_TRACE("notice board");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kNoticeBoardX, demo::kNoticeBoardY + 1}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Up", 250));
    ASSERT_TRUE(pressUntil("notice board", "Return", [&](const Image& shot) {
      return windowOpen(shot) && iconAt(kIcon2, demo::kNoticeTextX - 8, demo::kNoticeTextY - 8)(shot);
    })) << "never showed";
    closeWindows("notice board");
    EXPECT_TRUE(SeenBefore(std::chrono::steady_clock::now() + grux_test::HangDeadline(60), misted))
        << "no mist over the well";
  }
  {
    // The door, confirmed standing on it: the house with its own look (no mist, toned warm); the gap
    // in its south wall leads back out, below the door, where the mist is back.
    SCOPED_TRACE("house");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kHouseDoorX, demo::kHouseDoorY}}));
    ASSERT_TRUE(pressUntil("house", "Return", inHouse)) << "never entered the house";
    // Down until the field shows again (the house's own showcase holds the player a while).
    const auto until = std::chrono::steady_clock::now() + grux_test::HangDeadline(120);
    bool out = false;
    while (!out && std::chrono::steady_clock::now() < until) {
      Tap("Down", 120);
      out = SeenBefore(std::min(until, std::chrono::steady_clock::now() + grux_test::HangDeadline(5)),
                       [&](const Image& shot) { return ViewOrigin(shot).has_value(); });
    }
    ASSERT_TRUE(out) << "never left the house";
    std::optional<std::pair<int, int>> at;
    grux_test::WaitUntil([&] { return (at = PlayerHalfCell()).has_value(); }, 30, std::chrono::milliseconds(0));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->first, 2 * demo::kHouseDoorX) << "not back by the door";
    EXPECT_GE(at->second, 2 * (demo::kHouseDoorY + 1)) << "not back below the door";
    EXPECT_TRUE(SeenBefore(std::chrono::steady_clock::now() + grux_test::HangDeadline(30), misted))
        << "the mist did not come back";
  }
  {
    // The save stone: its greeting, Save (the choice's first row) and its confirmation; slot 1 on
    // disk.
    SCOPED_TRACE("save stone");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kSaveStoneX, demo::kSaveStoneY + 1}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Up", 250));
    ASSERT_TRUE(pressUntil("save stone", "Return", windowOpen)) << "never showed";
    closeWindows("save stone");
    EXPECT_TRUE(SeenBefore(std::chrono::steady_clock::now() + grux_test::HangDeadline(30), saved("SaveData01.sav")))
        << "slot 1 was not saved";
  }
  {
    // The stepping stone pushes the player on a tile up.
    SCOPED_TRACE("stepping stone");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kStoneX, demo::kStartY}, {demo::kStoneX, demo::kStoneY + 1}}));
    const std::pair<int, int> pushed{2 * demo::kStoneX, 2 * (demo::kStoneY - 1)};
    std::optional<std::pair<int, int>> at;
    // A tap the game missed, or one that stopped half a tile short of the stone, is tapped again.
    for (int tries = 0; tries < 20 && at != pushed; ++tries) {
      Tap("Up", 120);
      grux_test::WaitUntil([&] { return (at = PlayerHalfCell()).has_value(); }, 30, std::chrono::milliseconds(0));
      if (at && at->second <= pushed.second) break;
    }
    EXPECT_EQ(at, pushed) << "the stone did not push the player on";
  }
  {
    // The news board, faced from the west (the camera stone stands below it): its message (the
    // download failed or showed the news, by whatever answers on its port).
    SCOPED_TRACE("news board");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kStoneX + 1, demo::kStoneY - 1}, {demo::kCameraStoneX - 1, demo::kCameraStoneY - 1}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Right", 250));
    ASSERT_TRUE(pressUntil("news board", "Return", windowOpen)) << "never showed";
    closeWindows("news board");
  }
  {
    // The camera stone, confirmed standing on it: the screenshot beside the game.
    SCOPED_TRACE("camera stone");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kCameraStoneX - 1, demo::kCameraStoneY}, {demo::kCameraStoneX, demo::kCameraStoneY}}));
    ASSERT_TRUE(pressUntil("camera stone", "Return", saved("camera.png"))) << "no screenshot";
  }
  {
    // The lantern switch: night, and day again.
    SCOPED_TRACE("lantern switch");
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kLanternSwitchX, demo::kLanternSwitchY}}));
    ASSERT_TRUE(pressUntil("night", "Return", night)) << "never night";
    ASSERT_TRUE(pressUntil("day", "Return", [&](const Image& shot) { return !night(shot) && ViewOrigin(shot); }))
        << "never day again";
  }
  {
    // West, round the showcases and the hedge by row 13: the cat joins (its basket stays, its fur follows the player),
    // the position sign speaks, and at the basket the cat leaves.
    SCOPED_TRACE("cat");
    const int catX = demo::kCatX, catY = demo::kCatY;
    ASSERT_NO_FATAL_FAILURE(walk({{demo::kLanternSwitchX, demo::kStartY + 1},
                                  {demo::kPianoX + 1, demo::kStartY + 1},
                                  {demo::kPianoX + 1, demo::kShowcaseSignY + 1},
                                  {catX + 1, demo::kShowcaseSignY + 1},
                                  {catX + 1, catY}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Left", 250));
    // The rug the cat rolls out: its fill (the water's blue) over its cells.
    const Shows rug = [&](const Image& shot) {
      std::optional<std::pair<int, int>> origin = ViewOrigin(shot);
      if (!origin) return false;
      const int left = demo::kRugX * kTile - origin->first, top = demo::kRugY * kTile - origin->second;
      return Lit(shot, kWaterFill, 3000, left, top, left + demo::kRugWidth * kTile, top + demo::kRugHeight * kTile)
          .has_value();
    };
    ASSERT_TRUE(pressUntil("cat joins", "Return", rug)) << "the cat never rolled out its rug";
    const Shows basket = [](const Image& shot) { return Lit(shot, kBasketCushion, 40).has_value(); };
    SCOPED_TRACE("position sign");
    ASSERT_NO_FATAL_FAILURE(walk({{catX + 1, catY - 1}, {demo::kPositionSignX, demo::kPositionSignY + 1}}));
    // The cat follows the player; its basket stays where it sat.
    EXPECT_TRUE(SeenBefore(std::chrono::steady_clock::now() + grux_test::HangDeadline(30), basket)) << "no basket";
    ASSERT_NO_FATAL_FAILURE(Tap("Up", 250));
    ASSERT_TRUE(pressUntil("position sign", "Return", windowOpen)) << "never showed";
    closeWindows("position sign");
    SCOPED_TRACE("cat leaves");
    ASSERT_NO_FATAL_FAILURE(walk({{catX + 1, catY - 1}, {catX + 1, catY}}));
    ASSERT_NO_FATAL_FAILURE(Tap("Left", 250));
    ASSERT_TRUE(pressUntil("cat leaves", "Return", [&](const Image& shot) { return !basket(shot) && ViewOrigin(shot); }))
        << "the cat never left";
    // Away from it, the cat sits in its place again, and no basket shows.
    ASSERT_NO_FATAL_FAILURE(walk({{catX + 1, catY - 1}}));
    EXPECT_TRUE(SeenBefore(std::chrono::steady_clock::now() + grux_test::HangDeadline(30),
                           [&](const Image& shot) { return !basket(shot) && Lit(shot, kCatFur, 40); }))
        << "the cat did not go back to its place";
  }
  EXPECT_FALSE(WaitEnd(game, std::chrono::milliseconds(0))) << "the game ended: " << ReadWholeFile(root / "game.txt.err");
}

// The window manager's close button: a WM_DELETE_WINDOW message to the window. The game ends in
// order: exit code 0 and the settings written on the way out. How long it took is printed, not
// limited (it depends on the machine's load).
TEST_F(WindowedGame, TheCloseButtonEndsTheGameInOrder) {
  // The settings file was written at the start; it is written again on the way out.
  const fs::path settings = root / "Game.ini";
  ASSERT_TRUE(fs::exists(settings));
  fs::remove(settings);
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
  message.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  message.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, message.xclient.window, False, NoEventMask, &message);
  XFlush(x);
  const auto sent = std::chrono::steady_clock::now();
  std::optional<int> status = WaitEnd(game, Hang(30));
  const double took = grux_test::SecondsSince(sent);
  XCloseDisplay(x);
  std::printf("the game ended %.3f s after the close message\n", took);
  ASSERT_TRUE(status) << "still running " << took << " s after the close message";
  EXPECT_EQ(*status, 0) << ReadWholeFile(root / "game.txt.err");
  ASSERT_TRUE(fs::exists(settings)) << "the settings were not written on the way out";
  EXPECT_FALSE(ReadWholeFile(settings).empty());
}

// `xdotool windowclose` destroys the window from outside: the game ends as if it were closed.
TEST_F(WindowedGame, AWindowDestroyedFromOutsideEndsTheGameLikeAClosedOne) {
  ASSERT_EQ(RunTool({"xdotool", "windowclose", window}, env, "close.txt"), 0);
  std::optional<int> status = WaitEnd(game, Hang(30));
  ASSERT_TRUE(status) << "still running long after its window was destroyed";
  const std::string errors = ReadWholeFile(root / "game.txt.err");
  EXPECT_EQ(*status, 0) << errors;
  EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
}

}  // namespace
