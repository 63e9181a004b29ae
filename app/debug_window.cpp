// The debug keys, the debug window, screenshots, the graphics reload and the clipboard copy.
#include "app/debug_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/error_overlay.h"
#include "app/settings_file.h"
#include "app/window_caption.h"
#include "data/basic_data.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "platform/dx_second_window.h"
#include "platform/system_services.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_object.h"
#include "present/text/choice_window.h"
#include "present/text/message_window.h"
#include "present/text/text_conversions.h"
#include "present/text/text_resources.h"
#include "present/text/window_hand_over.h"
#include "services/download_state.h"
#include "services/error_report.h"
#include "services/frame_state.h"
#include "services/game_settings.h"
#include "services/input_state.h"
#include "services/shell_requests.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "services/window_mode.h"
#include "state/system_state.h"

// Set to 1 by WindowStateHook on a maximise system command and to 0 on a restore command.
// ChangeWindowSize and ToggleFullScreen read it to choose between showing the window at scale 1
// and maximising it.
int gWindowMaximised = 0;
// Set when either Windows key goes down. HandleDebugKeys clears it once the window is active again
// with windowModeFlag 0, after resetting the scale and reloading graphics.
int gWindowsKeyPending = 0;

namespace {

// Scan codes of the keys the tools read besides the function keys.
constexpr int kScrollLock = 0x46, kPrintScreen = 0xB7, kPause = 0xC5, kLeftWindows = 0xDB, kRightWindows = 0xDC;

// The debug window: its size in pixels and the "ログ保存" button's rectangle.
constexpr int kDebugW = 200, kDebugH = 480, kLogH = 438, kLogMargin = 2;
// Clicks count inside [141,197) by [445,474). The same corners bound the drawn button.
constexpr int kButtonX1 = 141, kButtonY1 = 445, kButtonX2 = 197, kButtonY2 = 474;
// The window shows at most this much of the end of the log.
constexpr size_t kShownLogBytes = 2000;

// The debug window's image and fonts, with -1 meaning not made. DrawDebugWindow creates each one
// on demand, and DestroyDebugWindow frees them and sets them back to -1.
struct DebugWindowView {
  int image = -1;
  int font = -1;
  int labelFont = -1;  // the key label's: the largest size that fits beside the button
  std::string shownText;          // UTF-8, as last shown (or written to stderr)
  uint64_t echoedBytes = 0;       // gDebugLog.appendedBytes when stderr last got the new lines
};

// A function-local static, so the view is built on first use and lasts for the whole run.
DebugWindowView& View() {
  static DebugWindowView view;
  return view;
}


// Bytes past the end of the settings count as off.
bool SettingOn(size_t byte) { return byte < gBasicData.settings.size() && gBasicData.settings[byte] != 0; }
bool ShiftHeld() { return gInput.keys[kLeftShift] || gInput.keys[kRightShift]; }
// True only on the frame the key goes down: held now and up in the previous snapshot.
bool KeyNewlyPressed(int scan) { return gInput.keys[scan] && !gInput.lastKeys[scan]; }
int CursorByte() { return gSystemState.keyConfig.mouseCursorVisible; }

// A black rectangle over the whole drawn area (whole multiples of the draw scale).
void FillScreenBlack() {
  // The max keeps a zero or negative scale from dividing by zero. Example: width 641 at scale 2
  // gives 641/2*2 = 640.
  const int s = std::max(gScreenFacts.drawScale, 1);
  DxDrawRectangle(0, 0, gScreenFacts.width / s * s, gScreenFacts.height / s * s, DxColorValue(0, 0, 0), 1);
}

// --- Debug window ------------------------------------------------------------------------------

// The visible end of the log as UTF-8 with LF line ends.
std::string ShownLogText() {
  // The tail is cut on a character boundary of the legacy code page before conversion, so no half
  // double-byte character reaches the converter.
  std::string tail = RestoreBackslashCodes(std::string(TextTail(gDebugLog.text, kShownLogBytes, LegacyCodePage())));
  return RemoveCarriageReturns(ConvertLegacyToUtf8(LegacyLocale(), tail));
}

constexpr const char* kKeyLabel = " F3:デバッグウィンドウ切換";

// A font in which the key label fits its sunken box left of the button; -1 when none was made.
int LabelFont() {
  // Room is 136 pixels: the sunken box ends at x = 140, less a margin of 4.
  const int room = kButtonX1 - 1 - 4;
  // Sizes run from 12 down to 6 and the first that fits wins. Size 6 is kept even if the label is
  // still too wide. A failed font at any size ends the search with -1.
  for (int size = 12; size >= 6; --size) {
    const int font = DxNewFont(LookupMessage("Meiryo").c_str(), size, -1, kDxFontPlain);
    if (font < 0) return -1;
    if (size == 6 || DxTextWidthWithFont(kKeyLabel, -1, font) <= room) return font;
    // Fonts that are too wide are deleted, so only the returned font stays alive.
    DxDeleteFont(font);
  }
  return -1;
}

void DrawDebugWindow(const std::string& text) {
  DebugWindowView& v = View();
  if (v.image < 0) v.image = DxCreateRenderImage(kDebugW, kDebugH);
  if (v.font < 0) v.font = DxNewFont(LookupMessage("Meiryo").c_str(), 12, -1, kDxFontPlain);
  if (v.labelFont < 0) v.labelFont = LabelFont();
  // Without the image nothing is drawn. Missing fonts only leave the log area and labels blank.
  if (v.image < 0) return;
  // The caller's draw target and blend mode are saved here and put back at the end, so drawing the
  // window leaves the main drawing state as it was.
  const int target = DxCurrentDrawTarget();
  int mode = 0, param = 255;
  DxGetBlendMode(&mode, &param);
  DxSelectDrawTarget(v.image);
  // No blending, so the backgrounds overwrite the image's last contents instead of mixing with
  // them.
  DxSetBlendMode(kDxBlendNone, 255);
  DxDrawRectangle(0, 0, kDebugW, kDebugH, DxColorValue(240, 240, 240), 1);
  DxDrawRectangle(0, 0, kDebugW, kLogH, DxColorValue(255, 255, 255), 1);
  const unsigned black = DxColorValue(0, 0, 0);
  if (v.font >= 0) {
    // The max of 1 keeps the row count below from dividing by zero.
    const int lineH = std::max(DxFontLineHeight(v.font), 1);
    // The last rows that fit, the newest at the bottom.
    const std::vector<std::string_view> wrapped = WrapLogRows(text, v.font, kDebugW - 2 * kLogMargin);
    // Example: lineH 16 gives 438/16 = 27 rows. With 40 wrapped rows, first is 13, and rows 13 to
    // 39 are drawn at y = 0 to 416.
    const size_t rows = static_cast<size_t>(std::max(kLogH / lineH, 1));
    size_t first = wrapped.size() > rows ? wrapped.size() - rows : 0;
    int y = 0;
    for (size_t i = first; i < wrapped.size(); ++i, y += lineH)
      DxDrawTextWithFont(kLogMargin, y, std::string(wrapped[i]).c_str(), black, v.font);
    // Fill flag 0 draws only the outline of the box around the key label.
    DxDrawRectangle(0, kLogH + 4, kButtonX1 - 1, kDebugH - 6, DxColorValue(160, 160, 160), 0);
    // Falls back to the log font when LabelFont made none.
    DxDrawTextWithFont(2, kLogH + 10, kKeyLabel, black, v.labelFont >= 0 ? v.labelFont : v.font);
    // The button is filled first, then outlined on top.
    DxDrawRectangle(kButtonX1, kButtonY1, kButtonX2, kButtonY2, DxColorValue(225, 225, 225), 1);
    DxDrawRectangle(kButtonX1, kButtonY1, kButtonX2, kButtonY2, DxColorValue(100, 100, 100), 0);
    DxDrawTextWithFont(kButtonX1 + 4, kButtonY1 + 7, "ログ保存", black, v.font);
  }
  DxSelectDrawTarget(target);
  DxSetBlendMode(mode, param);
  // Only the finished image is handed to the second window.
  DxShowImageInSecondWindow(v.image);
}

// Without a window the new lines go to stderr, so that a headless run still shows them.
void EchoNewLines() {
  DebugWindowView& v = View();
  // appendedBytes counts every byte ever appended, so the difference is the count since the last
  // echo even after the held text was trimmed.
  const uint64_t fresh = gDebugLog.appendedBytes - v.echoedBytes;
  v.echoedBytes = gDebugLog.appendedBytes;
  if (fresh == 0) return;
  // If more arrived than the text still holds, only what is held is written. Example: fresh 5000
  // with 3000 held gives take = 3000.
  const size_t take = static_cast<size_t>(std::min<uint64_t>(fresh, gDebugLog.text.size()));
  std::string lines = RemoveCarriageReturns(ConvertLegacyToUtf8(
      LegacyLocale(), RestoreBackslashCodes(std::string(TextTail(gDebugLog.text, take, LegacyCodePage())))));
  if (lines.empty()) return;
  // A trailing newline keeps the next batch on a line of its own.
  if (lines.back() != '\n') lines += '\n';
  platform::WriteStderr(lines);
}

void DebugWindowProc(int message, int x, int y) {
  if (message == kDxSecondClose) {
    DestroyDebugWindow();
  } else if (message == kDxSecondClick && x >= kButtonX1 && x < kButtonX2 && y >= kButtonY1 && y < kButtonY2) {
    // The program keeps running while the log is saved and opened, then the user's setting is put
    // back and focus returns to the game.
    DxSetRunWhileInactive(1);
    SaveDebugLog();
    DxSetRunWhileInactive(gShellWindow.runWhileInactive);
    DxFocusMainWindow();
  }
}

// --- Keys --------------------------------------------------------------------------------------

void ChangeWindowSize() {
  // Any windowModeFlag other than 1 just resets the scale to 1 and keeps the window on the
  // display.
  if (gGameSettings.windowModeFlag != 1) {
    DxSetWindowScale(1.0, -1.0);
    KeepWindowOnDisplay();
  } else {
    double scale = 1.0;
    DxGetWindowScale(&scale);
    // The 0.01 absorbs rounding, so 1.999 reads as 2. Each press steps 1, 2, 3… while the next
    // scale fits, then maximises, and a maximised window goes back to 1.
    const int n = static_cast<int>(scale + 0.01);
    if (gWindowMaximised) {
      ShowWindowAtScale(1.0);
    } else if (WindowScaleFits(n + 1)) {
      ShowWindowAtScale(n + 1.0);
    } else {
      ShowWindowMaximised();
    }
    DxSetCursorVisible(CursorByte());
  }
  gScreen.ClipMouseCursor(-1);
}

void ToggleFullScreen() {
  // From flag 0 or below, the mode is changed and the draw target reselected. Graphics are then
  // reloaded before the window is sized, and the flag is set to 1 last.
  if (gGameSettings.windowModeFlag <= 0) {
    DxChangeWindowMode(1);
    DxSelectDrawTarget(-2);
    ReloadGraphics();
    DxSetCursorVisible(CursorByte());
    ShowWindowAtScale(1.0);
    gGameSettings.windowModeFlag = 1;
  } else if (gWindowMaximised) {
    ShowWindowAtScale(1.0);
    gGameSettings.windowModeFlag = 1;
  } else {
    // Maximising leaves windowModeFlag unchanged.
    ShowWindowMaximised();
  }
}

void ReloadEditedData() {
  // Alpha 180 darkens the current screen under translucent black instead of clearing it. The text
  // is then drawn opaque.
  DxSetBlendMode(kDxBlendAlpha, 180);
  DxSetDefaultFontSize(10);
  FillScreenBlack();
  DxSetBlendMode(kDxBlendAlpha, 255);
  static const struct {
    int y;
    const char* text;
  } kLines[] = {
      {150, "【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
      {168, "・マップファイル"},
      {186, "・タイルセット設定"},
      {204, "・ユーザデータベース・システムデータベース"},
      {222, "・コモンイベント"},
      {249, "以上のファイルを最新版に更新しています。"},
      {294, "※可変データベースは更新されませんのでご注意下さい。"},
  };
  // Each line goes through the message dictionary before drawing.
  for (const auto& line : kLines) DxDrawTextDefault(50, line.y, LookupMessage(line.text).c_str(), DxColorValue(200, 200, 255));
  // Presented before ReloadGameData, so the notice is on screen while the files are read.
  DxPresentScreen();
  ReloadGameData();
  gScreen.reloadPending = true;
  gScreen.clearScreenRequested = true;
  // Puts back the font size from system state, replacing the 10 used for the notice.
  DxSetDefaultFontSize(gSystemState.defaultFontSize);
}

void ResetToTitle() {
  gTitleReturnMode = 1;
  FillScreenBlack();
  DxPresentScreen();
  // The download's worker must be gone before the pictures and the scene it may report to.
  CancelDownload();
  // The message icons are loaded again after everything is released and the pictures are cleared.
  ReleaseAllGraphics();
  gTextResources.ClearFontCache();
  gPictureList.Clear(true);
  gTextResources.LoadMessageIcons();
  gScene.state = 0;
  gScreen.reloadPending = true;
}

void TakeScreenshot() {
  DxSetWindowCaption(LookupMessage("スクリーンショット撮影中です、しばらくお待ち下さい").c_str());
  DxDateTime now;
  DxGetDateTime(0, 0, &now);
  // Fields below 10 get a leading zero. Example: month 3, day 7 give "0307".
  std::string fileName = ScreenshotFileName(now);
  const std::string written = SaveScreenshotFile(gStartup.exeFolder, fileName);
  // A failed save is not reported: the confirmation names the file it would have been.
  if (!written.empty()) fileName = written.substr(written.find_last_of('/') + 1);

  // A font is made for this message and deleted before the wait.
  const int font = DxNewFont("", 12, -1, kDxFontPlain);
  const std::string message = LookupMessage("スクリーンショットを撮影しました");
  const int s = std::max(gScreenFacts.drawScale, 1);
  const int h = gScreenFacts.height / s, w = gScreenFacts.width / s;
  DxSetBlendMode(kDxBlendAlpha, 180);
  // The band spans 40% to 60% of the height. Example: h 480 at s 1 gives y 192 to 288.
  DxDrawRectangle(0, static_cast<int>(h * 0.4 * s), w * s, static_cast<int>(h * 0.6 * s), DxColorValue(0, 90, 0), 1);
  DxSetBlendMode(kDxBlendNone, 255);
  // With 16-pixel tiles the text moves up 10 pixels per scale step, at scales 1 and 2 only.
  const int o = gScreenFacts.tileSize == 16 && s == 1 ? -10 : gScreenFacts.tileSize == 16 && s == 2 ? -20 : 0;
  const unsigned white = DxColorValue(255, 255, 255);
  auto centred = [&](const std::string& text, int y) {
    DxDrawTextWithFont(w / 2 * s - DxTextWidthWithFont(text.c_str(), -1, font) / 2, y, text.c_str(), white, font);
  };
  // For h 480 at s 1, the two lines sit at 228 and 252, each plus o.
  centred(message, o + static_cast<int>(h / 2.1) * s);
  centred(fileName, o + static_cast<int>(h / 1.9) * s);
  DxDeleteFont(font);
  DxPresentScreen();
  // A non-zero return from the key wait sets the scene state -1 that the other tools' callers
  // check.
  if (DxWaitAnyKey() != 0) gScene.state = -1;
  // -10 brings the caption back after the temporary text set above.
  gFrameState.captionMode = -10;
}

// The capture images are made anew; drawing lives in memory and loses nothing, so a screen
// frozen for a transition keeps its picture (and the next frame stays the same).
void RecreateCaptureGraphs() {
  // Handles of 0 or below are skipped.
  const int keep[2] = {gScreen.captureImage, gScreen.frozenScreenImage};
  int copies[2] = {-1, -1};
  const int target = DxCurrentDrawTarget();
  int mode = 0, param = 255;
  DxGetBlendMode(&mode, &param);
  DxSetBlendMode(kDxBlendNone, 255);
  for (int i = 0; i < 2; ++i) {
    int w = 0, h = 0;
    // Each old image is drawn into a blank copy of its size before CreateCaptureGraphs replaces
    // the handles.
    if (keep[i] <= 0 || DxGetImageSize(keep[i], &w, &h) != 0) continue;
    copies[i] = DxCreateBlankImage(w, h, 0);
    if (copies[i] < 0) continue;
    DxSelectDrawTarget(copies[i]);
    DxDrawImageAt(0, 0, keep[i], 0);
  }
  // reservedCommonEvent is kept across CreateCaptureGraphs.
  const int reserved = gScreen.reservedCommonEvent;
  gScreen.CreateCaptureGraphs();
  gScreen.reservedCommonEvent = reserved;
  const int made[2] = {gScreen.captureImage, gScreen.frozenScreenImage};
  for (int i = 0; i < 2; ++i) {
    if (copies[i] < 0) continue;
    // An old picture goes into a new image only if one was made. The copy is deleted either way.
    if (made[i] > 0) {
      DxSelectDrawTarget(made[i]);
      DxDrawImageAt(0, 0, copies[i], 0);
    }
    DxDeleteImage(copies[i]);
  }
  DxSelectDrawTarget(target);
  DxSetBlendMode(mode, param);
}

void ReloadGraphicsWith(int flag) {
  // Paths are absolute below gStartup.exeFolder here: no current folder to set.
  if (gCurrentChoiceWindow) gCurrentChoiceWindow->LoadCursor();
  if (gCurrentMessageWindow) gCurrentMessageWindow->LoadPageCursor();
  // flag is 0 for RestoreGraphics and 1 for ReloadGraphics, passed to both reloads.
  ReloadAllGraphics(flag);
  gTextResources.LoadMessageIcons();
  ReloadPictureGraphics(flag);
  RecreateCaptureGraphs();
  gScreen.LoadTransitionImage(-2, 0, false);
  gScreen.tileSetReloadRequested = true;
}

}  // namespace

// --- Pieces --------------------------------------------------------------------------------------

size_t LegacyCharLength(std::string_view text, size_t pos, int codePage) {
  // A position at or past the end gives 0, which is what ends TextHead's loop.
  if (pos >= text.size()) return 0;
  const auto b = static_cast<unsigned char>(text[pos]);
  size_t n = 1;
  // Code pages 0 and 65001 are read as UTF-8. Any other page not listed below is single-byte.
  if (codePage == 0 || codePage == 65001) return Utf8CharLength(text, pos);
  if (codePage == 932) n = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
  else if (codePage == 936 || codePage == 949 || codePage == 950) n = b >= 0x81 && b <= 0xFE ? 2 : 1;
  // A lead byte at the very end counts as 1, so the length never runs past the text.
  return std::min(n, text.size() - pos);
}

std::string_view TextTail(std::string_view text, size_t maxBytes, int codePage) {
  if (text.size() <= maxBytes) return text;
  const size_t cut = text.size() - maxBytes;
  size_t pos = 0;
  if (codePage == 0 || codePage == 65001) {
    // Skips continuation bytes (10xxxxxx) forward from cut, so the tail may come out a few bytes
    // shorter than maxBytes.
    pos = cut;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    return text.substr(pos);
  }
  // A trail byte of a double-byte code may look like a lead byte: walk from a line start, which
  // is always a character boundary (CR and LF are never trail bytes).
  const size_t lineStart = text.rfind('\n', cut - 1);
  pos = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  while (pos < cut) pos += LegacyCharLength(text, pos, codePage);
  return text.substr(pos);
}

std::string_view TextHead(std::string_view text, size_t maxBytes, int codePage) {
  if (text.size() <= maxBytes) return text;
  size_t pos = 0;
  for (;;) {
    // Whole characters are taken until the next one would end beyond maxBytes or the text ends.
    const size_t n = LegacyCharLength(text, pos, codePage);
    if (n == 0 || pos + n > maxBytes) break;
    pos += n;
  }
  return text.substr(0, pos);
}

// Drops only the CRs that come right before an LF. Example: "a\r\r\nb\rc\r" becomes "a\nb\rc\r".
std::string RemoveCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t crRun = 0;  // CRs seen and not yet written
  for (char c : text) {
    if (c == '\r') {
      ++crRun;
      continue;
    }
    if (c != '\n') out.append(crRun, '\r');
    crRun = 0;
    out += c;
  }
  out.append(crRun, '\r');
  return out;
}

