// Start-up facts shared by every subsystem.
#pragma once
#include <string>

extern std::string gExeFolder;   // executable folder, "/" separators, trailing "/"
extern std::string gGameFolder;  // data folder relative to it, default "Data/"
extern std::string gDataRoot;    // gExeFolder + gGameFolder: the prefix of data paths
extern bool gTestPlay;           // "Test_Of_Main" on the command line

// Screen facts fixed by the basic data at start-up.
extern int gFrameDivisor;  // 60 / frames per second, at least 1
extern int gDrawScale;     // at least 1
extern int gScreenWidth;   // basic-data size x gDrawScale
extern int gScreenHeight;
