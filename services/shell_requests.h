// What the subsystems ask of the shell, without reaching up to it: the shell installs its
// handlers at start-up; a request with no handler does nothing.
#pragma once

// The scene the shell's outer loop runs: 1 the frame loop, 0 title processing, -1 the end of the
// program. The scripts, the map and the shell's keys set 0 or -1 to ask for the title or the end;
// title processing sets 1 when play starts.
struct Scene {
  int state = 0;
};
extern Scene gScene;

// After a window-mode change every graphic is made anew (the shell's ReloadGraphics).
void SetGraphicsReloadHandler(void (*handler)());
void RequestGraphicsReload();
// Before the program starts itself again (the restart commands) the shell lets go of what it
// holds and writes "Game.ini"; the caller then executes the program anew.
void SetRestartReleaseHandler(void (*handler)());
void ReleaseShellForRestart();
