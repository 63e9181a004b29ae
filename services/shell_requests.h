// What the subsystems ask of the shell, without reaching up to it: the shell installs its
// handlers at start-up; a request with no handler does nothing.
#pragma once

// After a window-mode change every graphic is made anew (the shell's ReloadGraphics).
void SetGraphicsReloadHandler(void (*handler)());
void RequestGraphicsReload();
// Before the program starts itself again (the restart commands) the shell lets go of what it
// holds and writes "Game.ini"; the caller then executes the program anew.
void SetRestartReleaseHandler(void (*handler)());
void ReleaseShellForRestart();
