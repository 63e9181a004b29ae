#include "services/game_settings.h"

int gSoftModeFlag = 0;
int gWindowModeFlag = 1;
int gSEandBGM = 3;
int gFrameSkip = 0;
std::string gProxy;
std::string gProxyPort;
int gScreenShotFlag = 1;
int gF12Reset = 1;
int gDisplayNumber = 0;
int gOldDirectXUse = 0;
int gClipBoardUse = 1;
int gMainTextToClipBoard = 0;
int gSelectedTextToClipBoardF2 = 0;

void ResetGameIniSettings() {
  gSoftModeFlag = 0;
  gWindowModeFlag = 1;
  gSEandBGM = 3;
  gFrameSkip = 0;
  gProxy.clear();
  gProxyPort.clear();
  gScreenShotFlag = 1;
  gF12Reset = 1;
  gDisplayNumber = 0;
  gOldDirectXUse = 0;
  gClipBoardUse = 1;
  gMainTextToClipBoard = 0;
  gSelectedTextToClipBoardF2 = 0;
}
