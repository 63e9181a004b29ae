// Library life, time, window and screen mode, system services.
// Operations return 0 on success and -1 on failure unless said otherwise; texts are UTF-8.
#pragma once
#include <cstdint>

// --- Library life and messages ---------------------------------------------------------------

// Opens the window in the mode set so far and starts video, events and pads.
// -1 when there is no display (video cannot start) or the window cannot be made.
int DxStartLibrary();
// Closes the window and the library; harmless when not started. The library can start again.
int DxShutdownLibrary();
// Handles pending window and device events. 0 while running; non-zero once the window was
// closed (the close box, SIGINT or SIGTERM), and from then on until the library restarts.
// While the window is inactive and running while inactive is off, it waits until it is active.
int DxPumpMessages();
// 1 once the window was closed (as DxPumpMessages reports), else 0.
int DxIsWindowClosing();
// Shows the back buffer scaled to the window (letterboxed when the aspects differ).
int DxPresentScreen();
// Waits until a key, mouse button or pad button is pressed; -1 when the window closes first.
int DxWaitAnyKey();

// --- Time --------------------------------------------------------------------------------------

// Milliseconds of a steady clock (wraps as a 32-bit count).
int DxTickCountMs();
// Microseconds of a steady clock.
int64_t DxMicroCount();
// Waits `ms` milliseconds, pumping messages; -1 (at once) when the window was closed.
int DxSleepPumping(int ms);
// Waits until DxMicroCount reaches `targetMicros`: sleeps (pumping) until about 1 ms before the
// target, then spins on the clock, so a paced frame neither misses its slot nor burns a core.
// -1 as soon as the window was closed.
int DxWaitUntilMicro(int64_t targetMicros);

// The wall clock at now + `offsetSeconds`, broken down in local time (the TZ setting of the
// process) or, with `utc` set, in UTC. Month 1..12, isDst the local daylight-saving flag
// (0 in UTC). -1 (fields untouched) when the time cannot be broken down.
struct DxDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, isDst = 0;
};
int DxGetDateTime(int64_t offsetSeconds, int utc, DxDateTime* out);
// Seconds since 1970-01-01 UTC (the clock that DxGetDateTime breaks down).
int64_t DxWallClockSeconds();

// --- Screen mode and window --------------------------------------------------------------------

// Size of the back buffer, colour depth (16 or 32; drawing is always 32-bit here) and refresh
// rate (accepted; pacing is the frame loop's). After start the back buffer is made anew.
int DxSetScreenMode(int width, int height, int colorBits, int refreshRate);
int DxGetScreenMode(int* width, int* height, int* colorBits);
// 1 = window, 0 = full screen (on the desktop's own mode, the screen scaled into it).
int DxChangeWindowMode(int windowed);
// Full-screen kind: 1 changes the display mode to the screen size; any other value keeps the
// desktop mode and scales.
int DxSetFullScreenMode(int mode);
// Window styles: 2 a normal window that can be maximised and resized, 7 a fixed-size window
// (still resizable when DxAllowWindowResize allowed it); other values count as 7.
int DxSetWindowStyle(int style);
// Window size as a factor of the screen size; y below 0 takes x.
int DxSetWindowScale(double x, double y = -1.0);
// The current factors (after a resize by the user, the window's size over the screen size).
int DxGetWindowScale(double* x, double* y = nullptr);
// The user may resize the window; `keepAspect` is accepted (the picture always keeps its aspect).
int DxAllowWindowResize(int allow, int keepAspect);
// Screen scaling filter: 0 linear, 1 nearest; `unused` is accepted.
int DxSetScreenScaleFilter(int mode, int unused = 0);
int DxSetWindowCaption(const char* utf8);
// `resourceId` has no meaning here: applies the icon given by one of the two calls below.
int DxSetWindowIcon(int resourceId);
// Icon from a PNG or BMP file, or from premultiplied ARGB pixels (`stride` in pixels).
int DxSetWindowIconFile(const char* path);
int DxSetWindowIconPixels(const uint32_t* argb, int width, int height, int stride);
// Requests that a system command would make: maximise or restore the window.
int DxMaximizeWindow();
int DxRestoreWindow();
// 1 while the window is maximised (or, before a window exists, was last asked to be).
int DxIsWindowMaximized();
// The style last selected by DxSetWindowStyle (2 or 7).
int DxGetWindowStyle();