// Rows are views into text, which must outlive them. Each LF-separated line is wrapped by
// measuring its UTF-8 characters one at a time. An empty line gives an empty row, and a final LF
// adds none: "ab\n" yields one row.
std::vector<std::string_view> WrapLogRows(std::string_view text, int font, int width) {
  std::vector<std::string_view> rows;
  char one[8];
  while (!text.empty()) {
    // No LF means npos, which the min turns into the text's end.
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    size_t start = 0, pos = 0;
    int used = 0;
    while (pos < line.size()) {
      const size_t n = Utf8CharLength(line, pos);
      line.copy(one, n, pos);
      one[n] = 0;
      // Negative widths count as 0.
      const int w = std::max(DxTextWidthWithFont(one, -1, font), 0);
      // A row holds at least one character, however wide.
      if (pos > start && used + w > width) {
        rows.push_back(line.substr(start, pos - start));
        start = pos;
        used = 0;
      }
      used += w;
      pos += n;
    }
    rows.push_back(line.substr(start));
  }
  return rows;
}

std::string ScreenshotFileName(const DxDateTime& t) {
  // Only values 0 to 9 are padded. Example: 12 stays "12".
  auto two = [](int v) {
    std::string digits = std::to_string(v);
    if (v >= 0 && v < 10) digits.insert(digits.begin(), '0');
    return digits;
  };
  return "ScreenShot_" + std::to_string(t.year) + "_" + two(t.month) + two(t.day) + "_" + two(t.hour) + "_" +
         two(t.minute) + "_" + two(t.second) + ".png";
}

