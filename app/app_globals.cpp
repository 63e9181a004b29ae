/*
 * Defines the start-up globals declared in the header, with their default values.
 */
#include "app/app_globals.h"

std::string gExeFolder;
std::string gGameFolder = "Data/";
std::string gDataRoot;
bool gTestPlay = false;

int gFrameDivisor = 1;
int gDrawScale = 1;
int gScreenWidth = 640;
int gScreenHeight = 480;
