// End to end on the demo with keys pushed as SDL events: the player walks onto the house door and
// opens it with the confirm key; the field wipes away through the rule image into the house,
// which is toned warm, without the field's mist and with its own music; the pot falls and shakes
// the map, the view scrolls to the flashing chest and back, and the way out brings the player back
// to the field with the tone undone and the mist and the field's music back.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "interp/event_interpreter.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;
using Step = DemoSession::Step;

bool AtRest(const Game_Character& c) { return c.realX == c.TargetRealX() && c.realY == c.TargetRealY(); }
bool PlayerFree() {
  return AtRest(gPlayer) && !gPlayer.forcedRoute && gMainInterpreter.IsIdle() && !gWindowHandOver.windowOpen &&
         !gScreen.transitionActive;
}

Game_Event* EventById(int id) {
  for (Game_Event& e : gGameMap.events)
    if (e.id == id) return &e;
  return nullptr;
}

// The back buffer sampled every 16 pixels.
std::vector<uint32_t> Grid() {
  std::vector<uint32_t> grid;
  for (int y = 8; y < 480; y += 16)
    for (int x = 8; x < 640; x += 16) grid.push_back(DemoSession::Pixel(x, y));
  return grid;
}

double DifferentShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  size_t different = 0;
  for (size_t i = 0; i < a.size(); ++i) different += a[i] != b[i] ? 1 : 0;
  return static_cast<double>(different) / static_cast<double>(a.size());
}

bool ToneIs(int r, int g, int b) {
  const int16_t* t = gSystemState.toneCurrent;
  return t[0] == r && t[1] == g && t[2] == b;
}

class DemoHouseTest : public ::testing::Test {
 protected:
  void TearDown() override { session.Stop(); }

  static std::vector<Step> WalkUntil(SDL_Scancode key, std::function<bool()> arrived) {
    return {DemoSession::Do([key] { DemoSession::Press(key); }), DemoSession::Until(arrived),
            DemoSession::Do([key] { DemoSession::Release(key); }), DemoSession::Until(PlayerFree)};
  }

  testsupport::TempFolder folder{"grux_demo_house"};
  DemoSession session;
};

