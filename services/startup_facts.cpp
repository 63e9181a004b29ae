#include "services/startup_facts.h"

std::string gCommandLine;
std::string gExeFolder;
std::string gGameFolder = "Data/";
std::string gDataRoot;
bool gTestPlay = false;

int gFrameDivisor = 1;
int gDrawScale = 1;
int gScreenWidth = 640;
int gScreenHeight = 480;
int gTileSize = 32;

bool gPositionErrorStop = false;
std::vector<std::string> gFontFiles;
int gStartMonitorRect[4] = {0, 0, 0, 0};
std::string gStartClipboardText;
bool gMidiEnabled = false;
void* gMainWindow = nullptr;
int gDrawSampling = 0;
int gRunWhileInactive = 0;
