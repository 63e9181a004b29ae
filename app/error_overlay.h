// The error overlay the shell shows for services/error_report.h: the three lines over the frame,
// a wait for a key, and the F11/F12 requests seen meanwhile.
#pragma once

// Hands the overlay and the running interpreter's point to the error report.
void InstallErrorOverlay();
// Makes the default font the overlay's font.
void SetDebugFont();
// F11 or F12 held while the overlay waited: the key (11 or 12) for the frame loop to handle after
// the frame, then 0.
int TakeOverlayDebugKeyRequest();
// Without a display nobody can answer the overlay, so it returns once shown and logged (unless a
// replay plays). Tests that answer it with pushed window events make it wait anyway.
void SetErrorOverlayWaitsWithoutDisplay(bool waits);
