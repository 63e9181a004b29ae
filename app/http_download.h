// The HTTP download worker.
#pragma once

// The one download. Least form until downloads land: only the link to a waiting script.
struct DownloadState {
  // The blocking flag of the interpreter that waits for the download (null: none); the download
  // keeps it set while it runs. Main thread only.
  int* waitFlag = nullptr;
};

extern DownloadState gDownloadState;

// Removes the temporary download folder left by an earlier run.
void RemoveDownloadFolder();
// Cancels a running download (shutdown, the reset key).
void CancelDownload();
// Once per frame: collects a finished download's result.
void PollDownload();
// The interpreter holding `flag` is destroyed or replaced: the download stops naming the flag.
void ForgetDownloadWaitFlag(const int* flag);
