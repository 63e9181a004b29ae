// The one way to report a script or data error during play, and the error log
// "Game_ErrorLog.txt". Reporting knows nothing of the screen or the interpreters: the shell hands
// in, at start-up, what the overlay shows and what it tells of the running event
// (SetErrorReportHooks). Without hooks a report is dropped, as while no scene runs.
#pragma once
#include <cstdint>
#include <string>

// The running point of scripts that run outside an interpreter's command (the map event, common
// event and line of the last command run), for the report's third line.
struct RunningPoint {
  int mapEventId = -1;
  int commonEventId = -1;
  int line = 0;
};
extern RunningPoint gRunningPoint;

struct ErrorReportHooks {
  // False while nothing may be shown (no scene running, a reload pending): the report is dropped.
  bool (*mayShow)() = nullptr;
  // Writes the saves that wait for the end of the frame.
  void (*flushSaves)() = nullptr;
  // Shows the three lines (already logged) and waits for a key.
  void (*present)(const std::string& line1, const std::string& line2, const std::string& line3) = nullptr;
  // The interpreter running a command now: its map event, common event, line and callers; false
  // when none runs (the globals above are the point then).
  bool (*runningPoint)(int* mapEventId, int* commonEventId, int* line, std::string* callers) = nullptr;
};
void SetErrorReportHooks(const ErrorReportHooks& hooks);

// False while a report would be dropped (no scene running, a reload pending, no shell).
bool ErrorOverlayShows();

// Appends the three lines to "Game_ErrorLog.txt" (the executable folder left out of their paths)
// and to stderr, and shows them on the overlay; does nothing while the scene is not running. flushSaves writes
// pending saves first.
void ShowErrorOverlay(bool flushSaves, const std::string& line1, const std::string& line2,
                      const std::string& line3);
// The running map event or common event, line and call stack, as the overlay's third line.
std::string DescribeProcessingPoint();

// --- Error log "Game_ErrorLog.txt" in the executable folder -----------------------------------
void RemoveErrorLog();
// Appends the line and CR LF; false when the log cannot be written (it is never deleted then) or
// has reached kErrorLogLimitBytes: a game that raises an error on every frame with nobody to
// answer it (headless) must not fill the disk.
constexpr int64_t kErrorLogLimitBytes = 8 << 20;
bool AppendErrorLog(const std::string& line);
std::string ErrorLogPath();
