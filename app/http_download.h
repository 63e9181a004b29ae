// The HTTP download worker; what the scripts see of it is services/download_state.h.
#pragma once
#include "services/download_state.h"

// Removes the temporary download folder left by an earlier run.
void RemoveDownloadFolder();
// Once per frame: collects a finished download's result.
void PollDownload();
