// The archive reader: finds a data path inside the game's ".grux" archives and gives back the
// file's contents. It serves the platform's file layer through the lookup hook (SetArchiveUse).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive_format.h"
#include "platform/dx_file.h"

struct ArchiveFileEntry {
  uint64_t nameOffset = 0;
  uint64_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t accessTime = 0;
  uint64_t writeTime = 0;
  uint64_t dataOffset = 0;  // file: from the data start; directory: its ArchiveDirectory
  uint64_t contentSize = 0;
  uint64_t lzSize = kArchiveNone;
  uint64_t huffmanSize = kArchiveNone;
  bool IsDirectory() const { return (attributes & kArchiveAttributeDirectory) != 0; }
};

struct ArchiveDirectory {
  uint64_t selfEntry = 0;  // its ArchiveFileEntry in the file table
  uint64_t parent = kArchiveNone;
  uint64_t count = 0;
  uint64_t firstEntry = 0;
};

// A file found in an archive: its entry and the directory that holds it (table offsets).
struct ArchiveEntryRef {
  uint64_t entry = 0;
  uint64_t directory = 0;
};

// One open archive. The memory image is either owned (a preload) or the caller's.
struct ArchiveState {
  bool inUse = false;
  ArchiveHeader header;
  uint32_t codePage = 932;
  std::string path;     // the path it was opened from
  std::string keyText;  // at most 63 bytes
  ArchiveKey key{};
  std::vector<uint8_t> ownedImage;
  uint8_t* image = nullptr;  // null: the archive is read from disk
  uint64_t fileSize = 0;
  bool memoryImage = false;
  bool callerImage = false;
  bool readOnlyImage = false;
  bool decrypted = false;  // the image's stored file bytes are plain
  std::vector<uint8_t> table;  // the decoded table block
  uint64_t currentDirectory = 0;

  bool Keyed() const { return !header.NoKey(); }
};

// --- Opening and closing (0 on success, -1 on failure; a failed open leaves the state unused) ---
int OpenArchiveFromFile(ArchiveState& state, const std::string& path, const char* keyText);
int LoadArchiveIntoMemory(ArchiveState& state, const std::string& path, const char* keyText);
int OpenArchiveFromMemory(ArchiveState& state, uint8_t* image, size_t size, bool copy, bool readOnly,
                          const char* keyText, const std::string& path);
void CloseArchive(ArchiveState& state);

// --- Table access (every reference bounds-checked against the decoded table) ---
bool ReadArchiveFileEntry(const ArchiveState& state, uint64_t entryOffset, ArchiveFileEntry* out);
bool ReadArchiveDirectory(const ArchiveState& state, uint64_t directoryOffset, ArchiveDirectory* out);
// The entry's name as written (in the archive's code page) and its upper-cased search form.
bool ReadArchiveEntryName(const ArchiveState& state, uint64_t nameOffset, std::string* written,
                          std::string* upperPadded, uint16_t* checkSum);
// The directory reached from `from` by a "/"- or "\"-separated path; -1 when there is none.
int64_t ChangeArchiveDirectory(const ArchiveState& state, uint64_t from, std::string_view utf8Path);
// The file (not directory) at the inner path, relative to the current directory.
bool FindArchiveFileEntry(const ArchiveState& state, std::string_view utf8Path, ArchiveEntryRef* out);
// Archive key text + the file's upper-cased name + each holding directory's up to the root.
std::string BuildFileKeyText(const ArchiveState& state, const ArchiveEntryRef& ref);
// Bytes the file occupies at data start + data offset; false when the sizes overflow.
bool ArchiveStoredSize(const ArchiveState& state, const ArchiveFileEntry& entry, uint64_t* out);
// The file's contents, every coded stage undone and checked against the entry's sizes.
bool ArchiveFileInitialize(const ArchiveState& state, const ArchiveEntryRef& ref,
                           std::vector<uint8_t>* out);
// XORs every file's stored bytes of a keyed memory image with that file's key, once.
void DecryptArchiveImage(ArchiveState& state);
// Entries of the directory part of `pattern` whose names match its last component, in table
// order, then "." and (below the root) ".."; false when the directory is not in the archive.
bool ArchiveFindFiles(const ArchiveState& state, std::string_view utf8Pattern,
                      std::vector<DxFindData>* out);

// --- Registry of open archives (4096 slots) and settings ---
constexpr int kArchiveSlotLimit = 4096;
constexpr size_t kArchivePathLimit = 2048;

void InitArchiveManager();
void EndArchiveManager();
void SetArchiveUse(bool on);
void SetArchiveFileExtension(const std::string& extensionWithoutDot);
void SetArchiveKeyText(const char* keyText);  // null: the default key text
void SetArchiveLookupOrder(int order);        // 0 archive first, else plain folder first

// Registers the archive under `path` (compared as given); an archive already registered gets one
// more reference. The archive is opened from `openPath` (or `path` when empty).
int RegisterArchive(const std::string& path, uint8_t* image, size_t imageSize, bool loadIntoMemory,
                    bool async, const std::string& openPath = {});
void ReleaseArchiveReference(int slot);
ArchiveState* ArchiveInSlot(int slot);
int PreloadArchive(const std::string& path, bool async);
void ReleasePreloadedArchive(const std::string& path);
// The archive that holds `path` (one more reference, released by the caller) and the path inside it.
bool FindArchiveForPath(const std::string& path, int* slot, std::string* innerPath);
// Position of the file's stored bytes (from the archive's start) and its content size.
bool GetArchiveFileInfo(const std::string& path, uint64_t* position, uint64_t* size);

// --- The lookup hook of the file layer ---
int64_t ArchiveHookSize(const char* path);
bool ArchiveHookLoad(const char* path, std::vector<unsigned char>* out);
bool ArchiveHookFind(const char* pattern, std::vector<DxFindData>* out);

// The archives preloaded at start-up (their extension is gStartup.archiveExtension).
extern std::vector<std::string> gPreloadedArchives;