// --- Displays ------------------------------------------------------------------------------------

// Number of displays (at least 1).
int DxCountDisplays();
// Display for the window and full screen, 0-based; -1 or out of range = the default display.
int DxSelectDisplay(int index);
// Bounds of display `index` in desktop coordinates (right and bottom exclusive).
int DxGetDisplayRect(int index, int* left, int* top, int* right, int* bottom);
// The display under (or nearest to) the mouse pointer.
int DxDisplayUnderMouse();
// Size of the display holding the window (the selected display before start).
int DxGetDesktopSize(int* width, int* height);
// 16 for a 16-bit desktop, else 32 (a 24-bit-colour desktop with padding counts as 32).
int DxDesktopColorBits();

// --- Window position, state and cursor ---------------------------------------------------------

// Top-left corner of the window's client area in desktop coordinates.
int DxSetWindowPosition(int x, int y);
int DxGetWindowPos(int* x, int* y);
// 1 while the window has the input focus.
int DxIsWindowActive();
// 0: while the window is inactive DxPumpMessages waits for it to become active again.
int DxSetRunWhileInactive(int on);
int DxSetCursorVisible(int visible);
// The cursor visibility last set (1 shown).
int DxIsCursorVisible();
// Confines the mouse to the client rectangle (0, 0)-(width, height) in window pixels; on = 0 frees it.
int DxConfineMouse(int on, int width, int height);
// 1 while DxConfineMouse holds the mouse.
int DxIsMouseConfined();
// The main window as an opaque handle; nullptr before start.
void* DxMainWindowHandle();

// Window messages that a hook sees (the numbers the game code knows).
constexpr unsigned kDxMsgSysCommand = 0x112;
constexpr uintptr_t kDxScMaximize = 0xF030;
constexpr uintptr_t kDxScRestore = 0xF120;
using DxMessageHook = int (*)(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
// The hook sees the maximise and restore commands (from the user or DxMaximizeWindow /
// DxRestoreWindow) before the window acts on them; nullptr removes it.
int DxSetMessageHook(DxMessageHook hook);
// Accepted: hook results never stop the window's own handling here.
int DxSetHookHandled(int handled);
// Kept, never called: drawing lives in memory, so no graphics are ever lost with the device.
int DxSetRestoreHandler(void (*handler)());
// Accepted: there are no dialog windows to route keys to.
int DxRegisterDialogWindow(void* window);

// --- Back-end switches of the original library, accepted here ----------------------------------

// Library log: when on, DxLogText appends to "Log.txt" in the executable folder.
int DxEnableLogFile(int on);
int DxLogText(const char* utf8);
// Narrow strings are always UTF-8 here; any code page is accepted.
int DxSetNarrowCharset(int codePage);
// Sound always goes through one back end; accepted.
int DxUseXAudio2(int on);
// Keyboard and pads always come through the same device layer; accepted.
int DxUseDirectInput(int on);
// Drawing is software; presentation uses whatever the system offers. Accepted.
int DxUseHardwareDrawing(int on);
// 1 when drawing is hardware accelerated: never here (always 0).
int DxIsHardwareDrawing();
int DxAllowDirect3D11(int on);
int DxSelectDirect3D(int version);
// Image memory kinds do not exist here; accepted.
int DxSetImageCreateFlagA(int flag);
int DxSetImageCreateFlagB(int flag);
int DxSetImageTransferFlag(int flag);

namespace platform {

// Replaces the clock and the sleep (both in microseconds) so tests step frames without real
// time; nullptr for either restores the real one.
using NowMicrosFn = int64_t (*)();
using SleepMicrosFn = void (*)(int64_t micros);
void SetTimeSourceForTests(NowMicrosFn nowMicros, SleepMicrosFn sleepMicros);
// Replaces the wall clock of DxGetDateTime (seconds since 1970-01-01 UTC); nullptr restores
// the real one.
using WallClockFn = int64_t (*)();
void SetWallClockForTests(WallClockFn secondsSinceEpoch);
// Sets the process's time zone (as the TZ variable would; nullptr: the system's) for tests of
// local time.
void SetTimeZoneForTests(const char* zone);

}  // namespace platform
