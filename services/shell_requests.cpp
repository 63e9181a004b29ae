/*
 * Holds the shared scene and two shell handlers; each request calls its handler only when one was
 * installed.
 */
#include "services/shell_requests.h"

Scene gScene;

namespace {
void (*gGraphicsReload)() = nullptr;
void (*gRestartRelease)() = nullptr;
}  // namespace

void SetGraphicsReloadHandler(void (*handler)()) { gGraphicsReload = handler; }

void RequestGraphicsReload() {
  if (gGraphicsReload) gGraphicsReload();
}

void SetRestartReleaseHandler(void (*handler)()) { gRestartRelease = handler; }

void ReleaseShellForRestart() {
  if (gRestartRelease) gRestartRelease();
}
