// The world of the media, transfer and input-simulation command tests: a 20 x 15 map with
// 32-pixel tiles, map events added at will, and one command run by its handler.
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

#include "data/map_data.h"
#include "tests/interp/interp_fixture.h"

namespace interptest {

constexpr int32_t kVar = 2000000;  // normal variable 0
// Literals of a million and more name variables: the largest value is read from one.
constexpr int32_t kIntMaxVar = kVar + 9;

class MapCommandTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gScreenFacts.tileSize = 32;
    gSystemState = SystemState();
    gPlayer = Game_Player();
    MakeMap(20, 15, false, false);
    gVariables.SetNumber(kIntMaxVar, INT_MAX);
  }
  void TearDown() override {
    gGameMap = GameMap();
    gPlayer = Game_Player();
    gSystemState = SystemState();
    InterpTest::TearDown();
  }

  static void MakeMap(int w, int h, bool loopX, bool loopY) {
    GameMap& m = gGameMap;
    m = GameMap();
    m.mapId = 3;
    m.mapData.header.width = w;
    m.mapData.header.height = h;
    m.mapData.ResetTiles();
    m.tileFlags.assign(96, 0);
    m.baseTileFlags = m.tileFlags;
    m.terrainTags.assign(96, 0);
    m.loopX = loopX;
    m.loopY = loopY;
  }
  // A map event at tile (x, y) with one page of the trigger type and a command to run.
  Game_Event& AddEvent(int id, int x, int y, int trigger = 0) {
    MapEventRecord record;
    record.id = id;
    record.x = x;
    record.y = y;
    record.pages[0].conditions.triggerType = static_cast<uint8_t>(trigger);
    record.pages[0].commands = List({Cmd({121, kVar, 1, 0, 0x0C})});
    gGameMap.mapData.events.push_back(record);
    gGameMap.events.emplace_back(gGameMap.mapId, record);
    return gGameMap.events.back();
  }
  bool Run(const EventCommand& command) {
    list = {command, MakeEndCommand()};
    run.currentCommand = &list[0];
    switch (command.Arg(0)) {
      case 125: return run.CmdSimulateInput();
      case 126: return run.CmdSetInputPermissions();
      case 130: return run.CmdTransfer();
      case 151: return run.CmdScreenTone();
      case 160: return run.CmdSetTransition();
      case 161: return run.CmdPrepareTransition();
      case 162: return run.CmdRunTransition();
      case 280: return run.CmdShake();
      case 281: return run.CmdScroll();
      case 290: return run.CmdEffect();
      default: ADD_FAILURE() << "no such command"; return true;
    }
  }
  std::vector<EventCommand> list;
  EventInterpreter run;
};

}  // namespace interptest
