// TEMPORARY: what the application shell needs from the data readers and the input side while
// those land in parallel. Each entry here is rewritten onto the real record when it lands.
#pragma once
#include <string>

// Basic data ("Game.dat"): setting byte k, 16-bit value k and text k; 0 or "" out of range.
int BasicSetting(int k);
int BasicValue(int k);
std::string BasicText(int k);
int DataVersion();
// Reads "Game.dat"; false when it cannot be read.
bool LoadBasicData(const std::string& path, bool warnNewerVersion);

// Archive reader.
std::string LocateArchiveKeyFile(bool folderMode);
void SetArchiveUse(int flag);
void SetArchiveFileExtension(const std::string& extensionWithoutDot);
void SetArchiveKeyText(const std::string& key);
void SetArchiveLookupOrder(int order);
int PreloadArchive(const std::string& path, int flag);
void ReleasePreloadedArchive(const std::string& path);

// Databases, common events, tile sets, saves.
void LoadDatabases(int which);
void BuildDatabaseIndexes();
void StoreSystemListBaseCounts();
void LoadChangeableDatabaseFiles();
void LinkDatabases();
int SystemDatabaseInt(int type, int data, int field);
bool LoadCommonEvents(const std::string& path);
void RebuildCommonEventNameIndex();
void LoadTileSets();
void FlushPendingSaves();
void SetBasicSetting(int k, int value);
