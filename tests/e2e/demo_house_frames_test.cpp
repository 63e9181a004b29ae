// Game headless on the demo with SDL's dummy video driver saving every presented frame, the house
// door's page made automatic: the saved frames go from the field to the house, whose walls line
// the top row and the left column of the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/demo_folder.h"
#include "tests/support/demo_map_edit.h"
#include "tests/e2e/saved_image.h"
#include "tests/support/spawn_game.h"
#include "tests/support/test_deadline.h"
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

// The door's page made automatic, so that the game walks in without a player.
bool OpenDoorAtOnce(const fs::path& dataFolder) {
  const fs::path mapPath = dataFolder / demo::kFieldMapFile;
  MapData field;
  if (!LoadMapFile(field, mapPath.string())) return false;
  bool found = false;
  for (MapEventRecord& e : field.events)
    if (e.name == "House door" && !e.pages.empty()) {
      e.pages[0].conditions.triggerType = 1;
      found = true;
    }
  std::vector<uint8_t> bytes = WriteMapFile(field);
  std::ofstream out(mapPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return found && static_cast<bool>(out);
}

TEST(DemoHouseFrames, SavedFramesGoFromTheFieldIntoTheHouse) {
  const fs::path root = fs::temp_directory_path() / ("grux_house_e2e_" + std::to_string(::getpid()));
  fs::remove_all(root);
  testsupport::LayDemoGame(root);
  // Without the sound showcases and the pictures page (automatic pages that run first, for
  // seconds) the door's page runs at once.
  ASSERT_TRUE(e2etest::DropDemoMapEvents(
      root / "Data", {e2etest::kSoundShowcaseEvent, e2etest::kMidiShowcaseEvent, demo::kPicturesEventId}));
  ASSERT_TRUE(OpenDoorAtOnce(root / "Data"));

  long framesRead = 0, firstField = -1, firstHouse = -1;
  // Reads and deletes the saved frames ("SDL_window<id>-<number>.bmp"), all but the newest unless
  // `all` (it may be half written).
  auto take = [&](bool all) {
    std::map<long, fs::path> frames;
    for (const auto& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      const size_t dash = name.rfind('-');
      if (name.rfind("SDL_window", 0) == 0 && dash != std::string::npos && entry.path().extension() == ".bmp")
        frames[std::strtol(name.c_str() + dash + 1, nullptr, 10)] = entry.path();
    }
    if (!all && !frames.empty()) frames.erase(std::prev(frames.end()));
    for (const auto& [number, path] : frames) {
      std::optional<SavedImage> frame = e2etest::ReadBmp(path);
      if (frame && frame->width >= 640 && frame->height >= 480) {
        ++framesRead;
        const bool house = ShowsHouse(*frame);
        if (!house && firstField < 0) firstField = number;
        if (house && firstHouse < 0) firstHouse = number;
      }
      fs::remove(path);
    }
  };

  const pid_t pid = testsupport::SpawnGame(
      (root / "Game").string(),
      {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=dummy", "LANG=C"}, "", root.string());
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  while (firstHouse < 0 && std::chrono::steady_clock::now() - start < grux_test::HangDeadline(90)) {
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
  fs::remove_all(root);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Game ends cleanly on the terminate signal";
  ASSERT_GT(framesRead, 0) << "no frame was saved";
  EXPECT_GE(firstField, 0) << "the field was never shown";
  EXPECT_GT(firstHouse, firstField) << "the house never followed the field";
}

}  // namespace
