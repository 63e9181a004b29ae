// The per-frame step of a picture: its delayed commands, counters and timer; and the erase.
#include <algorithm>

#include "services/startup_facts.h"
#include "services/debug_log.h"
#include "services/text_utils.h"
#include "data/data_file_cursor.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"

using picture_detail::QueuedArg;

void PictureRecord::AdvanceTimer() {
  int64_t next = static_cast<int64_t>(moveLeft) - gFrameDivisor;
  moveLeft = static_cast<int>(std::max<int64_t>(next, -1));
}

void PictureRecord::Erase(int fade, int delay, int colour) {
  if (delay > 0) {
    picture_detail::QueueDelayed(*this, {delay, 3, fade, colour}, "", 2);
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

// Runs one queued command with its stored values and a delay of 0.
void RunQueued(PictureRecord& p, const PictureDelayedCommand& command) {
  const std::vector<int>& a = command.args;
  const std::string text = command.texts.empty() ? std::string() : command.texts[0];
  int code = QueuedArg(a, 1);
  switch (code) {
    case 0:
    case 4: {
      PictureShowArgs s;
      s.divX = QueuedArg(a, 2);
      s.divY = QueuedArg(a, 3);
      s.x = QueuedArg(a, 4);
      s.y = QueuedArg(a, 5);
      s.pattern = QueuedArg(a, 6);
      s.opacity = QueuedArg(a, 7);
      s.blendFlags = QueuedArg(a, 8);
      s.frames = QueuedArg(a, 9);
      s.zoomX = QueuedArg(a, 10);
      s.zoomY = QueuedArg(a, 11);
      s.angle = QueuedArg(a, 12);
      s.anchor = QueuedArg(a, 13);
      s.color = QueuedArg(a, 14);
      s.relative = QueuedArg(a, 15) != 0;
      s.delay = 0;
      s.kindCode = code;
      s.fileName = text;
      p.Show(s);
      break;
    }
    case 1: {
      PictureStringShowArgs s;
      s.x = QueuedArg(a, 2);
      s.y = QueuedArg(a, 3);
      s.pattern = QueuedArg(a, 4);
      s.opacity = QueuedArg(a, 5);
      s.blendFlags = QueuedArg(a, 6);
      s.frames = QueuedArg(a, 7);
      s.zoomX = QueuedArg(a, 8);
      s.zoomY = QueuedArg(a, 9);
      s.angle = QueuedArg(a, 10);
      s.anchor = QueuedArg(a, 11);
      s.color = QueuedArg(a, 12);
      s.relative = QueuedArg(a, 13) != 0;
      s.delay = 0;
      s.text = text;
      p.ShowString(s);
      break;
    }
    case 2: {
      PictureMoveArgs m;
      m.x = QueuedArg(a, 2);
      m.y = QueuedArg(a, 3);
      m.pattern = QueuedArg(a, 4);
      m.opacity = QueuedArg(a, 5);
      m.blendMode = QueuedArg(a, 6);
      m.frames = QueuedArg(a, 7);
      m.zoomX = QueuedArg(a, 8);
      m.zoomY = QueuedArg(a, 9);
      m.angle = QueuedArg(a, 10);
      m.color = QueuedArg(a, 11);
      m.relative = QueuedArg(a, 12) != 0;
      m.delay = 0;
      p.Move(m);
      break;
    }
    case 3:
      p.Erase(QueuedArg(a, 2), 0, QueuedArg(a, 3));
      break;
    case 5: {
      PictureCornerShowArgs s;
      s.divX = QueuedArg(a, 2);
      s.divY = QueuedArg(a, 3);
      s.x0 = QueuedArg(a, 4);
      s.y0 = QueuedArg(a, 5);
      s.x1 = QueuedArg(a, 6);
      s.y1 = QueuedArg(a, 7);
      s.x2 = QueuedArg(a, 8);
      s.y2 = QueuedArg(a, 9);
      s.x3 = QueuedArg(a, 10);
      s.y3 = QueuedArg(a, 11);
      s.pattern = QueuedArg(a, 12);
      s.opacity = QueuedArg(a, 13);
      s.blendFlags = QueuedArg(a, 14);
      s.frames = QueuedArg(a, 15);
      s.zoomX = QueuedArg(a, 16);
      s.zoomY = QueuedArg(a, 17);
      s.angle = QueuedArg(a, 18);
      s.anchor = QueuedArg(a, 19);
      s.color = QueuedArg(a, 20);
      s.relative = QueuedArg(a, 21) != 0;
      s.delay = 0;
      s.fileName = text;
      p.ShowExtended(s);
      break;
    }
    case 6: {
      PictureCornerMoveArgs m;
      m.x0 = QueuedArg(a, 2);
      m.y0 = QueuedArg(a, 3);
      m.x1 = QueuedArg(a, 4);
      m.y1 = QueuedArg(a, 5);
      m.x2 = QueuedArg(a, 6);
      m.y2 = QueuedArg(a, 7);
      m.x3 = QueuedArg(a, 8);
      m.y3 = QueuedArg(a, 9);
      m.pattern = QueuedArg(a, 10);
      m.opacity = QueuedArg(a, 11);
      m.blendMode = QueuedArg(a, 12);
      m.frames = QueuedArg(a, 13);
      m.zoomX = QueuedArg(a, 14);
      m.zoomY = QueuedArg(a, 15);
      m.angle = QueuedArg(a, 16);
      m.color = QueuedArg(a, 17);
      m.relative = QueuedArg(a, 18) != 0;
      m.delay = 0;
      p.MoveExtended(m);
      break;
    }
    default:
      break;  // unknown codes do nothing; their watch line is still written
  }
}

void WriteWatchLine(const std::string& line) {
  const char* locale = gLocaleNames[std::clamp(gLegacyLocaleIndex, 0, 9)];
  AppendDebugLog(ConvertUtf8ToLegacy(locale, line) + "\r\n");
}

}  // namespace

void PictureRecord::Update() {
  // The queue may grow while an entry runs (a show queues nothing at delay 0, but a delayed
  // erase from an effect could), so the count is read anew at each step.
  for (size_t i = 0; i < delayed.size();) {
    int& frames = delayed[i].args[0];
    if (frames > 0) {
      frames = picture_math::Saturate(static_cast<int64_t>(frames) - gFrameDivisor);
      ++i;
      continue;
    }
    PictureDelayedCommand command = std::move(delayed[i]);
    delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
    RunQueued(*this, command);
    if (gTestPlay && DebugWindowIsOpen() && command.texts.size() > 1 && !command.texts[1].empty())
      WriteWatchLine(command.texts[1]);
  }
  if (isString) RevealString();
  StepEffects();
  StepMovie();
  if (erasing) {
    moveLeft = picture_math::Saturate(static_cast<int64_t>(moveLeft) - gFrameDivisor);
    if (moveLeft <= 0) ReleaseNow();
    return;
  }
  AdvanceTimer();
}
