/*
 * Keeps the frame rate, the play time and the window caption. CountFrame counts frames in 500 ms
 * windows held in a two-slot ring, so the measured rate is the sum of the last two windows; it
 * also moves whole elapsed seconds into the play time. UpdateWindowTitle runs once per drawn frame
 * and counts its own calls per second as the inner rate. It then picks the caption by
 * gFrameState.captionMode: the play caption for -10 or a fresh switch to 0, and the information
 * line for 1. RefreshCaption and UpdateWindowCaption steer that choice, and all of them share
 * gCounter and gCaptionState.
 */
#include "app/window_caption.h"

#include <algorithm>
#include <climits>

#include "services/startup_facts.h"
#include "app/debug_data_overlay.h"
#include "services/input_state.h"
#include "app/input_replay.h"
#include "app/settings_file.h"
#include "data/save_files.h"
#include "data/basic_data.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "platform/dx_input.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "platform/dx_sound.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"

CaptionState gCaptionState;

namespace {

// State private to the counter and the caption between frames; ResetFrameCounter replaces all of
// it at once.
struct CounterState {
  bool started = false;
  int frames = 0;
  int windowStampMs = 0;
  // Frames of the last two 500 ms windows, written in turn at ringIndex. Counts of 31 and 29 give
  // a measured rate of 60.
  int windowCounts[2] = {0, 0};
  int ringIndex = 0;
  int titleCalls = 0;
  int titleStampMs = 0;
  bool titleStarted = false;
  // The values last written into the non-test information line; -1 matches no real value, so the
  // line is written again.
  int shownInnerFps = -1, shownMeasuredFps = -1, shownSkipMode = -1;
  // The command count of each of the last five test-play information lines, written in turn at
  // commandIndex.
  int commandRing[5] = {};
  int commandIndex = 0;
  // Set once a start-up caption holds <GUAGE>, and kept until ResetFrameCounter.
  bool gaugeFlag = false;
};
CounterState gCounter;

// Pads to two digits: 5 gives "05", while 123 stays "123".
std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string SoftText() { return gGameSettings.softModeFlag >= 1 ? LookupMessage("【ソフトウェアモード】") : std::string(); }

std::string DefaultTitleTemplate() {
  return LookupMessage("<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
}

}  // namespace

void ResetFrameCounter() {
  gCounter = CounterState();
  gFrameState.measuredFps = 0;
  gFrameState.innerFps = 0;
  gSystemState.playTimeSeconds = 0;
}

int CountFrame(bool counted) {
  if (!gCounter.started) {
    gCounter.started = true;
    gCounter.windowStampMs = DxTickCountMs();
    gFrameState.playTimeStampMs = DxTickCountMs();
  }
  if (counted) {
    ++gCounter.frames;
    int now = DxTickCountMs();
    // The elapsed time is taken unsigned, so the window closes correctly even when the tick count
    // wraps.
    if (static_cast<uint32_t>(now) - static_cast<uint32_t>(gCounter.windowStampMs) >= 500u) {
      gCounter.windowCounts[gCounter.ringIndex] = gCounter.frames;
      gCounter.ringIndex = (gCounter.ringIndex + 1) % 2;
      gCounter.frames = 0;
      gCounter.windowStampMs = now;
    }
  }
  // Differences of the wrapping tick count are taken unsigned.
  uint32_t sinceStamp = static_cast<uint32_t>(DxTickCountMs()) - static_cast<uint32_t>(gFrameState.playTimeStampMs);
  // Only whole seconds move off the stamp. With 2,350 ms elapsed, 2 seconds are added, the stamp
  // advances 2,000 ms, and the 350 ms stay for the next frame.
  if (sinceStamp >= 1000) {
    uint32_t seconds = sinceStamp / 1000;
    // The play time is script-writable: it stops at the largest number instead of wrapping.
    gSystemState.playTimeSeconds = static_cast<int>(
        std::min<int64_t>(int64_t{gSystemState.playTimeSeconds} + seconds, INT32_MAX));
    gFrameState.playTimeStampMs = static_cast<int>(static_cast<uint32_t>(gFrameState.playTimeStampMs) + seconds * 1000u);
  }
  gCaptionState.msSincePlayStamp = static_cast<int>(static_cast<uint32_t>(DxTickCountMs()) - static_cast<uint32_t>(gFrameState.playTimeStampMs));
  gSystemState.playTimeRemainderMs = gCaptionState.msSincePlayStamp;
  gFrameState.measuredFps = gCounter.windowCounts[0] + gCounter.windowCounts[1];
  gSystemState.measuredFps = gFrameState.measuredFps;
  return gFrameState.measuredFps;
}

// Example: 16,650 µs gives "16.6ms", then a bar for each of ms 0..9 and a square at 12 and 15.
// Past 25 ms a star is added at each multiple of 5, with at most 21 symbols in all.
std::string FormatFrameTimeText(int64_t micros) {
  if (micros < 0) micros = 0;
  std::string text = std::to_string(micros / 1000) + "." + std::to_string((micros % 1000) / 100) + "ms";
  int added = 0;
  for (int64_t i = 0; i < micros / 1000 && added < 21; ++i) {
    if (i < 10) {
      text += "|";
      ++added;
    } else if (i <= 25) {
      if (i % 3 == 0) {
        text += "■";
        ++added;
      }
    } else if (i % 5 == 0) {
      text += "★";
      ++added;
    }
  }
  return text;
}

// At 60 frames per second, 216,000 frames make an hour and 3,600 a minute; 223,380 frames give
// "01:02:03".
std::string FormatReplayClock(int frames) {
  if (frames < 0) frames = 0;
  return TwoDigits(frames / 216000) + ":" + TwoDigits((frames % 216000) / 3600) + ":" +
         TwoDigits((frames % 3600) / 60);
}

// An empty basic-data text 12 falls back to the default template; <TITLE> and <TITLE_PLUS> come
// from texts 0 and 8.
std::string BuildTitleCaption(bool forStartUp) {
  std::string caption = gBasicData.Text(12);
  if (caption.empty()) caption = DefaultTitleTemplate();
  caption = ReplaceAll(std::move(caption), "<TITLE>", gBasicData.Text(0));
  caption = ReplaceAll(std::move(caption), "<TITLE_PLUS>", gBasicData.Text(8));
  caption = ReplaceAll(std::move(caption), "<SOFT>", forStartUp ? std::string() : SoftText());
  // A script's window title replaces the whole caption while the game runs.
  if (!forStartUp && !gSystemState.windowTitleText.empty()) caption = gSystemState.windowTitleText;
  return caption;
}

// Stage 2 gives the gauge "■ ■ □ □ ". The fallback text brings its own <GUAGE> and <SOFT>, which
// is why <SOFT> is replaced again inside the gauge branch.
std::string BuildStartupCaption(int stage) {
  stage = std::clamp(stage, 0, 4);
  std::string caption = gBasicData.Text(11);
  caption = ReplaceAll(std::move(caption), "<TITLE>", gBasicData.Text(0));
  caption = ReplaceAll(std::move(caption), "<TITLE_PLUS>", gBasicData.Text(8));
  if (caption.find("<GUAGE>") != std::string::npos) gCounter.gaugeFlag = true;
  caption = ReplaceAll(std::move(caption), "<SOFT>", SoftText());
  if (caption.empty()) {
    caption = LookupMessage("起動中です、初期化処理を行っています") + " <GUAGE>" + "  <SOFT>";
    gCounter.gaugeFlag = true;
  }
  if (gCounter.gaugeFlag) {
    std::string gauge;
    for (int i = 0; i < stage; ++i) gauge += LookupMessage("■ ");
    for (int i = stage; i < 4; ++i) gauge += LookupMessage("□ ");
    caption = ReplaceAll(std::move(caption), "<GUAGE>", gauge);
    caption = ReplaceAll(std::move(caption), "<SOFT>", SoftText());
  }
  return caption;
}

void RefreshCaption() {
  if (gFrameState.captionMode == 1) {
    gCounter.shownInnerFps = -1;  // differs from any measured rate: the line is built again
  } else {
    gFrameState.captionMode = -10;
  }
}

// Negative stages write the start-up form of the play caption, with no <SOFT> and no script title.
// The other stages pump messages so the new caption shows while loading blocks.
void UpdateWindowCaption(int stage) {
  if (stage < 0) {
    DxSetWindowCaption(BuildTitleCaption(true).c_str());
    return;
  }
  DxSetWindowCaption(BuildStartupCaption(stage).c_str());
  DxPumpMessages();
}

void UpdateWindowTitle() {
  ++gCounter.titleCalls;
  int now = DxTickCountMs();
  if (!gCounter.titleStarted) {
    gCounter.titleStarted = true;
    gCounter.titleStampMs = now;
  }
  // The inner rate is the number of calls made in the last second or more.
  if (now - gCounter.titleStampMs >= 1000) {
    gFrameState.innerFps = gCounter.titleCalls;
    gCounter.titleCalls = 0;
    gCounter.titleStampMs = now;
  }
  if (gReplayPlaying) {
    // While a replay plays, its elapsed time is drawn at a fixed spot each frame.
    DxDrawTextDefault(530, 460, FormatReplayClock(gReplay.playedFrames).c_str(), DxColorValue(235, 235, 255));
  }
  int mouseX = 0, mouseY = 0;
  DxMousePosition(&mouseX, &mouseY);

  // The play caption is written only when mode 0 is entered or a -10 request is pending; mode 0 is
  // kept afterwards, so later frames leave the caption alone.
  if ((gFrameState.captionMode == 0 && gCaptionState.lastCaptionMode != 0) || gFrameState.captionMode == -10) {
    DxSetWindowCaption(BuildTitleCaption(false).c_str());
    gFrameState.captionMode = 0;
  } else if (gFrameState.captionMode == 1) {
    if (gStartup.testPlay) {
      // In test play the line is rebuilt on every fifth call of the current second, showing the
      // slowest entry of gFrameState.frameTimes.
      if (gCounter.titleCalls % 5 == 0) {
        int64_t slowest = 0;
        for (int64_t t : gFrameState.frameTimes) slowest = std::max(slowest, t);
        std::string frameText = FormatFrameTimeText(slowest);
        gCounter.commandRing[gCounter.commandIndex] = gCommandsThisFrame;
        gCounter.commandIndex = (gCounter.commandIndex + 1) % 5;
        // The largest of the last five command counts, shown in thousands with one decimal: 12,345
        // gives "12.3k".
        int most = std::max(0, gCounter.commandRing[0]);
        for (int c : gCounter.commandRing) most = std::max(most, c);
        int64_t d = gCaptionState.lastDrawMicros;
        // Mouse coordinates are divided by a draw scale of 2 or more, so they match the unscaled
        // screen.
        int s = gScreenFacts.drawScale >= 2 ? gScreenFacts.drawScale : 1;
        const char* skip = gFrameState.frameSkipMode == 0 ? "NoSkip" : gFrameState.frameSkipMode == 1 ? "Skipx2" : "Skipx3";
        std::string caption = FormatText(
            LookupMessage("FPS[描画%d=%lld.%lldms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
            {FormatInt(gFrameState.innerFps), std::to_string(d / 1000), std::to_string((d % 1000) / 100), skip,
             FormatInt(CountFrame(false)), FormatInt(mouseX / s), FormatInt(mouseY / s),
             FormatInt(DxImageHandleCount()), FormatInt(most / 1000), FormatInt((most % 1000) / 100),
             frameText});
        DxSetWindowCaption(caption.c_str());
      }
    } else {
      int measured = CountFrame(false);
      // Outside test play the caption is set only when the mode, the inner rate, the measured rate
      // or the skip mode differs from what was last shown.
      if (!(gFrameState.captionMode == gCaptionState.lastCaptionMode && gFrameState.innerFps == gCounter.shownInnerFps &&
            measured == gCounter.shownMeasuredFps && gFrameState.frameSkipMode == gCounter.shownSkipMode)) {
        std::string label = LookupMessage(gFrameState.frameSkipMode == 0   ? "高スペック用/なめらか"
                                          : gFrameState.frameSkipMode == 1 ? "中スペック用/ノーマル"
                                                                : "低スペック用/ガクガク");
        std::string caption;
        // The F9 lock is offered when the game allows it (69); its state is 70.
        if (gScreen.mouseClipOption == 1) {
          caption = FormatText(
              LookupMessage("[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更 / F9:カーソルロック[%s]"),
              {FormatInt(gFrameState.innerFps), FormatInt(measured), label,
               gScreen.mouseClipSecond == 1 ? "ON" : "OFF"});
        } else {
          caption = FormatText(LookupMessage("[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更"),
                               {FormatInt(gFrameState.innerFps), FormatInt(measured), label});
        }
        DxSetWindowCaption(caption.c_str());
        gCounter.shownInnerFps = gFrameState.innerFps;
        gCounter.shownMeasuredFps = measured;
        gCounter.shownSkipMode = gFrameState.frameSkipMode;
      }
    }
  }
  // The debug data overlay is drawn only in test play while gInput.functionHeld[8] is set.
  if (gStartup.testPlay && gInput.functionHeld[8]) DrawDebugDataOverlay();
  gSystemState.drawnFps = gFrameState.innerFps;
  // Stored for the next call, where a switch to mode 0 is recognised against it.
  gCaptionState.lastCaptionMode = gFrameState.captionMode;
}
