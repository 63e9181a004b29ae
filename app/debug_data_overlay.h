// The test-play data overlay shown over the finished frame while F8 is held.
#pragma once
#include <string>
#include <vector>

// What the overlay shows, gathered from the running game.
struct DebugDataFacts {
  int pictureCount = 0;      // entries of the picture list
  int pictureFileCount = 0;  // image files that pictures loaded
  int spriteCount = 0;       // image handles in use
  int soundCount = 0;        // loaded sounds
  struct Slot {
    int id = 0;
    int line = 0;
  };
  std::vector<Slot> parallelSlots;  // parallel common events that hold an interpreter
  struct ChainEntry {
    int mapEventId = -1;
    int commonEventId = -1;
    int line = 0;
    bool hasChild = false;
  };
  std::vector<ChainEntry> mainChain;  // the main interpreter, top level first
  std::vector<std::string> pictureFiles;
  std::vector<std::string> soundNames;
  std::vector<std::string> spriteFiles;
  std::vector<int> pictureNumbers;
};

struct DebugTextLine {
  int x = 0;
  int y = 0;
  std::string text;
  bool heading = false;  // drawn in the heading colour, else white
  bool onBand = false;   // a picture number, drawn on the darker band at the bottom
};

// The texts of the overlay and where they go; headings and entries wrap as the screen allows.
std::vector<DebugTextLine> LayoutDebugDataOverlay(const DebugDataFacts& facts, int screenWidth);
// Gathers the facts and draws the overlay over the screen.
void DrawDebugDataOverlay();
