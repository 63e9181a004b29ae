// Test-play tools: the debug keys, the debug window with its log, screenshots, the graphics
// reload, the clipboard copy and the two debug list screens (app/debug_list_screens.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dx_system.h"
#include "services/debug_log.h"

// 1 after the user maximised the main window, 0 after they restored it.
extern int gWindowMaximised;
// The Windows key was pressed: the next active full-screen frame restores the display.
extern int gWindowsKeyPending;
// The picture list's page, kept between openings; the variable list's horizontal offset.
extern int gPictureListPage;
extern int gVariableListOffset;

// Once per frame after the frame body; `requestedKey` (11 or 12) is a key the error overlay saw.
void HandleDebugKeys(int requestedKey = 0);
void CreateDebugWindow();
void DestroyDebugWindow();
void RefreshDebugWindow();
// The graphics were lost (window-mode change): re-create them.
void RestoreGraphics();
// After a window-mode change: re-create every graphic.
void ReloadGraphics();
// Makes ReloadGraphics the handler of the subsystems' reload requests.
void InstallGraphicsReload();
// Sees the main window's maximise and restore commands before the window acts on them.
int WindowStateHook(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
// F2: the highlighted choice, or the string picture under the mouse cursor, to the clipboard.
void CopyTextToClipboard();
// Writes the log to "DebugLog.txt" beside the program, opens it and confirms on the overlay.
void SaveDebugLog();
// The debug list screens of test play (F7, F9) and the position bar of the variable list.
void ShowPictureList();
void ShowVariableList(bool restart);
void DrawDebugBar(int start, int end, int total);

// --- Pieces the tools are made of -------------------------------------------------------------
// Byte length of the character at text[pos] in the legacy code page (UTF-8 for 0 and 65001);
// never past the end.
size_t LegacyCharLength(std::string_view text, size_t pos, int codePage);
// The end of `text` of at most `maxBytes` bytes, starting at a character boundary.
std::string_view TextTail(std::string_view text, size_t maxBytes, int codePage);
// The start of `text` of at most `maxBytes` bytes, ending at a character boundary.
std::string_view TextHead(std::string_view text, size_t maxBytes, int codePage);
// The debug window's rows of a UTF-8 log: each line wrapped where the next character's drawn
// width in `font` would pass `width` pixels (a row holds at least one character).
std::vector<std::string_view> WrapLogRows(std::string_view text, int font, int width);
// Every run of CR right before an LF removed, in one pass.
std::string RemoveCarriageReturns(std::string_view text);
// "ScreenShot_2024_0309_15_04_05.png" for 15:04:05 on 9 March 2024.
std::string ScreenshotFileName(const DxDateTime& time);
// Saves the screen as a new file in `folder` (never replacing one: "_2", "_3" ... are appended);
// the path written, or "" when it failed.
std::string SaveScreenshotFile(const std::string& folder, const std::string& fileName);
// The picture list's page size (at least one picture) and last page for `total` pictures.
struct PictureListLayout {
  int perPage = 1;
  int lastPage = 0;
};
PictureListLayout PictureListLayoutFor(int screenHeight, int fontSize, int total);
// The count a page's footer shows: the pictures up to the end of that page.
int PictureListFooterCount(int page, int perPage, int total);
// The looked-up format filled with `args` in order: %s, and %d or %i with the flags "-" and "0", a
// width and a precision ("%5d", "%.2i"), which FormatText does not know.
std::string FormatDebugListText(const char* key, std::initializer_list<std::string> args);
// The size the picture list shows: a window picture's window at its zoom, a string picture's
// measured text, else the image's size.
struct PictureRecord;
std::pair<int, int> PictureListSize(const PictureRecord& p);
// The variable list's page width: the screen width rounded to whole 320-pixel columns.
int VariableListPageWidth();
// The log text the debug window last showed (UTF-8), for tests and the stderr fallback.
const std::string& DebugWindowShownText();
