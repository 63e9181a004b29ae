// The one HTTP download as the scripts see it: the values the shell's download worker publishes
// each frame (app/http_download.h) and the link to the script that waits for it.
#pragma once
#include <string>

struct DownloadState {
  // The blocking flag of the interpreter that waits for the download (null: none); the download
  // keeps it set while it runs. Main thread only.
  int* waitFlag = nullptr;
  // The values the poll publishes for the scripts (system variables 43..48 and 51): bytes read,
  // total bytes (-1 without an announced length), bytes per second, elapsed and remaining
  // seconds, the result (-1 failed, cancelled or idle, 0 running, 1 finished) and the last HTTP
  // status (-1 until one was read).
  int publishedBytesRead = 0;
  int publishedTotalBytes = 0;
  int publishedBytesPerSecond = 0;
  int publishedElapsedSeconds = 0;
  int publishedRemainingSeconds = 0;
  int publishedResult = -1;
  int httpStatus = -1;
  // The download's text setting (system string 51).
  std::string textSetting;
};

extern DownloadState gDownloadState;

// What a script asks for: the address, the target folder text, the receiver and the request.
struct DownloadRequest {
  std::string url;
  std::string folderText;
  bool memoryOnly = false;
  int target = 0;  // > 0 a string variable, -2 or -5 a zip archive, else a file
  int* waitFlag = nullptr;
  bool usePost = false;
  std::string postText;
  bool convertText = true;
};

// The shell's worker starts downloads through this handler; returns the one it replaces.
using DownloadStartHandler = bool (*)(const DownloadRequest& request);
DownloadStartHandler SetDownloadStartHandler(DownloadStartHandler handler);
// Starts a download: false only while another one runs (nothing changes then). Without a
// worker the download ends at once with result -1.
bool RequestDownload(const DownloadRequest& request);

// The shell's worker stops a running download through this handler (null: no worker).
void SetDownloadCancelHandler(void (*handler)());
// Cancels a running download (shutdown, the reset key, the script); the result reads -1.
void CancelDownload();
// The interpreter holding `flag` is destroyed or replaced: the download stops naming the flag.
void ForgetDownloadWaitFlag(const int* flag);
