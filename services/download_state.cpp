/*
 * Passes download start and cancel requests to handlers the shell installs. Without a start
 * handler, a request reports success but ends at once with result -1. Cancelling sets the result
 * to -1 whether or not a handler ran.
 */
#include "services/download_state.h"

DownloadState gDownloadState;

namespace {
void (*gCancelHandler)() = nullptr;
DownloadStartHandler gStartHandler = nullptr;
}  // namespace

DownloadStartHandler SetDownloadStartHandler(DownloadStartHandler handler) {
  DownloadStartHandler old = gStartHandler;
  gStartHandler = handler;
  return old;
}

bool RequestDownload(const DownloadRequest& request) {
  if (gStartHandler) return gStartHandler(request);
  gDownloadState.publishedResult = -1;
  return true;
}

void SetDownloadCancelHandler(void (*handler)()) { gCancelHandler = handler; }

void CancelDownload() {
  if (gCancelHandler) gCancelHandler();
  gDownloadState.publishedResult = -1;
}

void ForgetDownloadWaitFlag(const int* flag) {
  // Only a matching flag is cleared, so a destroyed interpreter never drops another interpreter's
  // wait.
  if (flag && gDownloadState.waitFlag == flag) gDownloadState.waitFlag = nullptr;
}
