#include "app/app_globals.h"

std::string gExeFolder;
std::string gGameFolder = "Data/";
std::string gDataRoot;
bool gTestPlay = false;
