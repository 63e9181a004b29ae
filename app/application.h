// Start-up, the outer loop and the orderly end of the program.
#pragma once
#include <string>
#include <vector>

// What the shell keeps of how this run started: the command line as given and the private font
// files it registered (released at the end).
struct ShellSession {
  std::string commandLine;
  std::vector<std::string> fontFiles;
};
extern ShellSession gShellSession;

// The shell's main window: its handle once the engine started, the display's rectangle at
// start-up (where the debug window goes) and whether the game runs while inactive (basic-data
// setting byte 19).
struct ShellWindow {
  void* mainWindow = nullptr;
  int startMonitorRect[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int runWhileInactive = 0;
};
extern ShellWindow gShellWindow;

// Splits at blanks (no quoting): at most 50 tokens, each cut to 255 bytes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// First pass over tokens 0..39, stopping at the first empty one: "Test_Of_Main" sets gStartup.testPlay,
// "-f" takes the next token (empty when there is none) followed by "/" as gStartup.gameFolder.
void ApplyCommandLineFirstPass(const std::vector<std::string>& tokens);
// Second pass: true when tokens 0..39 (up to the first empty one) hold "Use_Debug_Window".
bool CommandLineAsksDebugWindow(const std::vector<std::string>& tokens);

// Classifies a data path: -1 nothing there, 0 a folder at the path without its extension, -2 not
// an archive, 9 too old a format, 10/11/12 an archive of kind 0/300/314, -3 an unknown kind.
int ProbeDataArchive(const std::string& path);

struct DataLocation {
  bool ok = false;
  int kind = 0;           // the data's kind (see ProbeDataArchive); 0 for a plain folder
  std::string keyText;    // at most 63 characters
  std::string message;    // the message to show when !ok
};
// Finds the game data: the archive beside the executable named like the data folder, or the
// data folder with its archives, all of one kind.
DataLocation LocateGameData();

struct ScreenSetup {
  int tileSize = 32;
  int drawScale = 1;
  int width = 640;  // scaled
  int height = 480;
  int frameDivisor = 1;
};
// The screen from the basic data: tile-size byte, 16-bit width and height, setting bytes 32
// (scale) and 21, and the frame-rate byte.
ScreenSetup ComputeScreenSetup(int tileSizeByte, int width, int height, int scaleByte, int byte21,
                               int frameRateByte, int currentTileSize);

// -1000 loads the loading images, -999 releases them, -100..-1 fade-in, 0..100 the gauge,
// 101..199 fade-out; other values do nothing.
void DrawLoadingScreen(int n);

// Start-up, title processing and the outer loop; -1 after a start-up failure.
// Hands the shell's overlay, reload handler and download worker to the services and connects the
// subsystems that reach each other through hooks (text escapes to the variables, pictures to the
// map). Called once at start-up; test programs and tools that run the game in process call it too.
void InstallShellHooks();
int RunApplication(const std::string& commandLine);
// The orderly end with the given exit code (0 normally).
[[noreturn]] void ShutdownApplication(int exitCode = 0);
