/*
 * Defines the single settings record, starting from the values of a missing Game.ini.
 */
#include "services/game_settings.h"

GameSettings gGameSettings;
