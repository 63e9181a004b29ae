/*
 * Keeps one screen mask layer on the platform graphics layer, plus a log from which that layer can
 * be rebuilt. Create, Fill, DrawMaskImage and Clear act on the layer. While recording is above 0
 * they also log their work: a stamp is appended, and a fill resets the log to one fill entry. Mask
 * images are cached by file name, failures included as -1, until Clear or Replay empties the
 * cache. Replay deletes the layer, recreates it, reruns the log with recording off, and then turns
 * recording on.
 */
#include "present/screen/screen_mask.h"
#include "services/safe_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"

namespace {
}  // namespace

ScreenMask& ScreenMaskRecord() {
  static ScreenMask record;
  return record;
}

ScreenMask::ScreenMask() {
  DxDeleteMaskLayer();
  DxDeleteAllMasks();
}

void ScreenMask::RecordOperation(int kind, int a, int b, int c, const std::string& file) {
  if (recording <= 0) return;
  // A fill replaces the whole log with one fill entry, whose third slot holds the value; earlier
  // stamps leave the log.
  if (kind == 1) {
    operationValues.push_back({a, b, c});
    operationFiles.push_back(file);
  } else if (kind == -1) {
    operationValues.assign(1, {kFillMarker, -1, c});
    operationFiles.assign(1, std::string());
  }
}

void ScreenMask::Create() {
  DxCreateMaskLayer();
  created = 1;
  RecordOperation(-1, -1, -1, 0, std::string());
}

void ScreenMask::Fill(int value) {
  if (created == 0) Create();
  DxFillMaskLayer(value);
  RecordOperation(-1, -1, -1, value, std::string());
}

int ScreenMask::LoadMaskFile(const std::string& file) {
  auto found = maskImages.find(file);
  if (found != maskImages.end()) return found->second;
  // The name comes from a script: it must stay inside the data folder.
  int handle = IsSafeRelativePath(file, true) ? DxLoadMaskImage((gStartup.dataRoot + file).c_str()) : -1;
  maskImages[file] = handle;
  if (handle == -1)
    ShowErrorOverlay(true, LookupMessage("■LoadGraphic error:以下のファイルが見つかりません"), file,
                     LookupMessage("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  return handle;
}

void ScreenMask::DrawMaskImage(const MaskStampArgs& args) {
  if (created == 0) Create();
  int handle = LoadMaskFile(args.file);
  // Script coordinates are scaled to drawn pixels, and centring subtracts half the mask size in
  // those pixels. x is held at kLeftmostStamp or more before both values are saturated to int.
  int64_t sx = int64_t{args.x} * gScreenFacts.drawScale;
  int64_t sy = int64_t{args.y} * gScreenFacts.drawScale;
  if (args.centre == 1) {
    int w = 0, h = 0;
    DxGetMaskSize(&w, &h, handle);
    sx -= w / 2;
    sy -= h / 2;
  }
  int x = SaturateInt(std::max<int64_t>(sx, kLeftmostStamp));
  int y = SaturateInt(sy);
  // Modes other than 0 and 1 return after the file is loaded, stamping and logging nothing.
  if (args.mode != 0 && args.mode != 1) return;
  if (handle != -1) DxStampMask(x, y, handle, args.mode);
  RecordOperation(1, x, y, args.mode, args.file);
}

void ScreenMask::Clear() {
  for (const auto& entry : maskImages)
    if (entry.second != -1) DxDeleteHandle(entry.second);
  maskImages.clear();
  if (created == 1) {
    DxFillMaskLayer(0);
    RecordOperation(-1, -1, -1, 0, std::string());
  }
}

void ScreenMask::SetMaskEnabled(int value) {
  if (created != 1) return;
  // -1 is accepted and turns the mask off, the same as 0.
  if (value != 1 && value != 0 && value != -1) return;
  maskInUse = value == 1;
  DxEnableMaskLayer(maskInUse ? 1 : 0);
}

void ScreenMask::Replay() {
  // Recording stays off during the rerun so that Create and Fill do not rewrite the log being
  // read.
  recording = 0;
  maskImages.clear();
  DxDeleteMaskLayer();
  DxDeleteAllMasks();
  created = 0;
  maskInUse = false;
  Create();
  for (size_t i = 0; i < operationValues.size() && i < operationFiles.size(); ++i) {
    const std::array<int, 3>& op = operationValues[i];
    if (op[0] == kFillMarker) {
      Fill(op[2]);
      continue;
    }
    int handle = LoadMaskFile(operationFiles[i]);
    if (handle != -1) DxStampMask(op[0], op[1], handle, op[2]);
  }
  recording = 1;
}
