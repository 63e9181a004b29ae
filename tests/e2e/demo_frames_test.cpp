// Game headless on the demo with SDL's dummy video driver saving every presented frame: the
// picture gallery's states appear in the frames in order. Frames are read and deleted while the game
// runs, so that at most a few of them (0.9 MB each) are on disk at a time. A second run starts the
// second pictures showcase at once and looks for its string picture.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/support/demo_folder.h"
#include "tests/support/spawn_game.h"
#include "tests/support/test_deadline.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <map>
#include <thread>

#include "tests/support/demo_map_edit.h"
#include "tests/e2e/saved_image.h"
#include "tools/writers/demo_game_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// What one frame shows of the pictures page.
struct FrameState {
  bool shown = false;   // the quadrants unturned at (320, 240)
  bool turned = false;  // the quadrants turned a quarter at (480, 240), with the square and the window
  bool gone = false;    // picture 1 erased, the square and the window still there
};

using e2etest::SavedImage;

// The four pixels `d` pixels diagonally away from (x, y): top left, top right, bottom left, bottom right.
std::array<uint32_t, 4> Around(const SavedImage& f, int x, int y, int d) {
  return {f.Pixel(x - d, y - d), f.Pixel(x + d, y - d), f.Pixel(x - d, y + d), f.Pixel(x + d, y + d)};
}

constexpr uint32_t Colour(int quadrant) { return demo::kQuadrantColours[quadrant] & 0xFFFFFFu; }

FrameState Classify(const SavedImage& f) {
  auto quadrant = [](uint32_t c) {
    for (int q = 0; q < 4; ++q)
      if (c == Colour(q)) return true;
    return false;
  };
  const uint32_t square = f.Pixel(demo::kSquareX + 32, demo::kSquareY + 16);
  const bool squareShown = (square >> 16) >= 200 && ((square >> 8) & 0xFF) <= 40 && (square & 0xFF) <= 40;
  const uint32_t window = f.Pixel(demo::kWindowX + 100, demo::kWindowY + 40);
  const uint32_t beside = f.Pixel(demo::kWindowX - 20, demo::kWindowY + 40);
  const bool windowShown = window != beside;
  FrameState s;
  s.shown = Around(f, 320, 240, 32) == std::array<uint32_t, 4>{Colour(0), Colour(1), Colour(2), Colour(3)};
  s.turned = squareShown && windowShown &&
             Around(f, 480, 240, 48) == std::array<uint32_t, 4>{Colour(2), Colour(0), Colour(3), Colour(1)};
  bool any = false;
  for (uint32_t c : Around(f, 480, 240, 48)) any = any || quadrant(c);
  for (uint32_t c : Around(f, 320, 240, 32)) any = any || quadrant(c);
  s.gone = squareShown && windowShown && !any;
  return s;
}

// The first page of the event named `name` made automatic, so that the showcase runs without a
// player to confirm it.
bool StartShowcaseAtOnce(const fs::path& dataFolder, const std::string& name) {
  const fs::path mapPath = dataFolder / demo::kFieldMapFile;
  MapData field;
  if (!LoadMapFile(field, mapPath.string())) return false;
  bool found = false;
  for (MapEventRecord& e : field.events)
    if (e.name == name && !e.pages.empty()) {
      e.pages[0].conditions.triggerType = 1;
      found = true;
    }
  std::vector<uint8_t> bytes = WriteMapFile(field);
  std::ofstream out(mapPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return found && static_cast<bool>(out);
}

class DemoFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_frames_e2e_" + std::to_string(::getpid()));
    fs::remove_all(root);
    testsupport::LayDemoGame(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // The saved frames by number ("SDL_window<id>-<number>.bmp").
  std::map<long, fs::path> SavedFrames() {
    std::map<long, fs::path> frames;
    for (const auto& entry : fs::directory_iterator(root)) {
      std::string name = entry.path().filename().string();
      size_t dash = name.rfind('-');
      if (name.rfind("SDL_window", 0) != 0 || dash == std::string::npos || entry.path().extension() != ".bmp")
        continue;
      frames[std::strtol(name.c_str() + dash + 1, nullptr, 10)] = entry.path();
    }
    return frames;
  }

  // Reads and deletes the saved frames, all but the newest unless `all` (it may be half written).
  void TakeFrames(bool all) {
    TakeFrames(all, [&](long number, const SavedImage& frame) {
      FrameState s = Classify(frame);
      if (s.shown && firstShown < 0) firstShown = number;
      if (s.turned && firstTurned < 0) firstTurned = number;
      if (s.gone && firstTurned >= 0 && firstGone < 0) firstGone = number;
    });
  }
  void TakeFrames(bool all, const std::function<void(long, const SavedImage&)>& look) {
    std::map<long, fs::path> frames = SavedFrames();
    if (!all && !frames.empty()) frames.erase(std::prev(frames.end()));
    for (const auto& [number, path] : frames) {
      {
        std::optional<SavedImage> frame = e2etest::ReadBmp(path);
        if (frame && frame->width >= 640 && frame->height >= 480) {
          look(number, *frame);
          ++framesRead;
        }
      }
      fs::remove(path);
    }
  }

  // Runs Game until `done` (or a hang), reading the frames meanwhile; true when it exited cleanly.
  bool RunGame(const std::function<bool()>& done, const std::function<void(bool)>& take) {
    const pid_t pid = testsupport::SpawnGame(
        (root / "Game").string(), {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=dummy", "LANG=C"},
        "", root.string());
    if (pid <= 0) return false;
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < grux_test::HangDeadline(90)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      take(false);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = grux_test::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30,
                                            std::chrono::milliseconds(20));
    if (!ended || !WIFEXITED(status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    take(true);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  fs::path root;
  long firstShown = -1, firstTurned = -1, firstGone = -1;
  int framesRead = 0;
};

TEST_F(DemoFrames, SavedFramesShowThePicturesPageInOrder) {
  ASSERT_TRUE(StartShowcaseAtOnce(root / "Data", "Picture gallery"));
  // The dummy driver saves into the working folder.
  EXPECT_TRUE(RunGame([&] { return firstGone >= 0; }, [&](bool all) { TakeFrames(all); }));
  ASSERT_GT(framesRead, 0) << "no frame was saved";
  ASSERT_GE(firstShown, 0) << "the quadrants never showed at the centre";
  ASSERT_GT(firstTurned, firstShown) << "then turned at (480, 240) beside the square and the window";
  ASSERT_GT(firstGone, firstTurned) << "then picture 1 erased";
}

}  // namespace

namespace {

TEST_F(DemoFrames, SavedFramesShowTheShowcasesStringPicture) {
  ASSERT_TRUE(StartShowcaseAtOnce(root / "Data", "Easel"));
  // Icon 1 (an opaque square) leads the string picture's text.
  const testsupport::Rgb icon{static_cast<int>((demo::kIcon1Colour >> 16) & 0xFF),
                              static_cast<int>((demo::kIcon1Colour >> 8) & 0xFF), static_cast<int>(demo::kIcon1Colour & 0xFF)};
  long firstText = -1;
  auto look = [&](long number, const SavedImage& frame) {
    const int x = demo::kShowcaseTextX, y = demo::kShowcaseTextY;
    if (firstText < 0 && frame.Find(icon, x, y, x + 48, y + 48).size() >= 100) firstText = number;
  };
  EXPECT_TRUE(RunGame([&] { return firstText >= 0; }, [&](bool all) { TakeFrames(all, look); }));
  ASSERT_GT(framesRead, 0) << "no frame was saved";
  EXPECT_GE(firstText, 0) << "the string picture's icon never showed";
}

}  // namespace
