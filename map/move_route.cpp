// Running move routes. Until routes run command by command, a forced route ends at once and the
// page route it put aside comes back.
#include "map/game_character.h"

void RunMoveRoute(Game_Character& character) {
  if (!character.forcedRoute) return;
  character.forcedRoute = 0;
  character.moveRoute = character.suspendedRoute;
  character.routeIndex = character.suspendedRouteIndex;
  character.suspendedRoute = MoveRoute();
  character.suspendedRouteIndex = 0;
}
