// The HTTP download worker.
#pragma once

// Removes the temporary download folder left by an earlier run.
void RemoveDownloadFolder();
// Cancels a running download (shutdown, the reset key).
void CancelDownload();
// Once per frame: collects a finished download's result.
void PollDownload();
