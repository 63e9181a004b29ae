// One numbered picture: its image, shape or window, everything that places, animates and colours
// it, and the commands queued to run on it later.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "present/picture/picture_args.h"
#include "present/text/text_object.h"

class SaveFields;
class SaveStream;

// One queued picture command: the operation's arguments, their delay moved into `framesLeft` and
// counted down there, and the watch line written when it runs ("" for none).
using PictureQueuedArgs = std::variant<PictureShowArgs, PictureStringShowArgs, PictureMoveArgs, PictureEraseArgs,
                                       PictureCornerShowArgs, PictureCornerMoveArgs>;
struct PictureDelayedCommand {
  int framesLeft = 0;
  PictureQueuedArgs args;
  std::string watchLine;
};

// Where one drawing of a picture lands, worked out by the placement and read by the rendering
// and the mouse test.
struct PicturePlacement {
  bool placed = false;     // false: erased or not ready, nothing worked out
  int kind = 0;            // 0 image box, 1 rotated image, 2 free corners, 3 window or shape, 4 string
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the (unrotated) box
  double cornerX[4] = {}, cornerY[4] = {};  // free corners, 0 top left, 1 top right, 2 bottom left, 3 bottom right
  double centreX = 0, centreY = 0;          // rotated pictures: the turning point
  double angle = 0;                         // radians
  double zoomX = 100, zoomY = 100;          // current zoom factors in percent
  int pointZoom = 100;                      // point-zoom percentage c
  int left = 0, frames = 1;                 // L and F of this frame
  int opacity = 0, opacityFrom = 0;         // effect-adjusted opacity pair
  int opacityNow = 0;                       // the current opacity o
  float textX = 0, textY = 0;               // string pictures: the drawing origin in screen pixels
};

struct PictureRecord {
  int graph = 0;
  int previousGraph = 0;
  std::vector<int> pieces;
  std::string registeredFile;
  std::string fileName;
  double x = 0, xFrom = 0;
  double y = 0, yFrom = 0;
  int pattern = 1, patternFrom = 1;
  int opacity = 0, opacityFrom = 0;
  int blendMode = 0, blendModeFrom = 0;
  int moveLeft = 0;
  int moveFrames = 0;
  int angle = 0, angleFrom = 0;
  int cellWidth = 0, cellWidthFrom = 0;
  int cellHeight = 0, cellHeightFrom = 0;
  double zoomX = 100.0, zoomXFrom = 100.0;
  double zoomY = 100.0, zoomYFrom = 100.0;
  int colorR = 0, colorG = 0, colorB = 0;
  int colorRFrom = 0, colorGFrom = 0, colorBFrom = 0;
  int mapWrapX = 0, mapWrapY = 0;
  double cornerX[4] = {}, cornerXFrom[4] = {};
  double cornerY[4] = {}, cornerYFrom[4] = {};
  uint8_t freeCorners = 0;
  std::vector<PictureDelayedCommand> delayed;
  uint8_t isString = 0;
  uint8_t isWindow = 0;
  uint8_t followsMap = 0;
  uint8_t windowTiled = 0;
  int16_t anchor = 0, anchorFrom = 0;
  int number = -1;
  int divX = 1, divY = 1;
  uint8_t erasing = 0;
  uint8_t erased = 0;
  uint8_t notReady = 1;
  double drawnLeft = -100.0, drawnRight = -100.0, drawnTop = -100.0, drawnBottom = -100.0;
  // Corner k of the last drawing is (drawnCornerX[k], drawnCornerY[k]), numbered as cornerX.
  double drawnCornerX[4] = {}, drawnCornerY[4] = {};
  int flashColor = 0, flashFrames = 0, flashLeft = 0;
  int pulseColor = 0, pulseFrames = 0, pulseLeft = 0;
  int tone = 0x646464, toneFrom = 0x646464;
  int toneFrames = 0, toneLeft = 0;
  int shiftX = 0, shiftXFrom = 0, shiftY = 0, shiftYFrom = 0, shiftFrames = 0, shiftLeft = 0;
  int shakeX = 0, shakeY = 0;
  int shakeCount = 0, shakeHalfPeriod = 0, shakeLeft = 0;
  int wobbleA = 0, wobbleAFrom = 0, wobbleB = 0, wobbleBFrom = 0, wobbleZoom = 100, wobbleZoomFrom = 100;
  int wobbleFrames = 0, wobbleLeft = 0;
  int cycleColor = 0, cyclePeriod = 0, cyclePhase = 0, cycleMode = 0;
  int waveX = 0, waveY = 0, waveCounter = 0, waveHalf = 0, wavePause = 0;
  int animFirst = 0, animLast = 0, animLeft = 0, animInterval = 0, animMode = 0, animCurrent = 0;
  int pivotX = 0, pivotXFrom = 0, pivotY = 0, pivotYFrom = 0, pivotFrames = 0, pivotLeft = 0;
  int effectZoomX = 100, effectZoomXFrom = 100, effectZoomY = 100, effectZoomYFrom = 100;
  int effectZoomFrames = 0, effectZoomLeft = 0;
  int effectAngle = 0, effectAngleFrom = 0, effectAngleFrames = 0, effectAngleLeft = 0;
  int effectOpacity = 0, effectOpacityFrom = 0, effectOpacityFrames = 0, effectOpacityLeft = 0;
  int lastShowMapId = -1, lastShowMapEvent = -1, lastShowCommonEvent = -1, lastShowLine = -1;
  int lastMoveMapId = -1, lastMoveMapEvent = -1, lastMoveCommonEvent = -1, lastMoveLine = -1;
  int shapeKind = -1;
  int shapeParam = -1;
  int shapeFilled = 1;
  int sharpScaling = 0;
  int movieSeekMs = -1;
  int moviePlaying = -1;
  int movieLoop = 0;
  int movieVolume = 100;
  int movieSpeed = 100;
  int movieCommandPending = 0;
  uint8_t effectZoomActive = 0, effectAngleActive = 0, pivotActive = 0;
  std::vector<std::vector<int>> filters;
  int filteredGraph = -1;
  int sourceGraph = -1;
  std::vector<int> sourcePieces;
  int maskMode = 0;
  int screenshotKind = 0;
  int cutOn = 0, cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  int imageWidth = 0, imageHeight = 0;
  int isMovie = 0;
  int drawnOpacity = -1;
  // Cells RelinkScreenshot cut from a new capture: in no cache entry, so the picture deletes them
  // at the next relink.
  std::vector<int> relinkedCells;
  // String pictures: the text laid out, revealed and drawn.
  TextObject text;

