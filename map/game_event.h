// One event of the current map as a character: its record, the page shown now, the page's
// script and trigger, its own interpreter while the page is parallel, and the erase fade.
#pragma once
#include <cstdint>
#include <vector>

#include "data/event_command.h"
#include "data/map_data.h"
#include "interp/event_interpreter.h"
#include "map/game_character.h"

struct Game_Event : Game_Character {
  Game_Event() = default;
  Game_Event(int mapId, const MapEventRecord& record) { Construct(mapId, record); }

  int mapId = -1;
  std::vector<EventInterpreter> interpreters;  // empty, or the parallel page's interpreter
  int pageIndex = -1;                          // -1 none
  EventPage page;
  int triggerType = 0;  // 0 action, 1 automatic, 2 parallel, 3 action or touch, 4 contact
  uint8_t starting = 0;
  MapEventRecord record;
  std::vector<EventCommand> commands;
  int fadeRemaining = -1;  // -1, -1: no erase fade
  int fadeLength = -1;
  int fadeOpacity = 0;

  void Construct(int eventMapId, const MapEventRecord& eventRecord);
  // Chooses the page again.
  void Refresh() override;
  void Update();
  void ClearStarting() { starting = 0; }
  void StartIfHasCommands();
  void StartErase(int frames);
  // True: the player may stand on the event.
  bool IsPassableUnder() const;
  void CheckTouchPlayer(int tx, int ty);
  void CheckAutoStart();
  void DrawTextInput();
  // Byte 2 of the active page's trigger bytes when vertical, else byte 1; 0 without a page.
  int GetTriggerByte(bool vertical) const;
  void Destroy();
};

// One frame of an event's page route: waits for rest, steps with touch checks.
void RunEventMoveRoute(Game_Event& event);
