/*
 * Runs the choice window. Update is called each frame. It opens the window when choice text is
 * handed over: Layout measures the rows, then UpdatePosition places them. After that it moves the
 * cursor on keys or the mouse, and closes on confirm, cancel, a side key or a forced close.
 * DrawFrame paints the nine-piece frame, the current cursor frame over the selected row, and the
 * text. Close hands cursor + 2 to the waiting interpreter through gWindowHandOver, which also
 * carries the choice count, cancel index, options and published cursor. LoadCursor cuts the images
 * from system database type 10, and ReleaseImages frees them.
 */
#include "present/text/choice_window.h"

#include <algorithm>
#include <climits>
#include <string>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/input_state.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "present/sound/sound_manager.h"
#include "present/text/text_walk.h"

ChoiceWindow* gCurrentChoiceWindow = nullptr;

namespace {

constexpr int kWindowPartsType = 10;  // system database type of the window images
// Row 1 of that type names the frame image and row 2 names the cursor image; WindowPart reads
// both.
constexpr int kFrameRow = 1;
constexpr int kCursorRow = 2;
// A nine-piece image is cut 3 x 3, so DrawFrame needs 1 + kPieces handles: the whole image plus
// its pieces.
constexpr int kPieces = 9;
// Special results while closing: + 2 gives the left key's 100, the right key's 101 and the
// forced close's 102.
constexpr int kLeftKeyCursor = 98;
constexpr int kRightKeyCursor = 99;
constexpr int kForcedCloseCursor = 100;


// Tile class of the older layouts: 3 for 48, 2 for 40, 1 for 32, 0 otherwise.
int TileClass() { return gScreenFacts.tileSize == 48 ? 3 : gScreenFacts.tileSize == 40 ? 2 : gScreenFacts.tileSize == 32 ? 1 : 0; }

// The file and the int field 1 of a window-parts row; the window is made before the data is
// read, so an absent row gives no file and no report.
std::string WindowPart(int row, int* cells) {
  *cells = 1;
  // A row at or past the row count, or a type with fewer than 2 fields, returns an empty name with
  // *cells left at 1, so the caller loads nothing.
  if (gSystemDatabase.GetDataCount(kWindowPartsType) <= row || gSystemDatabase.GetFieldCount(kWindowPartsType) < 2)
    return std::string();
  *cells = gSystemDatabase.GetInt(kWindowPartsType, row, 1);
  return gSystemDatabase.GetString(kWindowPartsType, row, 0);
}

}  // namespace

// LoadCursor runs here, so the images reflect the system database as it stands when the window is
// built; calling LoadCursor again reloads them.
ChoiceWindow::ChoiceWindow() {
  text.choiceMode = true;
  LoadCursor();
}

ChoiceWindow::~ChoiceWindow() { Destroy(); }

