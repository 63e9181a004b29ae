// What the subsystems ask of the shell, without reaching up to it: the shell installs its
// handlers at start-up; a request with no handler does nothing.
#pragma once

// After a window-mode change every graphic is made anew (the shell's ReloadGraphics).
void SetGraphicsReloadHandler(void (*handler)());
void RequestGraphicsReload();
