// Game headless on the demo with SDL's dummy video driver saving every presented frame, the house
// door's page made automatic: the saved frames go from the field to the house, whose walls line
// the top row and the left column of the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/demo_folder.h"
#include "tests/support/demo_map_edit.h"
#include "tests/e2e/saved_image.h"
#include "tests/support/saved_frames.h"
#include "tests/support/spawn_game.h"
#include "tools/writers/demo_game_writer.h"

namespace fs = std::filesystem;

namespace {

using e2etest::SavedImage;

// The house: one colour (the wall) at the centre of every tile of the top row and of the left
// column's upper rows, other than the floor's colour at the screen's centre.
bool ShowsHouse(const SavedImage& f) {
  const uint32_t wall = f.Pixel(16, 16);
  for (int x = 0; x < 20; ++x)
    if (f.Pixel(32 * x + 16, 16) != wall) return false;
  for (int y = 0; y < 10; ++y)
    if (f.Pixel(16, 32 * y + 16) != wall) return false;
  return f.Pixel(32 * 5 + 16, 32 * 8 + 16) != wall;
}

TEST(DemoHouseFrames, SavedFramesGoFromTheFieldIntoTheHouse) {
  const fs::path root = fs::temp_directory_path() / ("grux_house_e2e_" + std::to_string(::getpid()));
  fs::remove_all(root);
  testsupport::LayDemoGame(root);
  // Without the sound showcases and the pictures page (automatic pages that run first, for
  // seconds) the door's page runs at once.
  ASSERT_TRUE(e2etest::DropDemoMapEvents(
      root / "Data", {e2etest::kSoundShowcaseEvent, e2etest::kMidiShowcaseEvent, demo::kPicturesEventId}));
  // The door's page made automatic, so that the game walks in without a player.
  ASSERT_TRUE(e2etest::StartDemoMapEventAtOnce(root / "Data", "House door"));

  long framesRead = 0, firstField = -1, firstHouse = -1;
  // Reads and deletes the saved frames, all but the newest unless `all` (it may be half written).
  auto take = [&](bool all) {
    testsupport::TakeSavedFrames(root, all, [&](long number, const fs::path& path) {
      std::optional<SavedImage> frame = e2etest::ReadBmp(path);
      if (frame && frame->width >= 640 && frame->height >= 480) {
        ++framesRead;
        const bool house = ShowsHouse(*frame);
        if (!house && firstField < 0) firstField = number;
        if (house && firstHouse < 0) firstHouse = number;
      }
    });
  };

  const int exitCode = testsupport::RunGameUntil((root / "Game").string(), testsupport::FrameSavingVariables(),
                                                 root.string(), [&] { return firstHouse >= 0; }, [&] { take(false); });
  take(true);
  fs::remove_all(root);

  EXPECT_EQ(exitCode, 0) << "Game ends cleanly on the terminate signal";
  ASSERT_GT(framesRead, 0) << "no frame was saved";
  EXPECT_GE(firstField, 0) << "the field was never shown";
  EXPECT_GT(firstHouse, firstField) << "the house never followed the field";
}

}  // namespace