  // Every field takes its default; the queue is emptied. Copies own nothing but the filtered copy's
  // handles, which stay the original's (see ReleaseImages).
  void Reset() { *this = PictureRecord(); }
  // moveLeft goes down by gScreenFacts.frameDivisor, not below -1.
  void AdvanceTimer();

  // Image loading (picture_image_cache.cpp).
  bool LoadImage(int divX, int divY, const std::string& name);
  bool LoadFilterSource(int divX, int divY, const std::string& name);
  void ReleaseImages();
  void RelinkScreenshot();

  // Show, move, erase, update.
  void Show(const PictureShowArgs& args);
  void ShowExtended(const PictureCornerShowArgs& args);
  void ShowString(const PictureStringShowArgs& args);
  void Move(const PictureMoveArgs& args);
  void MoveExtended(const PictureCornerMoveArgs& args);
  void Erase(int fade, int delay, int colour);
  void ReleaseNow();
  void Update();

  // Effects (picture_effects.cpp) and filters (picture_filters.cpp).
  void ApplyEffect(const PictureEffectArgs& args);
  void ApplyGraphFilter(const std::vector<int>& filter);
  // Gives the picture a filtered copy of its own (once); false when no copy could be made, and
  // the picture then keeps drawing its unfiltered image.
  bool PrepareFilterSource();

  // One fact about the picture (index 0..22, -1 otherwise); index 8 places it first.
  int GetInfo(int index);

  // The save block; Read is false after setting the stream's overrun flag. Sync walks its items
  // once for both directions; with `reload` a reader brings the image back as it reads.
  bool Write(SaveStream& stream) const;
  bool Read(SaveStream& stream, bool reload);
  void Sync(SaveFields& fields, bool reload);

  // Placement (drawFlag 0) or placement and rendering (drawFlag 1).
  void Draw(int drawFlag);
  // The placement alone, recorded in the drawn fields and returned.
  PicturePlacement Place();

  // String pictures (their text object): the text, the size measured anew into cellWidth and
  // cellHeight, the reveal step of the update and the drawing.
  std::string StringText() const;
  void MeasureStringSize();
  void RevealString();
  void RenderString(const PicturePlacement& place);
  // The update's effect counters and movie steps.
  void StepEffects();
  void StepMovie();
  // One drawing pass of the placed picture by its kind (cell: 1-based image cell).
  void DrawPass(const PicturePlacement& place, int cell);
  void DrawWindowPass(const PicturePlacement& place);
  void DrawShapePass(const PicturePlacement& place);
  // Cell count of the image: the pieces held.
  int CellCount() const { return static_cast<int>(pieces.size()); }
};

// The watch line of a queued command of `picture` (kind 0 New, 1 Move, 2 Delete); "" when the
// picture is not watched or the debug window is closed.
std::string LogPictureWatch(const PictureRecord& picture, int kind);
// The watch line of `number` with the operation text, and the running event and line.
std::string FormatPictureWatchLine(int number, const std::string& operation);
// The file name of picture n, its text for a string picture, "<<NotFound>>" without picture n.
std::string GetPictureFileName(int number);
