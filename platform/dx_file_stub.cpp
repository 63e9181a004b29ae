// TEMPORARY stand-in for the file layer (and the few system helpers the game library needs to link) so the renderer links on its own branch; delete at merge
// (the real platform/dx_file.cpp implements these).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/dx_file.h"
#include "platform/system_services.h"
#include "platform/text_codec.h"
#include <cstdlib>

namespace {
// Holds the whole file in memory from the moment it is opened; `pos` is the next byte to read and
// only grows, up to `bytes.size()`.
struct OpenFile {
  std::vector<unsigned char> bytes;
  size_t pos = 0;
};
// Open files keyed by handle, in a function-local static so the map exists on the first call
// whatever the order of static initialisation.
std::unordered_map<int, OpenFile>& Files() {
  static std::unordered_map<int, OpenFile> files;
  return files;
}
// Serial for the next handle; it only counts up, so a handle is never handed out twice in one run.
int gNextFile = 1;
}  // namespace

// Reads the entire file at open time, so later reads never touch the disk; the second argument is
// ignored and a null path or an unopenable file gives 0.
int DxFileOpen(const char* path, int) {
  if (path == nullptr) return 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  OpenFile f;
  f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The serial sits in the low bits under `2 << 24`: the first open returns 0x2000001, the second
  // 0x2000002.
  int handle = (2 << 24) | gNextFile++;
  Files()[handle] = std::move(f);
  return handle;
}

int64_t DxFileHandleSize(int handle) {
  auto it = Files().find(handle);
  return it == Files().end() ? -1 : static_cast<int64_t>(it->second.bytes.size());
}

int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  auto it = Files().find(handle);
  if (it == Files().end() || size < 0) return -1;
  OpenFile& f = it->second;
  // The count is clipped to the bytes left: with 10 bytes, `pos` 8 and `size` 5, it copies 2; at
  // the end it returns 0, not -1.
  size_t n = std::min(static_cast<size_t>(size), f.bytes.size() - f.pos);
  std::copy(f.bytes.begin() + f.pos, f.bytes.begin() + f.pos + n, static_cast<unsigned char*>(buffer));
  f.pos += n;
  return static_cast<int64_t>(n);
}

// `erase` returns how many entries went, so only a live handle gives 0.
int DxDeleteHandle(int handle) { return Files().erase(handle) ? 0 : -1; }

namespace platform {
bool AppendToFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}
// True when the path opens for reading.
bool FileExists(const std::string& path) { return std::ifstream(path).good(); }
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // A target that opens for reading blocks the rename.
  if (FileExists(to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}
// `_Exit` ends the process without running destructors or `atexit` handlers.
void ExitProcessNow(int code) { std::_Exit(code); }
// Returns the bytes unchanged and ignores the code page.
std::string LegacyToUtf8(std::string_view text, int) { return std::string(text); }
void WriteStderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
// Writes the whole buffer to `path` + ".tmp", then renames it over `path`.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string temp = path + ".tmp";
  {
    // The inner scope closes the stream, flushing it, before the rename; a failed open or write
    // returns false without renaming, so `path` is not touched.
    std::ofstream out(temp, std::ios::binary);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}
}  // namespace platform
