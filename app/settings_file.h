// "Game.ini" beside the executable: the player's settings for this game.
#pragma once
#include <string>

#include "services/game_settings.h"

// The keys of "Game.ini" only the shell reads (screenshots, the reset key, the display, the
// drawing back end, the F2 copy); the defaults are a missing file's.
struct ShellSettings {
  int screenShotFlag = 1;
  int f12Reset = 1;
  int displayNumber = 0;  // 1-based; 0 = the default display
  int oldDirectXUse = 0;
  int selectedTextToClipBoardF2 = 0;
};
extern ShellSettings gShellSettings;

// Puts every setting (gGameSettings and gShellSettings) to its default.
void ResetGameIniSettings();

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
