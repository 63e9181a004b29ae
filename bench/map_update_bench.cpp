// One frame's update pass of the map: GameMap::Update and both Game_Player::Update calls, on a
// 60 x 40 map with 200 events (100 on repeating custom routes mixing settings and steps, 100
// random walkers) and the player with five followers walking a fixed round. A counting global
// operator new reports the allocations per frame once everyone walks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "services/random.h"
#include "data/basic_data.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"
#include "bench/allocation_counter.h"
#include "bench/shell_hooks.h"


namespace {

// Builds one move-route command from a code and its arguments; the argument list is empty when
// none are given.
MoveCommand Cmd(uint8_t code, std::initializer_list<int32_t> args = {}) {
  MoveCommand c;
  c.code = code;
  c.args = args;
  return c;
}

// Resets every global the update pass reads before building the world, so each run of the
// benchmark starts from the same state.
void BuildWorld() {
  gScreenFacts.tileSize = 32;
  gScreenFacts.frameDivisor = 1;
  gScreenFacts.width = 640;
  gScreenFacts.height = 480;
  gScreenFacts.drawScale = 1;
  gBasicData.SetDefaults();
  gSystemState = SystemState();
  ResetMainInterpreter();
  gScreen = ScreenObject();
  gScene = Scene();
  gMusicSettings = MusicSettings();
  gClockSetting = ClockSetting();
  gTransferRequest = TransferRequest();
  gWindowHandOver = WindowHandOver();
  GenerateRandom(2, 4242);
  GameMap& map = gGameMap;
  map = GameMap();
  map.mapId = 1;
  map.mapData.header.width = 60;
  map.mapData.header.height = 40;
  map.mapData.ResetTiles();
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < 40; ++y) map.mapData.SetTile(0, x, y, 1);
  map.tileFlags.assign(96, 0);
  map.baseTileFlags = map.tileFlags;
  map.terrainTags.assign(96, 0);
  MoveRoute route;
  route.bytes[5] = 1;  // repeat
  route.commands = {Cmd(29, {4}), Cmd(32), Cmd(2), Cmd(45, {200}), Cmd(2), Cmd(47, {3}), Cmd(1), Cmd(33), Cmd(1)};
  // Reserving all 200 slots first keeps the push_back calls below from reallocating the event
  // list.
  map.events.reserve(200);
  for (int i = 0; i < 200; ++i) {
    Game_Event e;
    e.id = i;
    e.x = 2 * (i % 20) * 3 + 2;
    e.y = 2 * (i / 20) * 4 + 2;
    e.realX = e.TargetRealX();
    e.realY = e.TargetRealY();
    e.passThrough = 0;
    e.SetGraphic("CharaChip/a.png");
    e.moveFrequency = 1;
    // Events 0 to 99 get moveType 1 with the repeating route; events 100 to 199 get moveType 2.
    if (i < 100) {
      e.moveType = 1;
      e.moveRoute = route;
    } else {
      e.moveType = 2;
    }
    map.events.push_back(e);
  }
  gPlayer = Game_Player();
  gPlayer.x = 61;
  gPlayer.y = 41;
  gPlayer.realX = gPlayer.TargetRealX();
  gPlayer.realY = gPlayer.TargetRealY();
  // The follower option is set before SyncFollowers so that the call sees it, and after the
  // player's position is placed.
  gSystemState.followerOption = 1;
  gPlayer.SyncFollowers();
}

// The input direction steps through kRound every 16 frames: frames 0 to 15 give 6, 16 to 31 give
// 2, 32 to 47 give 4, 48 to 63 give 8, and frame 64 starts the round again.
void Frame(int frame) {
  static constexpr int kRound[4] = {6, 2, 4, 8};
  gInput.dir4 = gInput.dir8 = kRound[(frame / 16) % 4];
  gGameMap.Update();
  gPlayer.Update(false, true);
  gPlayer.Update(true, false);
}

void BM_MapUpdateFrame(benchmark::State& state) {
  BuildWorld();
  int frame = 0;
  for (; frame < 600; ++frame) Frame(frame);  // everyone walking, every route bound once
  // Only the timed frames count; the warm-up frames fall before this reading.
  const long long before = gAllocations.load();
  // The frame number keeps rising after the warm-up, so the timed frames carry on the same round.
  for (auto _ : state) Frame(frame++);
  const long long allocations = gAllocations.load() - before;
  // Allocations over the timed frames divided by the iteration count, e.g. 400 allocations over
  // 200 iterations gives 2.
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MapUpdateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
