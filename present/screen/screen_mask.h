// The one screen mask layer: filled or stamped with mask images by scripts, switched on and off
// around each picture, character and tile layer, and rebuilt from its recorded operations after
// the graphics were lost.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

// A stamp of a mask image. The two callers of the effect command name centre and mode in a
// different order, so they are passed by name.
struct MaskStampArgs {
  int x = 0;
  int y = 0;
  int mode = 0;    // 0 copies the mask image into the layer, 1 adds its set pixels; else nothing
  int centre = 0;  // 1: (x, y) is the image's centre
  std::string file;  // relative to the data folder
};

struct ScreenMask {
  // A recorded fill has -9999 in the first place; a stamp's x is never below -9998.
  static constexpr int kFillMarker = -9999;
  static constexpr int kLeftmostStamp = -9998;

  int created = 0;
  std::map<std::string, int> maskImages;  // file name -> mask image handle (-1 failed, kept)
  std::vector<std::array<int, 3>> operationValues;
  std::vector<std::string> operationFiles;  // parallel to operationValues
  int recording = 1;
  // Mask use as last switched through SetMaskEnabled, so that the error overlay, which draws
  // without the mask, can switch it back.
  bool maskInUse = false;

  // Deletes the platform's mask layer and every mask image: the record is made after the
  // library started (see gScreenMask).
  ScreenMask();

  // Kind 1 appends the stamp (a, b, c) of `file`; kind -1 replaces the list by the fill c.
  void RecordOperation(int kind, int a, int b, int c, const std::string& file);
  void Create();
  void Fill(int value);
  void DrawMaskImage(const MaskStampArgs& args);
  // Deletes the mask images; an existing layer is filled with 0.
  void Clear();
  // 1 mask use on, 0 or -1 off, other values nothing; nothing before the layer exists.
  void SetMaskEnabled(int value);
  // Rebuilds the layer and reloads the images after the graphics were lost.
  void Replay();

 private:
  // The handle of a mask image file, loaded on first use (a failure is reported and kept).
  int LoadMaskFile(const std::string& file);
};

// The process's mask record, made on first use: that is after the library started, since its
// construction deletes platform state. Use it as `gScreenMask`.
ScreenMask& ScreenMaskRecord();
#define gScreenMask (ScreenMaskRecord())
