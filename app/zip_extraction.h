// Extraction of a zip archive into a folder of the game: a downloaded mod pack or data update.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// The free space an extraction must leave on the disk, for the saves and the settings file that
// follow it; an archive whose entries state more than the rest is refused whole.
constexpr int64_t kDiskReserveForSaves = int64_t{16} << 20;

// Extracts every safe entry of a zip archive below `prefix` (a folder path ending in "/");
// `legacyLocale` decodes names not flagged UTF-8. False when the archive cannot be read or an
// entry cannot be written whole, or when `cancel` is set (checked between entries and chunks; the
// entry being written is dropped). An archive whose entries' stated sizes would leave less than
// kDiskReserveForSaves free is refused before anything is written, and an entry that writes more
// than it stated is dropped and fails the extraction. The files reach the disk together at the end.
bool ExtractZipToFolder(const std::string& zipPath, const std::string& prefix,
                        const std::string& legacyLocale, const std::atomic<bool>* cancel = nullptr);
bool ExtractZipBytesToFolder(const std::string& bytes, const std::string& prefix,
                             const std::string& legacyLocale, const std::atomic<bool>* cancel = nullptr);
