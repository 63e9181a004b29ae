// Least body until downloads land: there is never one running.
#include "app/http_download.h"

void RemoveDownloadFolder() {}
void PollDownload() {}
