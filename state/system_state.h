// The screen and system state saved with the game: the storage of most system variables, the colour tone, the flash, the screen filters and the two screenshots.
// Comments give "sys n" (read as system variable n, id 9000000 + n) and "save v" (the first
// save-format version that carries the field; "all" every version, "-" not saved).
//
// The main interpreter is the interpreter's own global (gMainInterpreter, interp/).
// `keyConfig` (services/key_config.h) holds the key assignment (sys 52..57), the key repeat
// (keyRepeatDelay, keyRepeatInterval: sys 15, 16, save all), the input options (inputOption1,
// inputOption2: sys 134, 135, save 134 and 136) and mouseCursorVisible (sys 74, save 109). The
// frame loop keeps the live play time, frame rates and frame-skip mode in its own globals
// (gPlayTimeSeconds, gFrameState.measuredFps, gFrameState.innerFps, gFrameState.frameSkipMode); the fields here are their saved
// copies.
//
// Copies (save images, tests) carry the handles as values and own nothing: only Destroy, called
// on the live record, deletes the screenshots' soft images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/key_config.h"

class SaveFields;
class SaveStream;

// The image list of the image-list tile drawing (sys 121 = 1): entry k serves chip c at k = c + 33
// and autotile n at k = n. The system-operation command fills the first five vectors, the map
// drawing adds each entry's first frame size (width x 10000 + height). Vectors may differ in
// length: a missing value reads as 0 (offsets, size) or 1 (frame count, duration).
struct TileImageList {
  std::vector<std::string> names;
  std::vector<int> offsetX;
  std::vector<int> offsetY;
  std::vector<int> frameCounts;
  std::vector<int> frameDurations;
  std::vector<int> frameSizes;

  // Entry k := the values, every vector grown to at least k + 1 entries first; counts and
  // durations below 1 are stored as 1.
  void Store(size_t k, const std::string& name, int x, int y, int frames, int duration) {
    if (names.size() <= k) names.resize(k + 1);
    for (std::vector<int>* v : {&offsetX, &offsetY, &frameCounts, &frameDurations, &frameSizes})
      if (v->size() <= k) v->resize(k + 1, 0);
    names[k] = name;
    offsetX[k] = x;
    offsetY[k] = y;
    frameCounts[k] = frames < 1 ? 1 : frames;
    frameDurations[k] = duration < 1 ? 1 : duration;
  }
};

