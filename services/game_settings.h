// The player's settings of this game, as "Game.ini" beside the executable holds them; the shell
// reads and writes the file (app/settings_file.h), every subsystem reads the values here.
#pragma once
#include <string>

// One global per key ("Start" is not kept: ReadGameIni hands it to its caller).
extern int gSoftModeFlag;      // 1 = software drawing
extern int gWindowModeFlag;    // 1 = window, any other value = full screen
extern int gSEandBGM;          // 0 none, 1 SE only, 2 BGM only, 3 both
extern int gFrameSkip;         // frame-skip mode read from the file (0..2)
extern std::string gProxy;     // proxy host for downloads
extern std::string gProxyPort;
extern int gScreenShotFlag;
extern int gF12Reset;
extern int gDisplayNumber;     // 1-based; 0 = the default display
extern int gOldDirectXUse;
extern int gClipBoardUse;
extern int gMainTextToClipBoard;
extern int gSelectedTextToClipBoardF2;

// Puts every setting to its default (the values a missing file gives).
void ResetGameIniSettings();
