// Least body until downloads land: there is never one running.
#include "app/http_download.h"

DownloadState gDownloadState;

void RemoveDownloadFolder() {}
void CancelDownload() { gDownloadState.publishedResult = -1; }
void PollDownload() {}

void ForgetDownloadWaitFlag(const int* flag) {
  if (flag && gDownloadState.waitFlag == flag) gDownloadState.waitFlag = nullptr;
}
