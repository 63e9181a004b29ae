// Helpers the picture operations share; not for other subsystems.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "present/picture/picture_record.h"

namespace picture_detail {

// The offset of the anchor point from a cell's top-left corner, halves truncated (show and move):
// 0 and 7..15 top left, 1 centre, 2 bottom left, 3 top right, 4 bottom right, 5 top centre,
// 6 bottom centre.
void AnchorOffsetWhole(int anchor, int w, int h, int* dx, int* dy);
// The same with exact halves.
void AnchorOffsetExact(int anchor, double w, double h, double* dx, double* dy);

// The map's scroll in pixels (a quarter of the display origin, truncated).
void MapScroll(int* sx, int* sy);
// Looping flags, the size in tiles and the current map id.
bool MapLoopsX();
bool MapLoopsY();
int MapWidthTiles();
int MapHeightTiles();
int CurrentMapId();
// The screen mask for the next drawing: 1 on, 0 and -1 off.
void SetPictureMask(int value);

// Queues the command `args` on the picture to run after its delay, with the watch line of
// `watchKind` in test play.
void QueueDelayed(PictureRecord& picture, PictureQueuedArgs args, int watchKind);

// True, after "pattern too large" on the overlay, when the pattern lies beyond a non-empty cell list.
bool ReportIfPatternBeyondCells(const PictureRecord& picture);
// Pattern, opacity, zoom, blend, angle and colour start where their targets are.
void TakeTargetsAsStart(PictureRecord& p);
// The corners' start values frozen where the running change stands (their targets when none runs).
void FreezeCorners(PictureRecord& picture, int left, int frames);
// New corner targets: each start value plus (x, y) when relative, else the four shifted so that
// their centre lands on (x, y).
void PlaceCornersAt(PictureRecord& picture, double x, double y, bool relative);

// Parses a decimal number as cut rectangles and gradients do: blanks, sign, digits (none: 0).
int ParseLeadingInt(const std::string& text, size_t from);

// What the running effects add to a picture's placement and colour in this frame. One function
// gives them all; until the effects land every term is neutral.
struct PictureEffectTerms {
  double zoomXFactor = 1.0, zoomYFactor = 1.0;  // extra zoom, multiplied into both zoom values
  int zoomXAdd = 0, zoomYAdd = 0;                // zoom pulse, added to both zoom values
  int angleAdd = 0, opacityAdd = 0;              // extra angle and opacity
  bool pivot = false;
  int pivotX = 0, pivotY = 0;                    // point offset turned with the picture
  int shiftX = 0, shiftY = 0;                    // shift and shake
  int pointX = 0, pointY = 0, pointZoom = 100;   // zoom by a percentage about a point
  int colourAdd[3] = {0, 0, 0};                  // flash, pulse, tone and cycle per channel
};
PictureEffectTerms ComputeEffectTerms(const PictureRecord& picture);

// Following the map on show (the same rule for every show form): the points are moved by the
// scroll as bit 0x100 of `blendFlags` and `relative` require; `followsMap` is set or cleared.
void FollowMap(PictureRecord& p, int blendFlags, bool relative, double* xs, double* ys, int n);

// The targets a show form takes from its arguments unless they say keep: pattern, opacity, zoom,
// angle and blend mode (15 keeps); the anchor always.
template <typename ShowArgs>
void TakeShowTargets(PictureRecord& p, const ShowArgs& args, int blend) {
  if (args.pattern != kPictureKeep) p.pattern = args.pattern;
  if (args.opacity != kPictureKeep) p.opacity = args.opacity;
  if (args.zoomX != kPictureKeep) p.zoomX = args.zoomX;
  if (args.zoomY != kPictureKeep) p.zoomY = args.zoomY;
  if (args.angle != kPictureKeep) p.angle = args.angle;
  if (blend != 15) p.blendMode = blend;
  p.anchor = static_cast<int16_t>(args.anchor);
}

// Movie volume 0..10000 for a percentage (clamped to 0..100): 10000 - (100 - V)^3 / 100.
int MovieVolumeFor(int64_t percent);

// The hue shift filter's hue for a shift of `a` degrees (-180..179, a shift below -180 kept), and
// the blur filter's pixel width and strength for a blur of `a`.
int HueShiftFor(int a);
void BlurArguments(int a, int* width, int* strength);

// The movie calls of the pictures; tests put fakes in their place.
struct PictureMovieCalls {
  int (*play)(int image, int playType, int flag);
  int (*pause)(int image, int flag);
  int (*seek)(int image, int milliseconds);
  int (*speed)(int image, double speed);
  int (*volume)(int image, int volume);
  int (*timeMs)(int image);
  int (*state)(int image);
  int (*frameCount)(int image);
  int (*frameTime)(int image);
};
extern PictureMovieCalls gPictureMovie;

}  // namespace picture_detail
