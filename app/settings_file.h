// "Game.ini" beside the executable: the player's settings for this game.
#pragma once
#include <string>

#include "services/game_settings.h"

// Reads "Game.ini" from the executable folder; a missing or unreadable file gives the defaults.
// Start, SoftModeFlag, WindowModeFlag, SEandBGM and FrameSkip go through the pointers (any may be
// null), the other keys straight into their globals. Always returns 1.
int ReadGameIni(int* start, int* softModeFlag, int* windowModeFlag, int* seAndBgm, int* frameSkip);
// Parses the text of a settings file as ReadGameIni does (for ReadGameIni and the tests).
void ParseGameIniText(std::string text, int* start, int* softModeFlag, int* windowModeFlag,
                      int* seAndBgm, int* frameSkip);
// Writes the whole file with Start = start and FrameSkip = frameSkip and every other key from its
// global; on failure a message box and false (the program goes on).
bool WriteGameIni(int start, int frameSkip);
// The file's text as WriteGameIni writes it (CR LF line ends).
std::string FormatGameIniText(int start, int frameSkip);
std::string GameIniPath();
