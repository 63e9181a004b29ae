// Transfers (130): the player to a map and position, or a character to a position.
#include "interp/event_interpreter.h"

#include <cstdint>

#include "data/database.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"

namespace {

// A half-tile position from a tile position, saturated.
int HalfTiles(int32_t tiles) { return SaturateInt(int64_t{tiles} * 2); }

}  // namespace

// Transfer (130). The raw target numbers are the command's own and differ from FindCharacter's:
// -1 is the player and -2 this map event as written, while a value read from a variable follows
// FindCharacter's numbering except that -2 is the player; -10001 sends the player to a place of
// the system database (type 7). A read value of -1000 or below names nobody.
bool EventInterpreter::CmdTransfer() {
  const EventCommand& c = *currentCommand;
  const int32_t raw = c.Arg(1);
  const bool fromVariable = raw >= 1000000;
  Game_Character* character = nullptr;
  bool player = raw == -1 || raw == -10001;
  if (raw == -2) {
    character = FindCharacter(-1);
  } else if (!player) {
    const int32_t v = ReadVariable(raw);
    if (v <= -1000) return true;
    if (v == -2) {
      player = true;
    } else {
      character = FindCharacter(raw);
    }
  }
  const int32_t options = c.ArgCount() > 5 ? c.Arg(5) : 0;
  const bool precise = (options & 1) != 0;
  if (player) {
    if (gTransferRequest.requested || gScreen.transitionActive) return false;
    int32_t mapId = gGameMap.mapId;
    int x = 0;
    int y = 0;
    if (raw == -10001) {
      const int32_t n = ReadVariable(c.Arg(2));
      mapId = ReadVariable(gSystemDatabase.GetInt(7, n, 0));
      x = HalfTiles(ReadVariable(gSystemDatabase.GetInt(7, n, 1)));
      y = HalfTiles(ReadVariable(gSystemDatabase.GetInt(7, n, 2)));
    } else {
      if (c.Arg(4) != -1 && !fromVariable) mapId = ReadVariable(c.Arg(4));
      x = ReadVariable(c.Arg(2));
      y = ReadVariable(c.Arg(3));
      if (!precise) {
        x = HalfTiles(x);
        y = HalfTiles(y);
      }
    }
    gTransferRequest.requested = true;
    gTransferRequest.mapId = mapId;
    gTransferRequest.x = x;
    gTransferRequest.y = y;
    waitFrames = 1;
  } else if (character) {
    character->PlaceAt(ReadVariable(c.Arg(2)), ReadVariable(c.Arg(3)), precise);
  } else {
    return true;
  }
  const int transition = (options >> 4) & 0xF;
  // The fade-out-only flag is set only with a transition that starts: set alone it would leave
  // the screen drawing nothing.
  if ((transition == 1 || transition == 2) && !gWindowHandOver.windowOpen && !gScreen.transitionActive) {
    if (transition == 2) gScreen.transitionOnly = true;
    gScreen.StartTransition();
  }
  return true;
}
