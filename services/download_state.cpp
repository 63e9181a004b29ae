#include "services/download_state.h"

DownloadState gDownloadState;

namespace {
void (*gCancelHandler)() = nullptr;
}  // namespace

void SetDownloadCancelHandler(void (*handler)()) { gCancelHandler = handler; }

void CancelDownload() {
  if (gCancelHandler) gCancelHandler();
  gDownloadState.publishedResult = -1;
}

void ForgetDownloadWaitFlag(const int* flag) {
  if (flag && gDownloadState.waitFlag == flag) gDownloadState.waitFlag = nullptr;
}
