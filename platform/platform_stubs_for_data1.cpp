// TEMPORARY: minimal stand-ins for the platform functions that the data readers and their tests
// call, until the real file layer and system services are merged. Delete this file at merge.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "platform/dx_file.h"
#include "platform/system_services.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {
// Copy of the hook last passed to DxSetFileLookupHook. gHookSet says whether one is in effect, and
// each of its Load and Size members is checked for null before it is called.
FileLookupHook gHook;
bool gHookSet = false;
// A whole file held in memory. position is the read offset and never passes bytes.size(), because
// DxFileRead clamps every read to what remains.
struct OpenFile {
  std::vector<unsigned char> bytes;
  size_t position = 0;
};
// Handles start at 1 and only grow, so 0 can mean failure from DxFileOpen and a closed handle is
// never handed out again.
std::map<int, OpenFile> gFiles;
int gNextHandle = 1;
// Only the separators change; letter case, "." and ".." are left as given.
std::string Slashes(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}
}  // namespace

// A null pointer turns the hook off. Otherwise the struct is copied, so the caller's object need
// not outlive this call.
void DxSetFileLookupHook(const FileLookupHook* hook) {
  gHookSet = hook != nullptr;
  if (hook) gHook = *hook;
}

int DxFileOpen(const char* path, int) {
  OpenFile f;
  // The hook's Load is tried first. The disk is read only when there is no Load or it returns
  // false, and the result is 0 when both fail.
  bool served = gHookSet && gHook.Load && gHook.Load(path, &f.bytes);
  if (!served && !platform::ReadWholeFile(path, &f.bytes)) return 0;
  int handle = gNextHandle++;
  gFiles[handle] = std::move(f);
  return handle;
}

int64_t DxFileSize(const char* path) {
  // A negative answer from the hook means it does not know this file, so the size on disk is used
  // instead.
  if (gHookSet && gHook.Size) {
    int64_t s = gHook.Size(path);
    if (s >= 0) return s;
  }
  std::error_code ec;
  auto s = fs::file_size(platform::ResolvePath(path), ec);
  return ec ? -1 : static_cast<int64_t>(s);
}

int64_t DxFileHandleSize(int handle) {
  auto it = gFiles.find(handle);
  return it == gFiles.end() ? -1 : static_cast<int64_t>(it->second.bytes.size());
}

int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  auto it = gFiles.find(handle);
  if (it == gFiles.end() || size < 0) return -1;
  OpenFile& f = it->second;
  // The read is clamped to the bytes left. With 10 bytes and position 8, a request for 5 gives n =
  // 2; at the end it gives 0.
  size_t n = std::min<size_t>(static_cast<size_t>(size), f.bytes.size() - f.position);
  if (n) std::copy_n(f.bytes.data() + f.position, n, static_cast<unsigned char*>(buffer));
  f.position += n;
  return static_cast<int64_t>(n);
}

int DxDeleteHandle(int handle) {
  // Erasing an unknown or already closed handle changes nothing, and the result is 0 either way.
  gFiles.erase(handle);
  return 0;
}

namespace platform {

// Only the separators are converted, so "Data\\a.txt" becomes "Data/a.txt", taken from the current
// directory and matched in the letter case on disk.
std::string ResolvePath(const std::string& path) { return Slashes(path); }
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(ResolvePath(path), ec);
}
bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(ResolvePath(path), ec);
}
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  std::error_code ec;
  // Folders and missing paths are refused before the stream is opened.
  if (!fs::is_regular_file(ResolvePath(path), ec)) return false;
  std::ifstream in(ResolvePath(path), std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
bool AppendToFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(ResolvePath(path), std::ios::binary | std::ios::app);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}
bool RenameNoReplace(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Gives false when the target already exists or the source does not; otherwise the outcome of
  // std::filesystem::rename.
  if (fs::exists(ResolvePath(to), ec) || !fs::exists(ResolvePath(from), ec)) return false;
  fs::rename(ResolvePath(from), ResolvePath(to), ec);
  return !ec;
}
std::vector<DxFindData> ListDirectory(const std::string& path) {
  std::vector<DxFindData> out;
  std::error_code ec;
  // Folders get size 0. If the folder cannot be opened, the error lands in ec and the list comes
  // back empty.
  for (auto& e : fs::directory_iterator(ResolvePath(path), ec)) {
    DxFindData d;
    d.name = e.path().filename().string();
    d.isDirectory = e.is_directory();
    d.size = d.isDirectory ? 0 : static_cast<int64_t>(e.file_size(ec));
    out.push_back(d);
  }
  // Names are compared after toupper on each char. std::sort is not stable, so names that differ
  // only in case come out in no fixed order.
  std::sort(out.begin(), out.end(), [](const DxFindData& a, const DxFindData& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) { return std::toupper(x) < std::toupper(y); });
  });
  return out;
}
const std::string& ExecutableFolder() {
  // Worked out on the first call only, as the folder of /proc/self/exe plus "/". If the link
  // cannot be read, the path is empty and the result is just "/".
  static const std::string folder = [] {
    std::error_code ec;
    std::string p = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
    return p + "/";
  }();
  return folder;
}

MessageBoxResult ShowMessageBox(const std::string& text, const std::string& caption,
                                MessageBoxButtons buttons) {
  // Nothing waits for an answer: YesNo boxes answer Yes and every other kind answers Ok.
  std::cerr << "[" << caption << "] " << text << "\n";
  return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}
void WriteStderr(std::string_view text) { std::cerr << text; }
// std::cerr is flushed because _Exit runs no atexit handlers or static destructors.
[[noreturn]] void ExitProcessNow(int code) {
  std::cerr.flush();
  std::_Exit(code);
}
// A fixed 8 GiB: 8 << 30 = 8589934592 bytes.
int64_t AvailableMemoryBytes() { return int64_t{8} << 30; }

// The bytes are returned unchanged whatever the code page.
std::string LegacyToUtf8(std::string_view bytes, int) { return std::string(bytes); }
std::string Utf8ToLegacy(std::string_view utf8, int) { return std::string(utf8); }

}  // namespace platform
