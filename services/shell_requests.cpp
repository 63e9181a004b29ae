#include "services/shell_requests.h"

namespace {
void (*gGraphicsReload)() = nullptr;
}  // namespace

void SetGraphicsReloadHandler(void (*handler)()) { gGraphicsReload = handler; }

void RequestGraphicsReload() {
  if (gGraphicsReload) gGraphicsReload();
}
