// The one way to report a script or data error during play.
#pragma once
#include <string>

// Shows the three lines on the overlay, appends them to "Game_ErrorLog.txt" and waits for a
// key; shows and logs nothing while the scene is not running. flushSaves writes pending saves first.
void ShowErrorOverlay(bool flushSaves, const std::string& line1, const std::string& line2,
                      const std::string& line3);
// The running map event or common event, line and call stack, as the overlay's third line.
std::string DescribeProcessingPoint();
