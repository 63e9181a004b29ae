// The one way to report a script or data error during play.
#pragma once
#include <string>

// Shows the three lines on the overlay, appends them to "Game_ErrorLog.txt" and waits for a
// key; shows and logs nothing while the scene is not running. flushSaves writes pending saves first.
void ShowErrorOverlay(bool flushSaves, const std::string& line1, const std::string& line2,
                      const std::string& line3);
// The running map event or common event, line and call stack, as the overlay's third line.
std::string DescribeProcessingPoint();

// Appends a line to "Game_ErrorLog.txt" beside the executable; false when it cannot be written
// (the log is then left alone, never deleted).
bool AppendErrorLog(const std::string& line);

// Makes the default font the overlay's font.
void SetDebugFont();
// F11 or F12 held while the overlay waited: the key (11 or 12) for the frame loop to handle after
// the frame, then 0.
int TakeOverlayDebugKeyRequest();
