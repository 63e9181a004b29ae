// The choice window: the rows of the choice command in a nine-piece frame, with an animated,
// pulsing nine-piece cursor over the selected row; the player picks with the keys or the mouse
// and the result goes to the waiting interpreter's branch state.
#pragma once
#include <cstdint>
#include <vector>

#include "present/text/text_object.h"

struct ChoiceWindow {
  // A rectangle in unscaled screen units.
  struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
  };

  TextObject text;
  int frameVisible = 0;
  bool open = false;
  std::vector<int> frameImages;   // the whole image, then its 3 x 3 pieces row by row
  std::vector<int> cursorImages;  // the whole image, then 3 x (3 x cursorFrames) pieces
  int framePieceWidth = 0, cursorPieceWidth = 0, framePieceHeight = 0, cursorPieceHeight = 0;
  int cursorFrames = 1;
  int cursorAnim = 0;
  int cursorImage = -1;
  int frameAlpha = 0;
  int blinkPhase = 0;
  int cursorAlpha = 0;
  int cursor = 0;  // the selected row, or the special result while closing
  int shown = 0;
  int left = 0, top = 0, width = 0, height = 0;  // the text box in unscaled screen units
  int openDelay = 0;
  int closeTimer = 0;
  bool frameLoaded = false, cursorLoaded = false;

  ChoiceWindow();
  ~ChoiceWindow();
  ChoiceWindow(const ChoiceWindow&) = delete;
  ChoiceWindow& operator=(const ChoiceWindow&) = delete;

  void LoadCursor();
  void ReleaseImages();
  void Layout();
  void UpdatePosition();
  void Update();
  void DrawFrame();
  void Close();
  void Destroy();

  // Line metrics of row r from the last layout; a row the layout did not reach reads 0.
  int RowTop(int r) const;
  int RowHeight(int r) const;
  // The rectangle of row r (mouse and cursor) and of the frame, for the data version and tile size.
  Box RowBox(int r) const;
  Box FrameBox() const;

 private:
  // Steps `cursor` by `step` (+1 or -1) past rows of height 0, at most choiceCount steps.
  void SkipDisabledRows(int step);
  void DrawNinePiece(const std::vector<int>& pieces, int first, int pw, int ph, const Box& box) const;
};

extern ChoiceWindow* gCurrentChoiceWindow;
