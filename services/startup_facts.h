// Start-up facts shared by every subsystem: where the game is, how it was started, and the
// screen the basic data fixed. The shell sets them at start-up (and the screen ones again when
// title processing reloads the data).
#pragma once
#include <string>

struct StartupFacts {
  std::string exeFolder;            // executable folder, "/" separators, trailing "/"
  std::string gameFolder = "Data/"; // data folder relative to it
  std::string dataRoot;             // exeFolder + gameFolder: the prefix of data paths
  std::string exePath;              // the running executable, absolute; "" when the system does not say
  std::string archiveExtension = ".grux";  // of the game's archives, with its dot (a key file may choose another)
  bool testPlay = false;            // "Test_Of_Main" on the command line
  bool positionErrorStop = false;   // "Game_PosErrorStop.txt" seen in test play
  std::string startClipboardText;
  bool midiEnabled = false;
};
extern StartupFacts gStartup;

// The screen fixed by the basic data.
struct ScreenFacts {
  int frameDivisor = 1;  // 60 / frames per second, at least 1
  int drawScale = 1;     // at least 1
  int width = 640;       // basic-data size x drawScale
  int height = 480;
  int tileSize = 32;     // 16, 32, 40 or 48
  int drawSampling = 0;  // basic-data setting byte 18
};
extern ScreenFacts gScreenFacts;
