// The player's settings of this game that the subsystems read, as "Game.ini" beside the
// executable holds them; the shell reads and writes the file (app/settings_file.h) and keeps the
// keys only it reads in its own record (ShellSettings).
#pragma once
#include <string>

// "Start" is not kept: ReadGameIni hands it to its caller. The defaults are a missing file's.
struct GameSettings {
  int softModeFlag = 0;      // 1 = software drawing
  int windowModeFlag = 1;    // 1 = window, any other value = full screen
  int seAndBgm = 3;          // 0 none, 1 SE only, 2 BGM only, 3 both
  int frameSkip = 0;         // frame-skip mode read from the file (0..2)
  std::string proxy;         // proxy host for downloads
  std::string proxyPort;
  int clipBoardUse = 1;
  int mainTextToClipBoard = 0;
};
extern GameSettings gGameSettings;
