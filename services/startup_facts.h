// Start-up facts shared by every subsystem.
#pragma once
#include <string>
#include <vector>

extern std::string gCommandLine;  // the command line as given
extern std::string gExeFolder;    // executable folder, "/" separators, trailing "/"
extern std::string gGameFolder;   // data folder relative to it, default "Data/"
extern std::string gDataRoot;     // gExeFolder + gGameFolder: the prefix of data paths
extern bool gTestPlay;            // "Test_Of_Main" on the command line

// Screen facts fixed by the basic data at start-up.
extern int gFrameDivisor;  // 60 / frames per second, at least 1
extern int gDrawScale;     // at least 1
extern int gScreenWidth;   // basic-data size x gDrawScale
extern int gScreenHeight;
extern int gTileSize;      // 16, 32, 40 or 48

extern bool gPositionErrorStop;              // "Game_PosErrorStop.txt" seen in test play
extern std::vector<std::string> gFontFiles;  // private font files registered at start-up
extern int gStartMonitorRect[4];             // left, top, right, bottom
extern std::string gStartClipboardText;
extern bool gMidiEnabled;
extern void* gMainWindow;     // the main window, taken once the engine started
extern int gDrawSampling;     // basic-data setting byte 18
extern int gRunWhileInactive; // basic-data setting byte 19