std::string SaveScreenshotFile(const std::string& folder, const std::string& fileName) {
  const int image = DxCreateRenderImage(gScreenFacts.width, gScreenFacts.height);
  if (image < 0) return "";
  DxCaptureScreenRect(0, 0, gScreenFacts.width, gScreenFacts.height, image);
  // The PNG is written under a dot-prefixed ".part" name first, so a partly written file never
  // carries the final name.
  const std::string temp = folder + "." + fileName + ".part";
  const bool saved = DxSaveImagePng(image, 0, 0, gScreenFacts.width, gScreenFacts.height, temp.c_str(), 6) == 0;
  DxDeleteImage(image);
  if (!saved) {
    platform::DeleteFile(temp);
    return "";
  }
  // The last four characters, meant to be ".png", are removed to form the stem for numbered names.
  const std::string stem = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
  // Tries the name itself, then stem_2.png up to stem_9999.png. RenameNoReplace never overwrites,
  // so a taken name moves on to the next number.
  for (int i = 1; i < 10000; ++i) {
    const std::string target = folder + (i == 1 ? fileName : stem + "_" + std::to_string(i) + ".png");
    if (platform::RenameNoReplace(temp, target)) return target;
    if (!platform::FileExists(target)) break;  // a failure other than a taken name
  }
  // When no name is found, the temporary file is removed and "" reports the failure.
  platform::DeleteFile(temp);
  return "";
}

