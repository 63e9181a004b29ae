// Game headless on the demo with SDL's dummy video driver saving every presented frame: the
// picture gallery's states appear in the frames in order. Frames are read and deleted while the game
// runs, so that at most a few of them (0.9 MB each) are on disk at a time. A second run starts the
// second pictures showcase at once and looks for its string picture.
#include <gtest/gtest.h>

#include "tests/support/demo_folder.h"
#include "tests/support/saved_frames.h"
#include "tests/support/spawn_game.h"
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/demo_map_edit.h"
#include "tests/e2e/saved_image.h"
#include "tools/writers/demo_game_writer.h"

namespace fs = std::filesystem;

namespace {

// What one frame shows of the pictures page.
struct SavedFrameState {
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

SavedFrameState Classify(const SavedImage& f) {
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
  SavedFrameState s;
  s.shown = Around(f, 320, 240, 32) == std::array<uint32_t, 4>{Colour(0), Colour(1), Colour(2), Colour(3)};
  s.turned = squareShown && windowShown &&
             Around(f, 480, 240, 48) == std::array<uint32_t, 4>{Colour(2), Colour(0), Colour(3), Colour(1)};
  bool any = false;
  for (uint32_t c : Around(f, 480, 240, 48)) any = any || quadrant(c);
  for (uint32_t c : Around(f, 320, 240, 32)) any = any || quadrant(c);
  s.gone = squareShown && windowShown && !any;
  return s;
}

class DemoFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_frames_e2e_" + std::to_string(::getpid()));
    fs::remove_all(root);
    testsupport::LayDemoGame(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Reads and deletes the saved frames, all but the newest unless `all` (it may be half written).
  void TakeFrames(bool all) {
    TakeFrames(all, [&](long number, const SavedImage& frame) {
      SavedFrameState s = Classify(frame);
      if (s.shown && firstShown < 0) firstShown = number;
      if (s.turned && firstTurned < 0) firstTurned = number;
      if (s.gone && firstTurned >= 0 && firstGone < 0) firstGone = number;
    });
  }
  void TakeFrames(bool all, const std::function<void(long, const SavedImage&)>& look) {
    testsupport::TakeSavedFrames(root, all, [&](long number, const fs::path& path) {
      std::optional<SavedImage> frame = e2etest::ReadBmp(path);
      if (frame && frame->width >= 640 && frame->height >= 480) {
        look(number, *frame);
        ++framesRead;
      }
    });
  }

  // Runs Game until `done` (or a hang), reading the frames meanwhile; true when it exited cleanly.
  bool RunGame(const std::function<bool()>& done, const std::function<void(bool)>& take) {
    const int exitCode = testsupport::RunGameUntil((root / "Game").string(), testsupport::FrameSavingVariables(),
                                                   root.string(), done, [&] { take(false); });
    take(true);
    return exitCode == 0;
  }

  fs::path root;
  long firstShown = -1, firstTurned = -1, firstGone = -1;
  int framesRead = 0;
};

TEST_F(DemoFrames, SavedFramesShowThePicturesPageInOrder) {
  ASSERT_TRUE(e2etest::StartDemoMapEventAtOnce(root / "Data", "Picture gallery"));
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
  ASSERT_TRUE(e2etest::StartDemoMapEventAtOnce(root / "Data", "Easel"));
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
