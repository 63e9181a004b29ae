// The drawing side of one character: its sheets and how it is drawn.
#pragma once
#include <string>
#include <vector>

struct Game_Character;

struct CharacterSprite {
  int image = -1;  // graphics-cache entry of the sheet (or of the base tile set); -1 none
  int cell = 0;
  int shadowCell = 0;
  int shadowImage = -1;
  // Which character the sprite draws, resolved at every use: the map's event list, the player or
  // a follower may be replaced under the sprite (set-up, restart, load), so no pointer is kept.
  int characterKind = 0;   // 0 none, 1 the player, 2 a follower, 3 a map event
  int characterIndex = -1; // follower or event index
  int tileId = -1;
  int halfWidth = 0;
  int cellHeight = 0;
  int shadowHalfWidth = 0;
  int shadowCellHeight = 0;
  std::string graphicName;
  bool loadFailed = false;
  int cellWidth = 0;
  int sheetKind = 0;
  int columns = 6;
  int shadowColumns = 6;
  std::vector<int> overlayImages;
  std::vector<std::string> overlayNames;
  std::vector<int> overlayHalfWidths;
  std::vector<int> overlayCellHeights;
  std::vector<int> overlayCellWidths;

  // Builds the sprite for the character (none for an empty follower slot) and draws it once.
  void Construct(const Game_Character* character);
  // (Re)loads the sheets that changed.
  void LoadChip();
  void Draw();
  // Sheet facts for the variable command: 0 columns, 1 rows, 2 the cell drawn.
  int GetChipInfo(int kind) const;
  // The character drawn, or null when it no longer exists.
  Game_Character* Character() const;
  // Sheet cell of a facing: `animating` per the character's motion, `pattern` its pattern; the
  // row of an unknown direction is 0.
  static int CellOf(int kind, int direction, bool diagonal, int pattern, bool animating, int columns, int patterns);

 private:
  void DrawFigure(int handle, int x, int y, int w, int h, int scale) const;
};