// --- Interfaces ----------------------------------------------------------------------------------

void HandleDebugKeys(int requestedKey) {
  const InputState& in = gInput;
  // functionPressed is indexed by function key number.
  if (in.functionPressed[2] && gShellSettings.selectedTextToClipBoardF2 == 1) CopyTextToClipboard();
  if (in.functionPressed[3] && gStartup.testPlay) {
    if (!DebugWindowIsOpen()) {
      CreateDebugWindow();
    } else {
      DestroyDebugWindow();
    }
  }
  if (in.functionPressed[4] && SettingOn(22)) ChangeWindowSize();
  // Cycles the frame skip mode 0, 1, 2, 0.
  if (in.functionPressed[5] && SettingOn(23)) SetFrameSkipMode((gFrameState.frameSkipMode + 1) % 3);
  // The remainder keeps the dividend's sign: a pending refresh (-10) becomes -1.
  if (in.functionPressed[8] && SettingOn(24)) gFrameState.captionMode = (gFrameState.captionMode + 1) % 2;
  if (in.functionPressed[7] && gStartup.testPlay) {
    ShowPictureList();
    // Once a tool ends the scene with -1, the keys after it are not handled.
    if (gScene.state == -1) return;
  }
  if (in.functionPressed[9]) {
    if (gScreen.mouseClipSecond != 0) {
      gScreen.ClipMouseCursor(1 - gScreen.mouseClipOption);
      RefreshCaption();
    }
    if (gStartup.testPlay) {
      ShowVariableList(true);
      if (gScene.state == -1) return;
    }
  }
  // requestedKey lets a caller act as if F11 or F12 had been pressed.
  if (in.functionPressed[11] || requestedKey == 11) {
    // Outside test play, setting 25 makes F11 switch the screen. In test play, Shift+F11 switches
    // it and plain F11 reloads the edited data.
    if ((!gStartup.testPlay && SettingOn(25)) || (gStartup.testPlay && ShiftHeld())) {
      ToggleFullScreen();
    } else if (gStartup.testPlay) {
      ReloadEditedData();
      if (gScene.state == -1) return;
    }
  }
  if ((in.functionPressed[12] || requestedKey == 12) && gShellSettings.f12Reset != 0 && SettingOn(26)) ResetToTitle();
  // Checked before the flag is set below, so a Windows key press is acted on in a later call at
  // the earliest.
  if (gWindowsKeyPending && DxIsWindowActive() && gGameSettings.windowModeFlag == 0) {
    DxSetWindowScale(1.0, -1.0);
    ReloadGraphics();
    DxSetCursorVisible(CursorByte());
    gWindowsKeyPending = 0;
  }
  if (KeyNewlyPressed(kLeftWindows) || KeyNewlyPressed(kRightWindows)) gWindowsKeyPending = 1;
  // Uses held state, not a new press, for the three screenshot keys.
  if (DxIsWindowActive() && gShellSettings.screenShotFlag != 0 && SettingOn(27) &&
      (in.keys[kPrintScreen] || in.keys[kScrollLock] || in.keys[kPause]))
    TakeScreenshot();
}

