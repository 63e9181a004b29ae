// The file layer: game-data reads through the Dx file operations (which an archive reader can
// serve through the lookup hook) and the plain-file helpers used for settings, saves and logs.
// Paths are UTF-8; "\" and "/" both separate; each component resolves case-insensitively.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// --- Archive-aware file operations -----------------------------------------------------------

// Opens a file for reading; returns a handle > 0, or 0 when the file cannot be opened.
// `async` is accepted for the callers' sake and ignored (reads are synchronous).
int DxFileOpen(const char* path, int async = 0);
// Size in bytes of the file at `path` as the layer would serve it; -1 when it does not exist.
int64_t DxFileSize(const char* path);
// Size of an open file handle; -1 for a dead handle.
int64_t DxFileHandleSize(int handle);
// Reads up to `size` bytes from the handle's current position; returns the bytes read, -1 on error.
int64_t DxFileRead(void* buffer, int64_t size, int handle);
// Moves the read position (0..size); 0 on success, -1 for a dead handle or a position outside.
int DxFileSeek(int handle, int64_t position);
// Closes a file handle (and deletes any other kind of handle through its owner); harmless when dead.
// 0 when a live handle was deleted, -1 otherwise.
int DxDeleteHandle(int handle);

// File handles carry HandleKind::File (platform/handle_kinds.h); a serial is handed out again
// only after all of them were used. Handles of other kinds go to their owner's deleter.

struct DxFindData {
  std::string name;   // the entry's name (no folder)
  int64_t size = 0;
  bool isDirectory = false;
};
// Finds entries matching a path whose last component may hold "*" and "?" (case-insensitive).
// Returns a find handle >= 0 with `out` filled for the first match, or -1 when nothing matches.
int DxFindFirst(const char* pattern, DxFindData* out);
// Next match: 0 and `out` filled, or -1 when there is none.
int DxFindNext(int findHandle, DxFindData* out);
int DxFindClose(int findHandle);

// The lookup hook that the archive reader installs. With no hook, or when the hook does not
// serve a path, the plain file serves. Paths handed to the hook are as the game gave them.
struct FileLookupHook {
  // -1 when the hook does not serve this path, else the file's size.
  int64_t (*Size)(const char* path) = nullptr;
  // false when the hook does not serve this path; true with the whole file in `out`.
  bool (*Load)(const char* path, std::vector<unsigned char>* out) = nullptr;
  // Names of entries matching `pattern` (as DxFindFirst); false when the hook serves no such folder.
  bool (*Find)(const char* pattern, std::vector<DxFindData>* out) = nullptr;
};
// Installs the hook (copied); nullptr removes it.
void DxSetFileLookupHook(const FileLookupHook* hook);

// --- Plain files (never through the hook) ----------------------------------------------------
namespace platform {

// The path as it exists on disk: "\" turned into "/", each existing component matched
// case-insensitively (ASCII and full-width letters); components that do not exist are kept as given.
std::string ResolvePath(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True when both paths exist and are one file on disk (links followed): another spelling of a
// file, through a linked folder or a hard link, is still that file.
bool SameFileOnDisk(const std::string& a, const std::string& b);
// Whole file into `out`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);
// Size of a plain file; -1 when it is missing or not a regular file.
int64_t FileSize(const std::string& path);
// Reads `size` bytes at `offset` of a plain file (archives on disk read their entries this way);
// false when the file cannot be read or ends before offset + size.
bool ReadFileRange(const std::string& path, uint64_t offset, size_t size,
                   std::vector<unsigned char>* out);
// Writes through a temporary file in the same folder and a rename over the old file, so a failed
// write leaves the old file as it was. Returns false on any failure. Where the file system offers
// unnamed files the temporary has no name until it is whole, so a killed process leaves none.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
// Removes from `folder` (not below it) the temporary files that WriteFileAtomic and CopyFile
// name ".<name>.tmp<pid>_<n>" whose process is gone: what a process killed at the moment of
// the rename left. Never a file of a running process, nor any other name, link or folder.
// Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);
// Makes the next atomic writes fail at one step, as a full disk or a failing device would
// (tests); kNone restores normal writing.
enum class AtomicWriteFault { kNone, kOpen, kShortWrite, kSync, kRename };
void SetAtomicWriteFaultForTests(AtomicWriteFault fault);
// Appends to a file, creating it; false on failure.
bool AppendToFile(const std::string& path, const void* data, size_t size);
// Renames without ever replacing an existing target; false when the target exists or on failure.
bool RenameNoReplace(const std::string& from, const std::string& to);
bool DeleteFile(const std::string& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateDirectories(const std::string& path);
// Creates every folder named before a "/" of `path` (the folders a file at `path` needs, or all
// of a path ending in "/"); false when one cannot be created.
bool CreateParentDirectories(const std::string& path);
// Removes a folder and everything below it; true when it is gone afterwards. Refuses (false) the
// executable folder and every folder that holds it.
bool DeleteDirectoryTree(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to, bool overwrite);
// Entry names of a folder (no "." or ".."), sorted case-insensitively as Windows lists them.
std::vector<DxFindData> ListDirectory(const std::string& path);
// The executable's folder, absolute, "/" separators and a trailing "/".
const std::string& ExecutableFolder();
// The running executable, absolute; "" when the system does not say.
const std::string& ExecutablePath();

}  // namespace platform
