// The HTTP download worker; what the scripts see of it is services/download_state.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "services/download_state.h"

// What one download was asked to do; the worker gets its own copy at the start.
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

// The one download: the main thread's fields, and what the worker reports.
struct DownloadWorker {
  // An exit that skips the shutdown's cancel still stops the worker before it is destroyed.
  ~DownloadWorker() {
    cancel.store(true);
    if (thread.joinable()) thread.join();
  }
  bool busy = false;
  DownloadJob job;
  int startTick = 0;
  std::thread thread;
  // Written by the worker while it runs, read by the poll every frame.
  std::atomic<int64_t> bytesRead{0};
  std::atomic<int64_t> totalBytes{-1};  // -1: no length announced
  std::atomic<int> httpStatus{-1};
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  // Written by the worker, read only after the join.
  int result = -1;
  std::string receivedText;
  std::string message1, message2, message3;
};

extern DownloadWorker gDownloadWorker;

// The largest body kept in memory (a text target or a memory-only download).
constexpr int64_t kMaxMemoryBody = int64_t{256} << 20;
// The free space an extraction must leave on the disk, for the saves and the settings file that
// follow it; an archive whose entries state more than the rest is refused whole.
constexpr int64_t kDiskReserveForSaves = int64_t{16} << 20;
// How many numbered temporary names are tried before a download fails.
constexpr int kTempNameTries = 100;

// Removes the temporary download folder left by an earlier run.
void RemoveDownloadFolder();
// Starts a download; false only while another one runs. Main thread.
bool StartDownload(const DownloadRequest& request);
// Once per frame: publishes the progress and collects a finished download's result.
void PollDownload();
// Ends a download with result -1, showing the messages that are not empty.
void FinishDownload(const std::string& message1 = "", const std::string& message2 = "",
                    const std::string& message3 = "");
// The worker thread's entry and body.
int DownloadThreadProc(DownloadWorker* worker);
void RunDownload(const DownloadJob& job, DownloadWorker* worker);
// Extracts every safe entry of a zip archive below `prefix` (a folder path ending in "/");
// `legacyLocale` decodes names not flagged UTF-8. False when the archive cannot be read or an
// entry cannot be written whole, or when `cancel` is set (checked between entries and chunks; the
// entry being written is dropped). An archive whose entries' stated sizes would leave less than
// kDiskReserveForSaves free is refused before anything is written, and an entry that writes more
// than it stated is dropped and fails the extraction. The files reach the disk together at the end.
bool ExtractZipToFolder(const std::string& zipPath, const std::string& prefix,
                        const std::string& legacyLocale, const std::atomic<bool>* cancel = nullptr);
bool ExtractZipBytesToFolder(const std::string& bytes, const std::string& prefix,
                             const std::string& legacyLocale, const std::atomic<bool>* cancel = nullptr);
// Creates every folder named before a "/" of `path`; false when one cannot be created.
bool CreateDirectoriesForPath(const std::string& path);
// True when a file or folder exists at `path`.
bool FileExists(const std::string& path);
// The file name a URL gives (the part after its last "/", before any "?"); "index.htm" for a
// URL ending in "/"; "" when there is none or it is unsafe as a file name.
std::string DownloadFileName(const std::string& url);
