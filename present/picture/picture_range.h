// The picture commands over inclusive number ranges: shows create missing pictures in their
// sorted place; moves, erases, effects and delay resets act on existing pictures only.
#pragma once
#include <string>

#include "present/picture/picture_args.h"

// A range stops at this many records: a save holds no more.
inline constexpr int kMaxPictureRecords = 32767;

// windowOrShape: show kind 4 (window picture or shape name) in place of 0.
void ShowPictureRange(int first, int last, const PictureShowArgs& args, bool windowOrShape);
void ShowPictureRangeExtended(int first, int last, const PictureCornerShowArgs& args);
void ShowStringPictureRange(int first, int last, const PictureStringShowArgs& args);
void MovePictureRange(int first, int last, const PictureMoveArgs& args);
void MovePictureRangeExtended(int first, int last, const PictureCornerMoveArgs& args);
void ErasePictureRange(int first, int last, int fade, int delay, int colour);
void ResetPictureDelayRange(int first, int last);
void ApplyPictureRangeEffect(int first, int last, const PictureEffectArgs& args);
void CopyPictureToRange(int first, int last, int source, bool move);
// PictureRecord::GetInfo of picture `number`; without that picture 0 for index 9, else -1.
int GetPictureInfo(int number, int index);
