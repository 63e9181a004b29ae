// One text being revealed and drawn: the message window owns two, the choice window one, every
// picture one for string pictures. The owner sets sourceText and the origin; Render lays the
// text out or draws its revealed part.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TextObject {
  std::string shownText;
  std::string sourceText;
  std::string previousText;
  float originX = 0, originY = 0;
  int penX = 0, penY = 0;  // glyph pixels from the origin
  int lineIndex = 0;
  int position = 0;  // byte index of the walk in shownText
  int colourIndex = 0;
  int fontSize = 24;  // text units
  int edgeSize = 0;
  double speed = 240.0;  // reveal units per 30 frames
  double revealed = 0;
  bool instant = false;
  std::vector<int> lineWidths;  // text units
  std::vector<int> lineTops;
  std::vector<int> lineHeights;
  std::vector<int> linePixelWidths;  // glyph pixels
  int fontSlot = 0;
  bool choiceMode = false;
  bool paused = false;
  bool closeWhenShown = false;
  int waitPosition = 0;
  int waitCounter = 0;
  int pausePosition = 0;
  int maxLinePixelWidth = 0;
  int skippedBytes = 0;
  int scaleDivisor = 1;
  bool fontRefresh = true;
  int edgeColourIndex = -1;
  int shadowColourIndex = -1;
  std::vector<int> colourTable;
  int nearestSampling = 0;

  TextObject();

  void Render(bool draw, double angle, double zoomX, double zoomY);
  void Restart();
  void Reveal();
  bool IsFullyShown() const;
  bool FinishesThisFrame() const;
  void Measure(int& width, int& height);
  void UpdateLineMetrics(int lineHeight);
  int ColourByIndex(int n) const;
  void RequestFontRefresh() { fontRefresh = true; }

  // What this text has reported already (failed glyphs, draws and image files): each report is
  // shown once until the text changes, since the walk runs every frame.
  std::vector<uint64_t> reportedKeys;
  // Working storage of the walk, kept so that drawing allocates nothing from frame to frame.
  std::string scratch;
};

// The font thickness every text font is made with.
int GetFontDrawParameter();
// The font size the renderer actually uses for `size`.
int ClampFontSize(int size);

// The operating system's version record as the font sizing reads it (148 bytes). Only the
// platform family matters to it, so the record is fixed and asks the system nothing.
struct OsVersionInfo {
  uint32_t size = 148;
  uint32_t majorVersion = 10;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 2;  // 2: the NT family
  char servicePack[128] = {};
};
extern OsVersionInfo gOsVersion;
