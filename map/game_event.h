// One event of the current map as a character: its record, the page shown now, the page's
// script and trigger, its own interpreter while the page is parallel, and the erase fade.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "data/event_command.h"
#include "data/map_data.h"
#include "interp/event_interpreter.h"
#include "map/game_character.h"

struct Game_Event : Game_Character {
  Game_Event() = default;
  Game_Event(int mapId, const MapEventRecord& record) { Construct(mapId, record); }
  // Memberwise, except that a running parallel interpreter is pointed at the new event's own
  // script: a copied map (a save image, a load) never runs a list another event owns.
  Game_Event(const Game_Event& other) : Game_Character(other) { TakeEventFields(other); }
  Game_Event(Game_Event&& other) noexcept : Game_Character(std::move(other)) { TakeEventFields(std::move(other)); }
  Game_Event& operator=(const Game_Event& other) {
    if (this != &other) {
      Game_Character::operator=(other);
      TakeEventFields(other);
    }
    return *this;
  }
  Game_Event& operator=(Game_Event&& other) noexcept {
    if (this != &other) {
      Game_Character::operator=(std::move(other));
      TakeEventFields(std::move(other));
    }
    return *this;
  }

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

 private:
  // Takes every field this record adds to the character (a new field belongs here too).
  template <typename Other>
  void TakeEventFields(Other&& other) {
    // Where the other event's script lives, taken before a move empties it.
    const std::vector<EventCommand>* sourceList = &other.commands;
    const EventCommand* sourceData = other.commands.data();
    const size_t sourceSize = other.commands.size();
    mapId = other.mapId;
    interpreters = std::forward<Other>(other).interpreters;
    pageIndex = other.pageIndex;
    page = std::forward<Other>(other).page;
    triggerType = other.triggerType;
    starting = other.starting;
    record = std::forward<Other>(other).record;
    commands = std::forward<Other>(other).commands;
    fadeRemaining = other.fadeRemaining;
    fadeLength = other.fadeLength;
    fadeOpacity = other.fadeOpacity;
    RelinkParallel(sourceList, sourceData, sourceSize);
  }
  void RelinkParallel(const std::vector<EventCommand>* sourceList, const EventCommand* sourceData, size_t sourceSize);
};

// One frame of an event's page route: waits for rest, steps with touch checks.
void RunEventMoveRoute(Game_Event& event);
