// "Game.ini" beside the executable: the player's settings for this game.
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