TEST_F(DemoHouseTest, DoorWipesIntoTheWarmHouseAndTheWayOutLeadsBack) {
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  std::vector<uint32_t> fieldFrame, wipeFrame, houseFrame;
  int houseMap = -1, housePlayerX = -1, housePlayerY = -1;
  int16_t houseTone[3] = {0, 0, 0};
  int maxShake = 0, maxDisplayX = 0, chestFlash = 0, potDrop = 0, backDisplayX = -1, showcaseDone = 0;
  int fieldMap = -1, fieldX = -1, fieldY = -1;
  bool stillOnField = false;
  int houseFog = 0, houseMusic = -1, fieldFog = 0, fieldMusic = -1;

  std::vector<Step> steps;
  auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  // The mist lies over the field, as the notice board leaves it.
  add({DemoSession::Do([] {
    gVariables.SetSystemVariable(61, demo::kMistFogRow);
    gVariables.SetSystemVariable(65, demo::kMistOpacity);
  })});
  add(WalkUntil(SDL_SCANCODE_DOWN, [] { return gPlayer.y == 2 * (demo::kStartY + 1); }));
  add(WalkUntil(SDL_SCANCODE_RIGHT, [] { return gPlayer.x == 2 * demo::kHouseDoorX; }));
  add({DemoSession::Wait(2), DemoSession::Do([&] { fieldFrame = Grid(); })});
  // Up onto the door, which the player may walk over, and the confirm key opens it.
  add(WalkUntil(SDL_SCANCODE_UP, [] { return gPlayer.y == 2 * demo::kHouseDoorY; }));
  add({DemoSession::Wait(10), DemoSession::Do([&] { stillOnField = gGameMap.mapId == demo::kFieldMapId; }),
       DemoSession::Tap(SDL_SCANCODE_RETURN),
       DemoSession::Until([&] {
         if (gScreen.transitionActive && gScreen.transitionRemaining <= demo::kHouseWipeFrames / 2) wipeFrame = Grid();
         return !wipeFrame.empty();
       }),
       DemoSession::Until([] { return !gScreen.transitionActive; }), DemoSession::Wait(1),
       DemoSession::Do([&] {
         houseFrame = Grid();
         houseMap = gGameMap.mapId;
         housePlayerX = gPlayer.x;
         housePlayerY = gPlayer.y;
         houseFog = gVariables.GetSystemVariable(61);
         houseMusic = gSystemState.currentBgmId;
       }),
       DemoSession::Until([] { return gSystemState.toneTarget[0] != 0 && gSystemState.toneRemaining < 0; }),
       DemoSession::Do([&] { std::copy(gSystemState.toneCurrent, gSystemState.toneCurrent + 3, houseTone); })});
  // The showcase runs once by itself: shake, scroll, flash, scroll back.
  add({DemoSession::Until([&] {
         Game_Event* self = EventById(demo::kHouseShowcaseId);
         showcaseDone = gVariables.GetNumber(demo::MapEventSelf(demo::kHouseShowcaseId, 0));
         return self && showcaseDone == 1 && PlayerFree() && !gGameMap.IsScrolling();
       }),
       DemoSession::Do([&] { backDisplayX = gGameMap.displayX; })});
  // Down through the gap in the south wall: back to the field below the door.
  add({DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_DOWN); }),
       DemoSession::Until([] { return gGameMap.mapId == demo::kFieldMapId; }),
       DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_DOWN); }), DemoSession::Until(PlayerFree),
       DemoSession::Until([] { return ToneIs(0, 0, 0); }),
       DemoSession::Do([&] {
         fieldMap = gGameMap.mapId;
         fieldX = gPlayer.x;
         fieldY = gPlayer.y;
         fieldFog = gVariables.GetSystemVariable(61);
         fieldMusic = gSystemState.currentBgmId;
       })});

  const size_t done = session.RunSteps(steps, 3000, [&](int) {
    if (gGameMap.mapId != demo::kHouseMapId) return;
    maxShake = std::max(maxShake, std::abs(gGameMap.mapShakeX));
    maxDisplayX = std::max(maxDisplayX, gGameMap.displayX);
    if (Game_Event* chest = EventById(demo::kHouseChestId)) chestFlash = std::max(chestFlash, chest->flashCount);
    // The slide moves the pot's real position (quarter pixels) from its shelf cell.
    if (Game_Event* pot = EventById(demo::kHousePotId))
      potDrop = std::max(potDrop, pot->realY - 2 * (2 * demo::kHousePotY) * 32);
  });
  ASSERT_EQ(done, steps.size()) << "stuck at " << gPlayer.x << "," << gPlayer.y << " on map " << gGameMap.mapId;

  EXPECT_TRUE(stillOnField) << "walking onto the door opens nothing";
  EXPECT_EQ(houseMap, demo::kHouseMapId);
  EXPECT_EQ(housePlayerX, 2 * demo::kHouseArriveX);
  EXPECT_EQ(housePlayerY, 2 * demo::kHouseArriveY);
  EXPECT_GT(DifferentShare(fieldFrame, houseFrame), 0.5) << "the house looks unlike the field";
  EXPECT_GT(DifferentShare(wipeFrame, fieldFrame), 0.1) << "the wipe shows part of the house";
  EXPECT_GT(DifferentShare(wipeFrame, houseFrame), 0.1) << "the wipe still shows part of the field";
  // 130, 110, 80 of 100: (v - 100) x 255 / 100.
  EXPECT_EQ(houseTone[0], 76);
  EXPECT_EQ(houseTone[1], 25);
  EXPECT_EQ(houseTone[2], -51);
  EXPECT_EQ(houseFog, -1) << "no mist indoors";
  EXPECT_EQ(houseMusic, demo::kHouseMusicRow);

  EXPECT_EQ(potDrop, demo::kHousePotDrop * 4) << "the pot fell";
  EXPECT_GT(maxShake, 0) << "the map shook sideways";
  EXPECT_EQ(maxDisplayX, demo::kHouseScrollTiles * 32 * 4) << "the view reached the chest";
  EXPECT_GT(chestFlash, 0) << "the chest flashed";
  EXPECT_EQ(backDisplayX, 0) << "the view came back to the player";
  EXPECT_EQ(showcaseDone, 1);

  EXPECT_EQ(fieldMap, demo::kFieldMapId);
  EXPECT_EQ(fieldX, 2 * demo::kHouseDoorX);
  EXPECT_EQ(fieldY, 2 * (demo::kHouseDoorY + 1));
  EXPECT_EQ(fieldFog, demo::kMistFogRow) << "the field's mist is back outside";
  EXPECT_EQ(fieldMusic, demo::kFieldMusicRow);
}

}  // namespace
