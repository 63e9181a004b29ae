// What the interpreter asks of the current map and its characters, in one place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"

struct Game_Character;
struct Game_Event;

// The map event with the id on the current map, or null.
Game_Event* FindMapEvent(int id);
// Follower k (1..5) while the party has it, or null.
Game_Character* FindFollower(int k);
// Gives the event its remembered direction back; false when the event is not on the map.
bool UnlockMapEvent(int id);
// The first map event (in map order) whose start flag is set and that is not fading out: its
// start flag is cleared and it turns toward the player unless its trigger type is 1. Its script,
// or null when no event is starting; `eventId` receives its id.
const std::vector<EventCommand>* TakeStartingMapEvent(int& eventId);
bool HasForcedRoute(const Game_Character* character);
// The player, a follower or a map event runs a forced move route.
bool AnyForcedRoute();
void ClearForcedRoutes();
bool MapIsScrolling();
void RefreshMapEvents();

// Character facts 0..8 (field 9, the graphic, is a text).
int32_t ReadCharacterFact(const Game_Character& character, int field);
// The write of fact 0..8; `isMapEvent` selects the direction rule of map events.
void WriteCharacterFact(Game_Character& character, int field, int32_t value, bool isMapEvent);
// The direction a fact-6 write leaves: the value clamped to 1..9, then what the character may face.
int FaceableDirection(int32_t value, bool diagonalGraphics, bool isMapEvent);
const std::string& CharacterGraphicName(const Game_Character& character);
void SetCharacterGraphic(Game_Character& character, const std::string& name);
// -2 the player, -3..-7 the followers, 0 and up a map event.
int CharacterIdOf(const Game_Character& character);