void CreateDebugWindow() {
  int left = 0, top = 0, right = 0, bottom = 0;
  int x = 0, y = 0;
  if (DxGetMainWindowRect(&left, &top, &right, &bottom) == 0) {
    // Places the window 2 px right of the main window, held back so 200 px remain before the start
    // monitor's right edge. Example: right 1800 on a monitor ending at 1920 gives x = 1720. If the
    // rect query fails, the window opens at 0,0.
    x = std::min(right + 2, gShellWindow.startMonitorRect[2] > 0 ? gShellWindow.startMonitorRect[2] - 200 : right + 2);
    y = top;
  }
  // Headless, or where no second window opens, the log still grows and goes to stderr.
  DxOpenSecondWindow("デバッグウィンドウ", x, y, kDebugW, kDebugH, DebugWindowProc);
  DxFocusMainWindow();
  // The log outlives the window: opened again, it shows the lines written before.
  View().echoedBytes = gDebugLog.appendedBytes;
  gDebugLog.windowDirty = true;
  gDebugLog.windowShown = true;
}

void DestroyDebugWindow() {
  // Cleared first so RefreshDebugWindow stops drawing. The image and fonts are made again on the
  // next draw.
  gDebugLog.windowShown = false;
  DxCloseSecondWindow();
  DebugWindowView& v = View();
  if (v.image >= 0) DxDeleteImage(v.image);
  if (v.font >= 0) DxDeleteFont(v.font);
  if (v.labelFont >= 0) DxDeleteFont(v.labelFont);
  v.image = v.font = v.labelFont = -1;
}

