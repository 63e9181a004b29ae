// The per-frame step of a picture: its delayed commands, counters and timer; and the erase.
#include <algorithm>

#include "services/startup_facts.h"
#include "services/debug_log.h"
#include "services/text_utils.h"
#include "data/data_file_cursor.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"

void PictureRecord::AdvanceTimer() {
  int64_t next = static_cast<int64_t>(moveLeft) - gScreenFacts.frameDivisor;
  moveLeft = static_cast<int>(std::max<int64_t>(next, -1));
}

void PictureRecord::Erase(int fade, int delay, int colour) {
  if (delay > 0) {
    picture_detail::QueueDelayed(*this, PictureEraseArgs{fade, delay, colour}, 2);
    return;
  }
  if (erasing) return;
  moveLeft = fade;
  moveFrames = fade;
  colorRFrom = colorR;
  colorGFrom = colorG;
  colorBFrom = colorB;
  if (!(colour & kPictureKeepColour)) picture_math::ColourOffsets(colour, &colorR, &colorG, &colorB);
  erasing = 1;
  if (fade <= 0) {
    // The file stays registered: only ReleaseNow gives it up.
    ReleaseImages();
    erased = 1;
    graph = 0;
    previousGraph = 0;
  }
}

void PictureRecord::ReleaseNow() {
  RegisterPictureFile(fileName, 0, number);
  ReleaseImages();
  erased = 1;
  notReady = 1;
  previousGraph = 0;
  graph = 0;
}

namespace {

// Runs one queued command: its stored delay is 0.
struct RunQueued {
  PictureRecord& p;
  void operator()(const PictureShowArgs& a) const { p.Show(a); }
  void operator()(const PictureStringShowArgs& a) const { p.ShowString(a); }
  void operator()(const PictureMoveArgs& a) const { p.Move(a); }
  void operator()(const PictureEraseArgs& a) const { p.Erase(a.fade, a.delay, a.colour); }
  void operator()(const PictureCornerShowArgs& a) const { p.ShowExtended(a); }
  void operator()(const PictureCornerMoveArgs& a) const { p.MoveExtended(a); }
};

void WriteWatchLine(const std::string& line) {
  const char* locale = gLocaleNames[std::clamp(gLegacyLocaleIndex, 0, 9)];
  AppendDebugLog(ConvertUtf8ToLegacy(locale, line) + "\r\n");
}

}  // namespace

void PictureRecord::Update() {
  // The queue may grow while an entry runs (a show queues nothing at delay 0, but a delayed
  // erase from an effect could), so the count is read anew at each step.
  for (size_t i = 0; i < delayed.size();) {
    int& frames = delayed[i].framesLeft;
    if (frames > 0) {
      frames = SaturateInt(static_cast<int64_t>(frames) - gScreenFacts.frameDivisor);
      ++i;
      continue;
    }
    PictureDelayedCommand command = std::move(delayed[i]);
    delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
    std::visit(RunQueued{*this}, command.args);
    if (gStartup.testPlay && DebugWindowIsOpen() && !command.watchLine.empty()) WriteWatchLine(command.watchLine);
  }
  if (isString) RevealString();
  StepEffects();
  StepMovie();
  if (erasing) {
    moveLeft = SaturateInt(static_cast<int64_t>(moveLeft) - gScreenFacts.frameDivisor);
    if (moveLeft <= 0) ReleaseNow();
    return;
  }
  AdvanceTimer();
}
