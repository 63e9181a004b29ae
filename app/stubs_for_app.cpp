// TEMPORARY bodies for app/stubs_for_app.h: the defaults of the basic data, no archives and no
// databases. Rewritten onto the real readers as they land.
#include "app/stubs_for_app.h"

#include <vector>

namespace {
// Defaults of the basic data.
int kSettings[35] = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0,
                           1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
const int kValues[22] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 314, 0, 0, 0};
}  // namespace

void SetBasicSetting(int k, int value) {
  if (k >= 0 && k < 35) kSettings[k] = value;
}
int BasicSetting(int k) { return k >= 0 && k < 35 ? kSettings[k] : 0; }
int BasicValue(int k) { return k >= 0 && k < 22 ? kValues[k] : 0; }
std::string BasicText(int k) { return k == 0 ? "Game" : std::string(); }
int DataVersion() { return BasicValue(15) >= 10000 ? 229 : BasicValue(15); }
bool LoadBasicData(const std::string&, bool) { return true; }

std::string LocateArchiveKeyFile(bool) { return {}; }
void SetArchiveUse(int) {}
void SetArchiveFileExtension(const std::string&) {}
void SetArchiveKeyText(const std::string&) {}
void SetArchiveLookupOrder(int) {}
int PreloadArchive(const std::string&, int) { return -1; }
void ReleasePreloadedArchive(const std::string&) {}

void LoadDatabases(int) {}
void BuildDatabaseIndexes() {}
void StoreSystemListBaseCounts() {}
void LoadChangeableDatabaseFiles() {}
void LinkDatabases() {}
int SystemDatabaseInt(int, int, int) { return 0; }
bool LoadCommonEvents(const std::string&) { return true; }
void RebuildCommonEventNameIndex() {}
void LoadTileSets() {}
void FlushPendingSaves() {}
