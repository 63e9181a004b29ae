// Start-up facts shared by every subsystem.
#pragma once
#include <string>

extern std::string gExeFolder;   // executable folder, "/" separators, trailing "/"
extern std::string gGameFolder;  // data folder relative to it, default "Data/"
extern std::string gDataRoot;    // gExeFolder + gGameFolder: the prefix of data paths
extern bool gTestPlay;           // "Test_Of_Main" on the command line
