/*
 * Reads and writes Game.ini in the executable folder. Reading takes at most 5000 bytes, stops at a
 * NUL and removes every space. Each "Key=" is then found by plain substring search, and a fixed
 * number of characters is read for a number or the rest of the line for text. A missing key or
 * missing digits give a per-key default. Values go to the caller's pointers or straight into
 * gGameSettings and gShellSettings. Writing formats every key from those globals with CRLF line
 * ends and replaces the file through WriteFileAtomic.
 */
#include "app/settings_file.h"

#include <climits>
#include <vector>

#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/system_services.h"

ShellSettings gShellSettings;

void ResetGameIniSettings() {
  gGameSettings = GameSettings();
  gShellSettings = ShellSettings();
}

namespace {

constexpr size_t kMaxReadBytes = 5000;

// The C runtime's integer conversion of the characters taken (optional blanks are gone already,
// then an optional sign and digits); `fallback` when they hold no digit at all, so that garbage
// gives the key's default rather than 0.
int ParseTaken(const std::string& taken, int fallback) {
  size_t i = 0;
  bool negative = false;
  if (i < taken.size() && (taken[i] == '-' || taken[i] == '+')) negative = taken[i++] == '-';
  long long value = 0;
  bool any = false;
  for (; i < taken.size() && taken[i] >= '0' && taken[i] <= '9'; ++i) {
    any = true;
    // Accumulation stops once the value reaches INT_MAX, and the clamp below caps it. For example,
    // "99999999999" gives INT_MAX, "-7x" gives -7, and "-" or "x" gives the fallback.
    if (value < INT_MAX) value = value * 10 + (taken[i] - '0');
  }
  if (!any) return fallback;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

// Position just after "key=", or npos.
size_t FindValue(const std::string& text, const std::string& key) {
  // The first occurrence wins.
  size_t at = text.find(key + "=");
  return at == std::string::npos ? at : at + key.size() + 1;
}

int ReadInt(const std::string& text, const char* key, size_t width, int fallback) {
  size_t at = FindValue(text, key);
  if (at == std::string::npos) return fallback;
  // The width limits the digits read: with width 1, "SEandBGM=12" gives 1, while
  // "WindowModeFlag=10" with width 2 gives 10.
  std::string taken = text.substr(at, width);
  return ParseTaken(taken, fallback);
}

std::string ReadLine(const std::string& text, const char* key) {
  size_t at = FindValue(text, key);
  if (at == std::string::npos) return {};
  size_t end = text.find('\n', at);
  std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // Only a CR is taken off: a file edited with bare line feeds, or a last line without a line
  // end, keeps its last character.
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

// Used when writing, so a text value cannot add lines to the file.
std::string WithoutLineBreaks(std::string value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out.push_back(c);
  return out;
}

}  // namespace

// Falls back to asking the platform when the start-up facts hold no folder yet.
std::string GameIniPath() { return (gStartup.exeFolder.empty() ? GetExeFolder() : gStartup.exeFolder) + "Game.ini"; }

void ParseGameIniText(std::string text, int* start, int* softModeFlag, int* windowModeFlag,
                      int* seAndBgm, int* frameSkip) {
  // Cut again because callers may pass text that did not come through ReadGameIni.
  if (text.size() > kMaxReadBytes) text.resize(kMaxReadBytes);
  // A NUL ends the text, as it would end a C string.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  // Removing every space lets "Start = 3" match; it also removes spaces from the proxy values.
  text = ReplaceAll(std::move(text), " ", "");

  int startValue = 0;
  size_t at = FindValue(text, "Start");
  if (at != std::string::npos) {
    size_t end = at;
    while (end < text.size() && end - at < 10 && text[end] >= '0' && text[end] <= '9') ++end;
    startValue = ParseTaken(text.substr(at, end - at), 0);
  }
  // Each out pointer may be null, and that value is then dropped.
  if (start) *start = startValue;
  int soft = ReadInt(text, "SoftModeFlag", 1, 0);
  int window = ReadInt(text, "WindowModeFlag", 2, 1);
  int sound = ReadInt(text, "SEandBGM", 1, 3);
  int skip = ReadInt(text, "FrameSkip", 1, 0);
  if (softModeFlag) *softModeFlag = soft;
  if (windowModeFlag) *windowModeFlag = window;
  if (seAndBgm) *seAndBgm = sound;
  if (frameSkip) *frameSkip = skip;
  gGameSettings.proxy = ReadLine(text, "Proxy");
  gGameSettings.proxyPort = ReadLine(text, "ProxyPort");
  gShellSettings.screenShotFlag = ReadInt(text, "ScreenShotFlag", 1, 1);
  gShellSettings.f12Reset = ReadInt(text, "F12_Reset", 1, 1);
  gShellSettings.displayNumber = ReadInt(text, "Display_Number", 1, 0);
  gShellSettings.oldDirectXUse = ReadInt(text, "Old_DirectX_Use", 1, 0);
  gGameSettings.clipBoardUse = ReadInt(text, "ClipBoard_Use", 1, 1);
  gGameSettings.mainTextToClipBoard = ReadInt(text, "MainText_to_ClipBoard", 1, 0);
  gShellSettings.selectedTextToClipBoardF2 = ReadInt(text, "SelectedText_to_ClipBoard_F2", 1, 0);
}

int ReadGameIni(int* start, int* softModeFlag, int* windowModeFlag, int* seAndBgm, int* frameSkip) {
  // Plain file access, as for the writing side: the archive layer never serves the settings.
  std::vector<unsigned char> bytes;
  std::string text;
  // A missing or unreadable file leaves the text empty, so every key takes its default; the result
  // is always 1.
  if (platform::ReadWholeFile(GameIniPath(), &bytes))
    text.assign(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), kMaxReadBytes)));
  ParseGameIniText(std::move(text), start, softModeFlag, windowModeFlag, seAndBgm, frameSkip);
  return 1;
}

std::string FormatGameIniText(int start, int frameSkip) {
  // The format goes through the message dictionary, so its key order is the order written.
  std::string format = LookupMessage(
      "Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
      "3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
      "Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
      "SelectedText_to_ClipBoard_F2=%d\n");
  std::string text = FormatText(
      format, {FormatInt(start), FormatInt(gGameSettings.softModeFlag),
               FormatInt(gGameSettings.windowModeFlag), FormatInt(gGameSettings.seAndBgm),
               FormatInt(frameSkip), WithoutLineBreaks(gGameSettings.proxy), WithoutLineBreaks(gGameSettings.proxyPort),
               FormatInt(gShellSettings.screenShotFlag), FormatInt(gShellSettings.f12Reset),
               FormatInt(gShellSettings.displayNumber), FormatInt(gShellSettings.oldDirectXUse),
               FormatInt(gGameSettings.clipBoardUse), FormatInt(gGameSettings.mainTextToClipBoard),
               FormatInt(gShellSettings.selectedTextToClipBoardF2)});
  // The cap applies before line feeds become CRLF, so the final text can be somewhat longer.
  if (text.size() > 30000) text.resize(30000);
  return ReplaceAll(std::move(text), "\n", "\r\n");
}

bool WriteGameIni(int start, int frameSkip) {
  std::string text = FormatGameIniText(start, frameSkip);
  // On failure the old file is left in place, and the user is told through a message box.
  if (platform::WriteFileAtomic(GameIniPath(), text.data(), text.size())) return true;
  platform::ShowMessageBox(
      LookupMessage("Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
      LookupMessage("書き込みエラー"));
  return false;
}