struct SystemState {
  float frameSkipFactor = 1.0f;        // save all (not restored)
  uint8_t saveByte0 = 0;               // save all
  uint8_t saveByte1 = 0;               // save all
  int playTimeSeconds = 0;             // sys 29, save all
  int saveInt0 = 0;                    // save all
  int playTimeRemainderMs = 0;         // save -
  int currentBgmId = -1;               // save all
  int currentBgsId = -1;               // save all
  int measuredFps = 0;                 // sys 31, save -
  int drawnFps = 0;                    // sys 32, save -
  int systemValue0 = 0;                // sys 0, save all
  int messageX = -1;                   // sys 1, save all
  int messageY = -1;                   // sys 2, save all
  int choiceX = -1;                    // sys 3, save all
  int choiceY = -1;                    // sys 4, save all
  int decideSe = -1;                   // sys 17, save all
  int cursorSe = -1;                   // sys 18, save all
  int cancelSe = -1;                   // sys 19, save all
  int initialChoiceCursor = 0;         // sys 7, save all
  int16_t toneCurrent[3] = {0, 0, 0};  // save all; each -255..255
  int16_t toneTarget[3] = {0, 0, 0};   // save all
  int16_t toneStart[3] = {0, 0, 0};    // save all
  int16_t toneRemaining = -1;          // save all; -1 no change running
  int16_t toneDuration = -1;           // save all; n + 1
  int16_t flashColour[3] = {0, 0, 0};  // save all; the command's value + 255
  int16_t flashRemaining = -1;         // save all
  int16_t flashDuration = -1;          // save all; n + 1
  int systemValue24 = 0;               // sys 24, save -
  int frameSkipMode = 0;               // sys 33, save all (not restored); "FrameSkip" of Game.ini
  int textFontSize = 22;               // sys 8, save all (Reset)
  int panoramaImage = -1;              // sys 66, save all
  int panoramaScrollX = 0;             // sys 67, save all
  int panoramaScrollY = 0;             // sys 68, save all
  int fogImage = -1;                   // sys 61, save all
  int fogScrollX = 0;                  // sys 62, save all
  int fogScrollY = 0;                  // sys 63, save all
  int fogDrawMode = 0;                 // sys 64, save all
  int fogOpacity = 255;                // sys 65, save all
  int16_t partyValue = 0;              // sys 36, save all
  int lastSaveSlot = -1;               // sys 25, save -
  uint8_t moveDuringEvents = 0;       // save all
  int16_t pageCursorX = 320;           // sys 5, save all (Reset: gScreenFacts.tileSize x 10)
  int16_t pageCursorY = 137;           // sys 6, save all (Reset: trunc(gScreenFacts.tileSize x 4.3))
  uint8_t mapDisplayLive = 1;         // save -; 0 while the captured screen replaces the map
  int16_t followerSpacing = 2;         // sys 37, save 102
  int keyInputValue = 0;               // sys 39, save -
  int16_t textInputX = 150;            // sys 40, save all (Reset: trunc(gScreenFacts.tileSize x 4.7))
  int16_t textInputY = 400;            // sys 41, save all (Reset: trunc(gScreenFacts.tileSize x 12.5))
  int textSpeed = 120;                 // sys 9, save all
  int defaultTextSpeed = 1000000;      // sys 11, save all
  int messageOpenDelay = 1;            // sys 10, save all
  uint8_t choiceFrameOption = 1;       // sys 14, save all
  int scrollValue = 0;                 // save all
  int textShadowOffset = 0;            // sys 21, save 98
  int mouseOperation = 0;              // sys 73, save 98
  int transitionId = -1;               // save 100
  int transitionFrames = 20;           // save 100
  uint8_t transitionWaitFlag = 0;      // save 100
  std::vector<std::string> partyMemberTexts;                // save 100
  std::vector<int> partyMemberIds = {-1, -1, -1, -1, -1};   // sys 87..91, save 100
  int choiceCursorBlend = 0;           // sys 22, save 100
  int panoramaBlend = 0;               // save 100
  int fogBlend = 0;                    // save 100
  int keyInputOption1 = 0;             // sys 59, save 100
  int keyInputOption2 = 0;             // sys 60, save 100
  KeyConfig keyConfig;                 // sys 52..57, save 101 (see above); defaults when fresh
  int textValue28 = 0;                 // sys 28, save 104
  std::string messagePrefix;           // system string 26, save 103
  std::string messageSuffix;           // system string 27, save 103
  int bgmVolume = 100;                 // sys 100, save 106
  int bgsVolume = 100;                 // sys 101, save 106
  int seVolume = 100;                  // sys 102, save 106
  std::string bgmFileName;             // save 108
  std::string bgsFileName;             // save 108
  int bgmFileValues[3] = {0, 0, 0};    // sys 95 (first), save 108: volume, tempo, loop start
  int bgsFileValues[3] = {0, 0, 0};    // sys 97 (first), save 108
  std::string panoramaFileName;        // save 109
  std::string fogFileName;             // save 109
  std::string systemText1;             // save 119
  std::string systemText2;             // save 119
  std::string systemText3;             // save 119
  uint8_t followerOption = 1;          // save 110
  int systemValue49 = 0;               // sys 49, save 121 (Reset)
  int textInputOption = 1;             // sys 42, save 122
  int moveRouteOption = 0;             // sys 50, save 124
  int rubyFontSize = 10;               // sys 23, save 126 (Reset)
  int tileOption = 0;                  // sys 121, save 128
  TileImageList tileImageList;         // save -; kept by the tile map drawing
  int pictureOption = 0;               // sys 123, save 129 (Reset)
  int tileDrawOption = 0;              // sys 122, save 130 (Reset)
  int fontThickness = 5;               // sys 125, save 129 (Reset); 1..10
  int mapStateOption = 0;              // sys 127, save 131
  int characterSpeedX = 100;           // sys 129, save 132 (Reset)
  int characterSpeedY = 100;           // sys 130, save 132 (Reset)
  int cameraOffsetX = 0;               // sys 131, save 132
  int cameraOffsetY = 0;               // sys 132, save 132
  int drawOrderOption = 1;             // sys 139, save 137
  int filterScreen = -1;               // save -; the render target while a filter is on
  int filterOn = 0;                    // save 137
  int filterModeA = 0;                 // save 137; hue mode 0 relative, 1 absolute
  int filterModeB = 0;                 // save 137
  int colourA[2][3] = {};              // save 137; hue, saturation, brightness: [0] target, [1] start
  int blurA[2] = {0, 0};               // save 137; [0] target, [1] start
  int colourATime[2] = {0, 0};         // save 137; [0] remaining, [1] duration
  int blurATime[2] = {0, 0};           // save 137
  int colourB[2][3] = {};              // save 137; B is applied over the whole frame
  int blurB[2] = {0, 0};               // save 137
  int colourBTime[2] = {0, 0};         // save 137
  int blurBTime[2] = {0, 0};           // save 137
  int mapShotSoft = -1;                // save -
  int fullShotSoft = -1;               // save -
  int mapShotImage = -1;               // save -; "<MAP_SCREENSHOT>"
  int fullShotImage = -1;              // save -; "<SCREENSHOT>"
  int mapShotRequest = 0;              // save -
  int fullShotRequest = 0;             // save -
  int fullShotTaken = 0;               // save -; cleared every update
  int mapShotTaken = 0;                // save -
  int tileMaskMode = 0;                // save 138
  int choiceMarginX = 14;              // sys 26, save 138 (Reset)
  int choiceMarginY = 14;              // sys 27, save 138 (Reset)
  std::string windowTitleText;         // save 138: replaces the whole title caption
  std::vector<std::string> fontFaceRequests = std::vector<std::string>(5);  // save 138
  std::string systemFontFace;          // save -
  std::vector<int> fontFaceStatus = std::vector<int>(5, 0);  // save -
  int languageOverride = -1;           // save 138
  // Kept by the shell: the default font size the error overlay puts back.
  int defaultFontSize = 18;
  // Map and characters: the panorama's parallax divisor (0 fixed to the screen), set by the map
  // set-up and the panorama change; not part of the save block.
  int panoramaParallax = 0;
  // Map and characters: the fog's parallax divisor (0 fixed to the screen), from its database
  // row or its text; not part of the save block.
  int fogParallax = 0;

