// The window sequences that the window keys of test play and the window system variables share:
// a fixed-size window at a scale, a maximised window, and the three window modes.
#pragma once

// Restores a maximised window, fixes its size (style 7) and sets `scale`, first a little above it
// so that the size always changes and then exactly; applies the icon and keeps the title bar on
// the display.
void ShowWindowAtScale(double scale);
// A resizable window (style 2), maximised.
void ShowWindowMaximised();
// Moves a window whose top lies above the display down to y 0.
void KeepWindowOnDisplay();
// 0 a normal window (at the current scale, or 1 coming from full screen or a maximised window),
// 1 a maximised window, 2 full screen; other values do nothing. The cursor shows by
// `cursorVisible`; graphics are made anew whenever full screen is entered or left.
void SetWindowMode(int mode, int cursorVisible);
// The largest scale percentage (at least 25) of the screen that fits the display's usable area,
// with `percent` as the wish.
int FitWindowScalePercent(int percent);
// True when the screen at whole scale `scale` fits the display's usable area.
bool WindowScaleFits(int scale);
