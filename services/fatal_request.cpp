/*
 * Holds a single pending fatal-exit request. The first RequestFatalExit sets it, and later calls
 * are ignored until TakeFatalRequest hands it over and resets it.
 */
#include "services/fatal_request.h"

#include <utility>

namespace {
FatalRequest gFatalRequest;
}

void RequestFatalExit(int exitCode, std::string line1, std::string line2, std::string line3) {
  if (gFatalRequest.pending) return;
  gFatalRequest.pending = true;
  gFatalRequest.exitCode = exitCode;
  gFatalRequest.lines[0] = std::move(line1);
  gFatalRequest.lines[1] = std::move(line2);
  gFatalRequest.lines[2] = std::move(line3);
}

bool FatalExitRequested() { return gFatalRequest.pending; }

FatalRequest TakeFatalRequest() {
  FatalRequest request = std::move(gFatalRequest);
  // A move leaves pending true in the global, so without this reset every later request would be
  // ignored.
  gFatalRequest = FatalRequest();
  return request;
}