  SystemState();

  void Reset();
  float GetFrameSkipFactor() const { return frameSkipFactor; }
  void SetFrameSkipFactor(float factor) { frameSkipFactor = factor; }
  void StartScreenTone(int r, int g, int b, int frames);
  void StartScreenFlash(int r, int g, int b, int frames);
  // Per update: tone, flash and filter timers; clears the screenshots' taken flags.
  void UpdateScreenTone();
  // additive: the brightening layer; reset: brightness back to 255; else the darkening part
  // as draw brightness, also written to rgb when given (callers preset it to 255s).
  void ApplyScreenTone(bool additive, bool reset, int* rgb);
  void DrawScreenFlash();
  void EnsureFilterScreen();
  // kind -1 off and cleared; 1, 2 colour A (relative, absolute hue); 3 blur A; 6, 7, 8 the same
  // for B; every other kind only switches the filter on.
  void SetScreenFilter(int kind, int a = 0, int b = 0, int c = 0, int frames = 0);
  // 0 select the draw target, 1 filter A after the map, 2 filter B and the copy to the back screen.
  void ApplyScreenFilter(int phase);
  // 1 map screenshot, 2 full screenshot, 99 rebuild both images; 1 when it captured.
  int CaptureScreenshot(int kind);
  // Deletes the screenshots' soft images: for the live record only.
  void Destroy();

  // The block of a save body: Write gives the stream's form; WriteBlock any older form (test data).
  // Read fills this record from the stream's save-format version and nothing else: the live
  // effects of a loaded block are ApplyLoadedSystemState's (present/screen/). False after an
  // overrun, with the items read so far kept. Sync walks the block's items for both directions.
  bool Write(SaveStream& stream) const;
  bool WriteBlock(SaveStream& stream, int version) const;
  bool Read(SaveStream& stream);
  void Sync(SaveFields& fields);
};


extern SystemState gSystemState;

// Clamps the mode to 0..2 and applies its factor (1.0, 0.5, 0.25); also the "FrameSkip" setting.
void SetFrameSkipMode(int mode);
