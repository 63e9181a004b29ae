// The demo's camera stone and lantern switch, end to end in process: the player walks east along
// the start row, saves a screenshot with the stone and sees it as a picture, then lights the lantern
// switch (the field drawn from the image list at night with a flickering lantern) and puts the
// day back with a second press.
#include <filesystem>
#include <set>

#include "platform/dx_graphics.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_record.h"
#include "services/random.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

// Back-buffer pixels of exactly this colour (alpha ignored).
int CountPixels(uint32_t colour) {
  platform::SurfaceView s = platform::BackBuffer();
  int count = 0;
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* row = s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.stride);
    for (int x = 0; x < s.width; ++x) count += (row[x] & 0xFFFFFFu) == (colour & 0xFFFFFFu);
  }
  return count;
}

const PictureRecord* Picture(int number) {
  for (const PictureRecord& p : gPictureList.records)
    if (p.number == number) return &p;
  return nullptr;
}

// Holds the key until the player stands on the tile (half-tile positions), then lets it go.
std::vector<DemoSession::Step> WalkTo(SDL_Scancode key, int tileX, int tileY) {
  return {DemoSession::Do([key] { DemoSession::Press(key); }),
          DemoSession::Until([tileX, tileY] { return gPlayer.x == 2 * tileX && gPlayer.y == 2 * tileY; }),
          DemoSession::Do([key] { DemoSession::Release(key); }), DemoSession::Until([] { return !gPlayer.IsBusy(); })};
}

TEST(DemoCameraLanternTest, TheStoneShowsItsScreenshotAndTheSwitchLightsTheNightField) {
  testsupport::TempFolder folder{"grux_demo_camera"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  GenerateRandom(2, 20261213u);
  const std::string shot = folder.path() + "/" + demo::kCameraShot;
  std::string pictureName;
  int pictureGraph = 0, nightBefore = -1, nightLit = 0, nightAfter = -1, listAfter = -1, optionAfter = -1;
  size_t entriesLit = 0;
  bool shotBeforeStone = true;
  std::set<uint32_t> flames;

  std::vector<DemoSession::Step> steps = {DemoSession::Wait(5)};
  auto append = [&steps](std::vector<DemoSession::Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  // East along the start row: the player walks over both and stops on each.
  append(WalkTo(SDL_SCANCODE_RIGHT, demo::kCameraStoneX, demo::kCameraStoneY));
  append({
      DemoSession::Do([&] { shotBeforeStone = std::filesystem::exists(shot); }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([&] { return Picture(demo::kCameraPicture) != nullptr; }),
      DemoSession::Wait(3),
      DemoSession::Do([&] {
        const PictureRecord* p = Picture(demo::kCameraPicture);
        pictureName = p->fileName;
        pictureGraph = p->graph;
      }),
      DemoSession::Until([&] { return Picture(demo::kCameraPicture) == nullptr; }),
  });
  append(WalkTo(SDL_SCANCODE_RIGHT, demo::kLanternSwitchX, demo::kLanternSwitchY));
  append({
      DemoSession::Do([&] { nightBefore = CountPixels(demo::kNightGrass); }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([&] { return gSystemState.tileOption == 1 && !gScreen.tileSetReloadRequested; }),
      DemoSession::Wait(3),
      DemoSession::Do([&] {
        nightLit = CountPixels(demo::kNightGrass);
        entriesLit = gSystemState.tileImageList.names.size();
      }),
      // Four frames of eight map frames each: every flame colour shows within 40 frames.
      [&](int elapsed) {
        for (uint32_t flame : demo::kLanternFlames)
          if (CountPixels(flame) > 0) flames.insert(flame);
        return elapsed >= 40;
      },
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([&] { return gSystemState.tileOption == 0; }),
      DemoSession::Wait(3),
      DemoSession::Do([&] {
        nightAfter = CountPixels(demo::kNightGrass);
        listAfter = static_cast<int>(gSystemState.tileImageList.names.size());
        optionAfter = gSystemState.tileOption;
      }),
  });
  const size_t done = session.RunSteps(steps, 2000);
  ASSERT_EQ(done, steps.size()) << "the script got stuck; player at " << gPlayer.x << "," << gPlayer.y;

  EXPECT_FALSE(shotBeforeStone);
  int image = DxLoadImage(shot.c_str());
  int w = 0, h = 0;
  ASSERT_GT(image, 0) << "the screenshot is a PNG file beside the game";
  DxGetImageSize(image, &w, &h);
  DxDeleteImage(image);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
  EXPECT_EQ(pictureName, std::string("../") + demo::kCameraShot);
  EXPECT_GT(pictureGraph, 0) << "the picture shows the saved file";

  EXPECT_EQ(nightBefore, 0);
  EXPECT_GT(nightLit, 20 * 32 * 32) << "the grass is drawn from the night images";
  EXPECT_EQ(entriesLit, static_cast<size_t>(demo::kChipLantern + 33 + 1));
  EXPECT_GE(flames.size(), 3u) << "the lantern flickers";
  EXPECT_EQ(nightAfter, 0);
  EXPECT_EQ(listAfter, 0);
  EXPECT_EQ(optionAfter, 0);
}

}  // namespace
