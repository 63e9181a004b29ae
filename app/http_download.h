// The HTTP download worker; what the scripts see of it is services/download_state.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "services/download_state.h"

// What one download was asked to do. The game thread fills it before the worker starts and the
// worker gets its own copy; neither changes it afterwards.
struct DownloadJob {
  std::string url;
  std::string fileName;      // taken from the URL
  std::string folderText;    // the target folder text, "/" separated
  std::string targetFolder;  // baseFolder + folderText
  std::string baseFolder;    // the executable folder
  std::string tempFolder;    // where the body is streamed to before it is moved in place
  int target = 0;            // > 0 a string variable, -2 or -5 a zip to extract, else a file
  bool memoryOnly = false;
  bool usePost = false;
  std::string postText;
  bool convertText = false;
  std::string legacyLocale;  // the code page of received texts and legacy zip entry names
  std::string proxy;         // "NO", "host" (with proxyPort) or "" for the environment's
  std::string proxyPort;
  int connectTimeoutSeconds = 15;
  int lowSpeedSeconds = 30;
};

// What both threads touch while the worker runs: the worker reports, the game thread reads each
// frame and asks for a cancel. Atomics only.
struct DownloadProgress {
  std::atomic<int64_t> bytesRead{0};
  std::atomic<int64_t> totalBytes{-1};  // -1: no length announced
  std::atomic<int> httpStatus{-1};
  std::atomic<bool> done{false};        // the result below is complete
  std::atomic<bool> cancel{false};
};

// What the worker hands back: written by the worker alone, read by the game thread only after
// the join.
struct DownloadResult {
  bool ok = false;
  std::string receivedText;  // a string variable's text
  std::string message1, message2, message3;
};

// The one download. The game thread owns `game`; `progress` is shared through atomics; `result`
// is the worker's until the join.
struct DownloadWorker {
  // An exit that skips the shutdown's cancel still stops the worker before it is destroyed.
  ~DownloadWorker() {
    progress.cancel.store(true);
    if (game.thread.joinable()) game.thread.join();
  }
  struct GameSide {
    bool busy = false;
    int target = 0;  // the running download's target (a string variable takes its text)
    int startTick = 0;
    std::thread thread;
    // The timeouts every download is started with (tests shorten them).
    int connectTimeoutSeconds = 15;
    int lowSpeedSeconds = 30;
  } game;
  DownloadProgress progress;
  DownloadResult result;
};

extern DownloadWorker gDownloadWorker;

// The largest body kept in memory (a text target or a memory-only download).
constexpr int64_t kMaxMemoryBody = int64_t{256} << 20;
// How many numbered temporary names are tried before a download fails.
constexpr int kTempNameTries = 100;

// Hands the worker's start and cancel to the scripts' download requests (services/download_state.h).
// Part of the shell's hooks (InstallShellHooks).
void InstallDownloadWorker();
// Removes the temporary download folder left by an earlier run.
void RemoveDownloadFolder();
// Starts a download; false only while another one runs. Game thread.
bool StartDownload(const DownloadRequest& request);
// Once per frame: publishes the progress and collects a finished download's result.
void PollDownload();
// Ends a download with result -1, showing the messages that are not empty. Game thread, while no
// worker runs.
void FinishDownload(const std::string& message1 = "", const std::string& message2 = "",
                    const std::string& message3 = "");
// The file name a URL gives (the part after its last "/", before any "?"); "index.htm" for a
// URL ending in "/"; "" when there is none or it is unsafe as a file name.
std::string DownloadFileName(const std::string& url);