void ChoiceWindow::LoadCursor() {
  // Frees any earlier handles first, so a second call replaces the images instead of keeping the
  // previous handles alive.
  ReleaseImages();
  int unused = 0;
  std::string frameFile = WindowPart(kFrameRow, &unused);
  int frames = 1;
  std::string cursorFile = WindowPart(kCursorRow, &frames);
  // A cell count of 0 or below from the database is taken as one frame.
  cursorFrames = std::max(1, frames);
  cursorAnim = 0;

  frameImages.clear();
  // -1 marks no frame image. LoadDividedImage is asked for 3 x 3 pieces into frameImages, and the
  // handle it returns is the whole image.
  int frame = frameFile.empty() ? -1 : LoadDividedImage(3, 3, &frameImages, false, frameFile);
  frameLoaded = frame != -1;
  framePieceWidth = framePieceHeight = 0;
  if (frameLoaded) {
    // When the loader filled no pieces, the whole image is kept alone; DrawFrame then finds fewer
    // than 10 handles and draws no frame.
    if (frameImages.empty()) frameImages.push_back(frame);
    int w = 0, h = 0;
    DxGetImageSize(frame, &w, &h);
    // Each piece is a third of the image each way; for example, a 96 x 96 image gives 32 x 32
    // pieces.
    framePieceWidth = w / 3;
    framePieceHeight = h / 3;
  }

  // The cursor is cut only after its frame count was checked against its height: a count from
  // the database could otherwise ask for any number of pieces.
  cursorImages.clear();
  cursorImage = cursorFile.empty() ? -1 : LoadDividedImage(1, 1, nullptr, false, cursorFile);
  cursorLoaded = cursorImage != -1;
  cursorPieceWidth = cursorPieceHeight = 0;
  if (!cursorLoaded) return;
  // Element 0 is the whole image, so the pieces of frame f start at index 1 + 9 x f, which is
  // where DrawFrame reads them.
  cursorImages.push_back(cursorImage);
  int w = 0, h = 0;
  DxGetImageSize(cursorImage, &w, &h);
  cursorPieceWidth = w / 3;
  // The divisor is formed in 64 bits, so a huge frame count cannot overflow. For example, a 96 x
  // 288 image with 4 frames gives 32 x 24 pieces.
  cursorPieceHeight = static_cast<int>(h / (int64_t{3} * cursorFrames));
  // A zero piece height means more frames than a third of the image height. The report is shown
  // and only the whole image is kept, so DrawFrame draws no cursor.
  if (cursorPieceHeight == 0) {
    ShowErrorOverlay(true, LookupMessage("システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                     LookupMessage("選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                     LookupMessage("「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
    return;
  }
  // Cuts 3 columns by 3 x cursorFrames rows; each frame takes three piece rows, so its 9 pieces
  // follow one another in the list.
  CutImageCells(cursorImage, 3, 3 * cursorFrames, &cursorImages);
}

void ChoiceWindow::ReleaseImages() {
  // The cursor's whole image is also element 0 of its list.
  if (cursorLoaded && cursorImage != -1) DxDeleteImage(cursorImage);
  cursorImage = -1;
  cursorLoaded = false;
  for (size_t i = 0; i < frameImages.size(); ++i) DxDeleteImage(frameImages[i]);
  // Starts at 1 because element 0 is the cursorImage deleted above, whereas frameImages is freed
  // from 0, its whole image included.
  for (size_t i = 1; i < cursorImages.size(); ++i) DxDeleteImage(cursorImages[i]);
  frameImages.clear();
  cursorImages.clear();
  frameLoaded = false;
}

int ChoiceWindow::RowTop(int r) const {
  return r >= 0 && static_cast<size_t>(r) < text.lineTops.size() ? text.lineTops[static_cast<size_t>(r)] : 0;
}

int ChoiceWindow::RowHeight(int r) const {
  return r >= 0 && static_cast<size_t>(r) < text.lineHeights.size() ? text.lineHeights[static_cast<size_t>(r)] : 0;
}

void ChoiceWindow::SkipDisabledRows(int step) {
  int count = gWindowHandOver.choiceCount;
  if (count <= 0) return;
  // Height 0 marks a row to skip. The double modulo keeps the index in 0..count-1 for a negative
  // step: cursor 0, step -1 and count 3 give (-1 % 3 + 3) % 3 = 2. If every row has height 0, the
  // cursor ends where it began after count steps.
  for (int i = 0; i < count && RowHeight(cursor) == 0; ++i) cursor = ((cursor + step) % count + count) % count;
}

void ChoiceWindow::Layout() {
  int count = gWindowHandOver.choiceCount;
  // The preset start row is consumed and reset to 0, so only this opening uses it. It is then
  // clamped into 0..count-1, and a count of 0 gives 0.
  cursor = gSystemState.initialChoiceCursor;
  gSystemState.initialChoiceCursor = 0;
  if (cursor >= count) cursor = count - 1;
  if (cursor < 0) cursor = 0;
  // Choices shown with a message take over the message's opening delay.
  if (gWindowHandOver.messageWithChoices) openDelay = gSystemState.messageOpenDelay;
  if (!gWindowHandOver.pendingChoiceText.empty()) {
    text.previousText.clear();
    text.sourceText = gWindowHandOver.pendingChoiceText;
  }
  // The text is rendered once at full reveal to measure the rows; the instant flag is then
  // restored so the visible reveal keeps its own mode.
  bool instant = text.instant;
  text.instant = true;
  text.Render(false, 0, 1, 1);
  text.instant = instant;
  // No rows, or rows without a count to step through: the cancel value.
  if (text.lineTops.empty() || count <= 0) {
    cursor = gWindowHandOver.choiceCancelIndex;
    Close();
    // Close has already delivered the cancel index + 2, and the published cursor carries the
    // cancel index too.
    gWindowHandOver.choiceCursorPublished = cursor;
    return;
  }
  // Moves the start row forward off any row of height 0.
  SkipDisabledRows(1);
  int widest = -1;
  for (int w : text.lineWidths) widest = std::max(widest, w);
  int last = static_cast<int>(text.lineTops.size()) - 1;
  int64_t w = widest;
  // The height is the last row's top plus its height, in 64 bits; for example, a last top of 60
  // and a height of 30 give 90.
  int64_t h = int64_t{RowTop(last)} + RowHeight(last);
  // Before data version 230, the box adds 26 units of padding to both the width and the height.
  if (gBasicData.DataVersion() < 230) {
    w += 26;
    h += 26;
  }
  width = SaturateInt(w);
  height = SaturateInt(h);
}

void ChoiceWindow::UpdatePosition() {
  const SystemState& s = gSystemState;
  // Option 0 hides the frame at once and option 1 shows it; any other value leaves the current
  // visibility.
  if (s.choiceFrameOption == 0) {
    frameVisible = 0;
    frameAlpha = 0;
  } else if (s.choiceFrameOption == 1) {
    frameVisible = 1;
  }
  int64_t scale = std::max(1, gScreenFacts.drawScale);
  // A choiceX of -1 centres the window on 10 tiles; for example, tile size 32 and width 200 give
  // left = 320 - 100 = 220.
  int64_t x = s.choiceX == -1 ? int64_t{10} * gScreenFacts.tileSize : s.choiceX;
  left = SaturateInt(x - width / 2);
  // A choiceY of -1 centres on 170 divided by the draw scale; for example, scale 1 and height 60
  // give top = 170 - 30 = 140.
  top = SaturateInt(s.choiceY != -1 ? int64_t{s.choiceY} : 170 / scale - height / 2);
  if (gBasicData.DataVersion() >= 230) {
    // The text origin is in scaled pixels, while left and top stay unscaled.
    text.originX = static_cast<float>(left * scale);
    text.originY = static_cast<float>((int64_t{top} + s.choiceMarginY) * scale);
  } else {
    // Older versions indent the text by four tenths of a tile plus 2; for example, tile 32 gives
    // 12 + 2 = 14 units before scaling.
    int64_t m = int64_t{gScreenFacts.tileSize} * 4 / 10;
    text.originX = static_cast<float>((left + m + 2) * scale);
    text.originY = static_cast<float>((top + m + 2) * scale);
  }
  shown = 1;
}

ChoiceWindow::Box ChoiceWindow::RowBox(int r) const {
  Box b;
  int64_t rowTop = RowTop(r), rowHeight = RowHeight(r);
  if (gBasicData.DataVersion() >= 230) {
    int64_t s = std::max(1, gScreenFacts.drawScale);
    // The side margin is capped at 4 and the vertical margin is fixed at 3, both divided by the
    // draw scale; for example, scale 1 and margin 10 give 4 and 3.
    int64_t p = std::min<int64_t>(gSystemState.choiceMarginX, 4) / s, q = 3 / s;
    int64_t marginY = gSystemState.choiceMarginY;
    b.left = left - p;
    b.right = int64_t{left} + width + p;
    b.top = top - q + marginY + rowTop;
    b.bottom = top + q + marginY + rowTop + rowHeight;
    return b;
  }
  // The older layout shifts by tile class. For example, tile 32 (class 1) gives m = 12 and n = 6:
  // left + 10, right at left + width - 9, top at the row top + 12, and bottom 15 below the row
  // end.
  int t = TileClass();
  int64_t m = int64_t{gScreenFacts.tileSize} * 4 / 10, n = int64_t{gScreenFacts.tileSize} * 2 / 10;
  b.left = int64_t{left} + (t < 1 ? -4 : -9) + n + (t < 3 ? 1 : -4) + m;
  b.right = int64_t{left} + width + (t < 1 ? -9 : 3) + (t < 2 ? 0 : 10) + (t < 3 ? 0 : 8) - m;
  b.top = top + rowTop + m + (t < 1 ? 1 : 0);
  b.bottom = top + rowTop + rowHeight + m + 3;
  return b;
}

ChoiceWindow::Box ChoiceWindow::FrameBox() const {
  Box b;
  b.top = top;
  // From version 230, the frame widens the text box by the horizontal margin on each side and
  // extends it by twice the vertical margin below.
  if (gBasicData.DataVersion() >= 230) {
    int64_t mx = gSystemState.choiceMarginX, my = gSystemState.choiceMarginY;
    b.left = left - mx;
    b.right = int64_t{left} + width + mx;
    b.bottom = int64_t{top} + height + 2 * my;
    return b;
  }
  int t = TileClass();
  // The tables are indexed by tile class; for example, tile 48 puts the right edge at left + width
  // + 16 and the bottom at top + height + 12.
  static constexpr int kRight[4] = {-8, 3, 13, 16};
  static constexpr int kBottom[4] = {-10, 2, 2, 12};
  int version = gBasicData.DataVersion();
  // Tile 40 with data version 228 or 229 uses 8 instead of 2 below the box.
  int bottom = t == 2 && (version == 228 || version == 229) ? 8 : kBottom[t];
  b.left = t == 0 ? int64_t{left} - 1 : left;
  b.right = int64_t{left} + width + kRight[t];
  b.bottom = int64_t{top} + height + bottom;
  return b;
}

void ChoiceWindow::Update() {
  // The phase steps by 3 through 0..139, so the cursor alpha, 185 + |phase - 70|, pulses between
  // 185 and 255.
  blinkPhase = (blinkPhase + 3) % 140;
  cursorAlpha = 185 + std::abs(blinkPhase - 70);
  // Counts down without passing INT_MIN + 1. The frame fades out only while the timer is 0 or
  // below, and Close resets it to 0.
  closeTimer = std::max(INT_MIN + 1, closeTimer - 1);
  // Each cursor frame lasts 5 updates, since DrawFrame takes cursorAnim / 5 as the frame index.
  cursorAnim = static_cast<int>((int64_t{cursorAnim} + 1) % (int64_t{std::max(1, cursorFrames)} * 5));
  // Choices that follow a message wait until it is fully shown.
  if (gWindowHandOver.messageWithChoices != gWindowHandOver.messageFullyShown) {
    gWindowHandOver.choiceCursorPublished = -1;
    return;
  }
  if (openDelay > 0) {
    // The delay runs three times faster once the frame is fully opaque.
    openDelay -= frameAlpha == 255 ? 3 : 1;
    return;
  }
  text.Reveal();
  if (shown != 0 && frameVisible != 0) {
    // The frame fades in by 64 per frame: 64, 128, 192, then 255.
    frameAlpha = std::min(frameAlpha + 64, 255);
  } else if (closeTimer <= 0) {
    frameAlpha = std::max(frameAlpha - 60, 0);
  }
  if (!open) {
    // Handed-over choice text opens the window. Layout runs before UpdatePosition because the
    // position uses the measured width and height.
    if (!gWindowHandOver.pendingChoiceText.empty()) {
      open = true;
      gWindowHandOver.windowOpen = true;
      shown = 1;
      openDelay = 4;
      Layout();
      UpdatePosition();
      return;
    }
    // With nothing pending, the window hides and publishes no selection.
    if (shown != 0) {
      shown = 0;
      gWindowHandOver.windowOpen = false;
    }
    gWindowHandOver.choiceCursorPublished = -1;
    return;
  }
  // Input is ignored until every row has been revealed.
  if (!text.IsFullyShown()) return;

  const SystemState& s = gSystemState;
  const int count = gWindowHandOver.choiceCount;
  const int cancelIndex = gWindowHandOver.choiceCancelIndex;
  const int options = gWindowHandOver.choiceOptions;
  // Each step that closes plays its sound; later steps still run (a second close finds no
  // waiting interpreter and delivers nothing).
  if (gWindowHandOver.forceCloseChoice) {
    // Option bit 4 makes a forced close deliver 102; without it, the row under the cursor is
    // delivered.
    if (options & 4) cursor = kForcedCloseCursor;
    Close();
    return;
  }
  // Direction 8 steps back and direction 2 steps forward, both wrapping around and skipping
  // zero-height rows in the direction of travel.
  if (count > 0 && gInput.dir4Repeat == 8) {
    cursor = ((cursor - 1) % count + count) % count;
    SkipDisabledRows(-1);
    PlaySystemSe(s.cursorSe);
  }
  if (count > 0 && gInput.dir4Repeat == 2) {
    cursor = ((cursor + 1) % count + count) % count;
    SkipDisabledRows(1);
    PlaySystemSe(s.cursorSe);
  }
  if (gInput.confirmPressed) {
    Close();
    PlaySystemSe(s.decideSe);
  }
  // Cancel works only when a cancel index was given; -1 turns it off.
  if (cancelIndex != -1 && gInput.cancelPressed) {
    cursor = cancelIndex;
    Close();
    PlaySystemSe(s.cancelSe);
  }
  // Option bits 1 and 2 enable the side keys, directions 4 and 6.
  if ((options & 1) && gInput.dirPressed == 4) {
    cursor = kLeftKeyCursor;
    Close();
    PlaySystemSe(s.cancelSe);
  }
  if ((options & 2) && gInput.dirPressed == 6) {
    cursor = kRightKeyCursor;
    Close();
    PlaySystemSe(s.cancelSe);
  }
  if (s.mouseOperation == 1) {
    // Row boxes are in unscaled units; the mouse is in screen pixels.
    int64_t scale = std::max(1, gScreenFacts.drawScale);
    for (int r = 0; r < count; ++r) {
      Box b = RowBox(r);
      int64_t mx = gInput.mouseX, my = gInput.mouseY;
      // The comparisons are strict, so a pointer exactly on a box edge selects nothing; the first
      // row that contains the pointer wins.
      if (mx > b.left * scale && mx < b.right * scale && my > b.top * scale && my < b.bottom * scale) {
        cursor = r;
        break;
      }
    }
    // A left click confirms the selected row even when the pointer is over no row.
    if (gInput.mouseLeftPressed) {
      Close();
      PlaySystemSe(s.decideSe);
    }
    if (cancelIndex != -1 && gInput.mouseRightPressed) {
      cursor = cancelIndex;
      Close();
      PlaySystemSe(s.cancelSe);
    }
  }
  // Published each frame while the window is open; after a close it holds the delivered row or
  // special value.
  gWindowHandOver.choiceCursorPublished = cursor;
}

// Corners keep their pw x ph size, while edges and centre stretch between them. Box units are
// multiplied by the draw scale only when drawing. The handle is chosen by first + piece - 1, so
// first = 1 skips the whole image, and cursor frame f uses first = 1 + 9 x f.
void ChoiceWindow::DrawNinePiece(const std::vector<int>& pieces, int first, int pw, int ph, const Box& box) const {
  // Pieces 1..9 row by row in the image: corners first, then edges, the centre last of its row.
  int64_t s = std::max(1, gScreenFacts.drawScale);
  int64_t L = box.left, T = box.top, R = box.right, B = box.bottom;
  struct Place {
    int piece;
    int64_t x1, y1, x2, y2;
  };
  const Place places[kPieces] = {
      {1, L, T, L + pw, T + ph},           {3, R - pw, T, R, T + ph},           {2, L + pw, T, R - pw, T + ph},
      {4, L, T + ph, L + pw, B - ph},      {6, R - pw, T + ph, R, B - ph},      {5, L + pw, T + ph, R - pw, B - ph},
      {7, L, B - ph, L + pw, B},           {9, R - pw, B - ph, R, B},           {8, L + pw, B - ph, R - pw, B},
  };
  for (const Place& p : places) {
    DxDrawImageStretched(SaturateInt(p.x1 * s), SaturateInt(p.y1 * s), SaturateInt(p.x2 * s), SaturateInt(p.y2 * s),
                         pieces[static_cast<size_t>(first + p.piece - 1)], 1);
  }
}

void ChoiceWindow::DrawFrame() {
  if (shown == 0) return;
  // The frame needs the whole image plus 9 pieces; a fully opaque frame is drawn without blending.
  if (frameAlpha != 0 && frameLoaded && frameImages.size() >= 1 + kPieces) {
    DxSetBlendMode(frameAlpha == 255 ? kDxBlendNone : kDxBlendAlpha, frameAlpha);
    DrawNinePiece(frameImages, 1, framePieceWidth, framePieceHeight, FrameBox());
  }
  int f = cursorAnim / 5;
  // Checks the frame index and the handle count, so a failed or partial cut draws no cursor.
  bool cursorPieces = cursorPieceHeight > 0 && f >= 0 && f < cursorFrames &&
                      cursorImages.size() >= static_cast<size_t>(1 + kPieces * (int64_t{f} + 1));
  // The cursor appears only once the frame has fully faded in, or when no frame is shown.
  if ((frameVisible == 0 || frameAlpha == 255) && cursor >= 0 && cursorLoaded && cursorPieces) {
    DxSetBlendMode(SaturateInt(int64_t{gSystemState.choiceCursorBlend} + 1), cursorAlpha);
    DrawNinePiece(cursorImages, 1 + kPieces * f, cursorPieceWidth, cursorPieceHeight, RowBox(cursor));
  }
  // Resets blending so the text and any later drawing are opaque.
  DxSetBlendMode(kDxBlendNone, 255);
  // The text appears only after the opening delay has run out.
  if (openDelay <= 0) text.Render(true, 0, 1, 1);
}

void ChoiceWindow::Close() {
  text.sourceText.clear();
  open = false;
  shown = 0;
  // Row r is delivered as r + 2 (row 0 as 2); nothing is delivered when no interpreter is waiting.
  if (gWindowHandOver.choiceWaitIndent != -1) gWindowHandOver.DeliverChoiceResult(cursor + 2);
  gWindowHandOver.pendingChoiceText.clear();
  // Clearing the wait, the pending text and both force flags leaves the handover ready for the
  // next choice command.
  gWindowHandOver.RegisterChoiceWait(-1, nullptr);
  gWindowHandOver.windowOpen = false;
  gWindowHandOver.forceCloseChoice = false;
  gWindowHandOver.forceCloseMessage = false;
  closeTimer = 0;
  frameAlpha = 0;
  gWindowHandOver.closeMessageWithChoices = gWindowHandOver.messageWithChoices;
}

void ChoiceWindow::Destroy() { ReleaseImages(); }