void RefreshDebugWindow() {
  // While shown, the text is rebuilt on each call: drawn when the second window is open, otherwise
  // only the new lines go to stderr.
  if (gDebugLog.windowShown) {
    View().shownText = ShownLogText();
    if (DxIsSecondWindowOpen()) {
      DrawDebugWindow(View().shownText);
    } else {
      EchoNewLines();
    }
  }
  // The dirty mark is cleared even when the window is hidden.
  gDebugLog.windowDirty = false;
}

// The reference stays valid: it names the function-local static view.
const std::string& DebugWindowShownText() { return View().shownText; }

void RestoreGraphics() { ReloadGraphicsWith(0); }
void ReloadGraphics() { ReloadGraphicsWith(1); }

void InstallGraphicsReload() { SetGraphicsReloadHandler(ReloadGraphics); }

// Always returns 0 and only tracks the maximise state from system commands.
int WindowStateHook(void*, unsigned message, uintptr_t wParam, intptr_t) {
  if (message == kDxMsgSysCommand) {
    if (wParam == kDxScRestore) gWindowMaximised = 0;
    if (wParam == kDxScMaximize) gWindowMaximised = 1;
  }
  return 0;
}

void CopyTextToClipboard() {
  // Both settings must be at least 1. F2 also checks the first one before calling.
  if (gShellSettings.selectedTextToClipBoardF2 < 1 || gGameSettings.clipBoardUse < 1) return;
  std::string text;
  const int cursor = gWindowHandOver.choiceCursorPublished;
  // A published choice cursor of 0 to 9 copies that choice's text.
  if (cursor >= 0 && cursor <= 9) {
    text = gWindowHandOver.choiceTexts[cursor];
  } else {
    bool found = false;
    // Otherwise the records are walked from last to first, taking the first string picture that
    // passes both checks.
    for (size_t i = gPictureList.records.size(); i-- > 0 && !found;) {
      PictureRecord& picture = gPictureList.records[i];
      if (picture.GetInfo(8) >= 1 && picture.isString && picture.drawnOpacity >= 1) {
        text = picture.text.sourceText;
        found = true;
      }
    }
    // With no match the clipboard is left as it was.
    if (!found) return;
  }
  SetClipboardText(StripControlCodes(StripControlCodes(text)));
}

void SaveDebugLog() {
  const std::string path = gStartup.exeFolder + "DebugLog.txt";
  // Written to DebugLog.txt in the exe folder, with CRs before LFs removed first and then the
  // backslash codes restored.
  WriteTextFile(RestoreBackslashCodes(RemoveCarriageReturns(gDebugLog.text)), path);
  // The file is opened only when a display exists. The overlay message is shown either way.
  if (platform::HasDisplay()) platform::ShellOpen(path);
  ShowErrorOverlay(true, LookupMessage("デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
}
