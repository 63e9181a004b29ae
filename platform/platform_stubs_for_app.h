// TEMPORARY: the library, window, time and drawing operations the application shell calls,
// until their own headers hold them. Removed as the platform lands.
#pragma once
#include <cstdint>

// Library life and window.
int DxStartLibrary();
int DxShutdownLibrary();
// Non-zero once the window was closed (also after SIGINT or SIGTERM).
int DxPumpMessages();
int DxIsWindowClosing();
int DxSetWindowCaption(const char* utf8);
int DxSetScreenMode(int width, int height, int colourBits, int refreshRate);
int DxChangeWindowMode(int windowed);
int DxAllowWindowResize(int allow, int keepAspect);
int DxSetScreenScaleFilter(int nearest, int reserved);
int DxCountDisplays();
int DxSelectDisplay(int index);
int DxSetRunWhileInactive(int flag);
int DxDesktopColourBits();
int DxEnableLogFile(int flag);
int DxLogWrite(const char* utf8);
int DxSelectVolumeCurve(int curve);

// Time.
int DxTickCountMs();
int64_t DxMicroCount();
// Sleeps `ms` milliseconds while pumping messages.
int DxSleepPumping(int ms);

// Drawing.
int DxPresentScreen();
int DxClearDrawTargetRect(int reserved);
int DxClearDrawTarget();
int DxSelectDrawTarget(int target);
int DxSetBlendMode(int mode, int param);  // 0 none, 1 alpha, 2 add
int DxSetBrightness(int r, int g, int b);
int DxSetSamplingMode(int mode);
unsigned DxColorValue(int r, int g, int b);
int DxDrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int fill);
int DxLoadImage(const char* path);
int DxGetImageSize(int handle, int* width, int* height);
int DxDeleteImage(int handle);
int DxDrawImageStretched(int x1, int y1, int x2, int y2, int handle, int transparent);
int DxDrawImagePart(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcW, int srcH,
                    int handle, int transparent);
int DxDeleteAllImages(int keepSystem);
int DxDeleteAllSoftImages();
int DxDeleteAllFonts();
int DxDeleteAllSounds(int keepSystem);
int DxCreateMaskLayer();
int DxEnableMaskLayer(int flag);
int DxDeleteMaskLayer();
int DxImageHandleCount();
int DxSetDefaultFontFace(const char* face);
int DxSetDefaultFontSize(int size);
int DxSetDefaultFontKind(int kind);
int DxSetDefaultFontWeight(int weight);
int DxDrawTextDefault(int x, int y, const char* utf8, unsigned colour);
int DxTextWidthDefault(const char* utf8);

// Injectable clock for tests: replaces DxTickCountMs, DxMicroCount and the sleep.
struct DxClock {
  int64_t (*microNow)() = nullptr;
  void (*sleepMs)(int ms) = nullptr;
};
void DxSetClock(const DxClock* clock);

// Private fonts of the game (registered for this process only).
int DxAddFontFile(const char* path);
int DxRemoveFontFile(const char* path);
