// The file layer: archive-aware reads through the lookup hook, and the plain-file helpers.
#include "platform/dx_file.h"
#include "platform/handle_kinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/path_layer.h"

namespace {

struct OpenFile {
  int fd = -1;                       // plain file, read with pread
  std::vector<unsigned char> bytes;  // or the whole file as the hook served it
  int64_t size = 0;
  int64_t position = 0;
};

struct FindState {
  std::vector<DxFindData> entries;
  size_t next = 0;
};

constexpr int kMaxFileSerial = platform::kHandleSerialMask;

struct FileLayer {
  std::mutex mutex;
  FileLookupHook hook;
  std::unordered_map<int, OpenFile> files;
  int lastFileSerial = 0;
  std::unordered_map<int, FindState> finds;
  int lastFind = -1;
};

FileLayer& Layer() {
  // Never destroyed, so a handle closed during exit still finds its table.
  static FileLayer* layer = new FileLayer;
  return *layer;
}

FileLookupHook CurrentHook() {
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  return layer.hook;
}

// Caller holds the lock.
int NewFileHandle(FileLayer& layer, OpenFile file) {
  for (int tries = 0; tries < kMaxFileSerial; ++tries) {
    layer.lastFileSerial = layer.lastFileSerial >= kMaxFileSerial ? 1 : layer.lastFileSerial + 1;
    int handle = platform::MakeHandle(platform::HandleKind::File, layer.lastFileSerial);
    if (layer.files.count(handle) == 0) {
      layer.files.emplace(handle, std::move(file));
      return handle;
    }
  }
  if (file.fd >= 0) close(file.fd);
  return 0;
}

}  // namespace

bool platform::WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
using platform::WriteAll;

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string FolderOf(const std::string& path) {
  std::string folder, name;
  platform::SplitFolder(path, &folder, &name);
  return folder;
}

bool RenameNoReplaceOnDisk(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  return platform::RenameNoReplaceByLink(from, to);
}

constexpr char kTemporaryMark[] = ".tmp";

// A temporary file beside `target`, not yet existing: ".<name>.tmp<pid>_<n>", unique within this
// process and among processes; RemoveStaleTemporaryFiles knows the pattern.
std::string TemporaryNameFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  std::string folder, name;
  platform::SplitFolder(target, &folder, &name);
  std::string prefix = folder == "/" ? folder : folder + "/";
  // Room for the suffix within the 255-byte limit of a name.
  if (name.size() > 200) name.resize(200);
  return prefix + "." + name + kTemporaryMark + std::to_string(getpid()) + "_" +
         std::to_string(counter.fetch_add(1));
}

// The process id in a name of TemporaryNameFor's pattern; 0 for any other name.
pid_t TemporaryNameOwner(std::string_view name) {
  size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return 0;
  std::string_view suffix = name.substr(mark + sizeof kTemporaryMark - 1);
  size_t underscore = suffix.find('_');
  if (underscore == 0 || underscore == std::string_view::npos || underscore > 9 || underscore + 1 == suffix.size())
    return 0;
  auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(suffix.substr(0, underscore)) || !digits(suffix.substr(underscore + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(suffix.substr(0, underscore))));
}

// A process that can no longer finish (or remove) the files it named: none runs with its id.
// A process of another user answers EPERM and counts as running.
bool ProcessIsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

// Gives the unnamed file open as `fd` (O_TMPFILE) the name `path`, which must not exist.
bool LinkUnnamed(int fd, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  // Without /proc: the descriptor itself, which needs a privilege most players lack.
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Moves a finished temporary file onto `target`; the temporary is removed when that fails.
bool CommitTemporary(const std::string& temp, const std::string& target, bool replace) {
  bool ok = replace ? rename(temp.c_str(), target.c_str()) == 0 : RenameNoReplaceOnDisk(temp, target);
  if (!ok) unlink(temp.c_str());
  std::string folder = FolderOf(target);
  if (ok) SyncFolder(folder);
  platform::InvalidateFolderIndex(folder);
  return ok;
}

// Writes a new file for `target` (its content from `fill`, then fsync) and puts it in place:
// over an old file when `replace`, else only where nothing exists. The file is written unnamed
// (O_TMPFILE) where the file system offers that, so a process killed while it writes leaves
// nothing behind; it gets a temporary name only for the moment before the rename (or none, when
// nothing is replaced). Elsewhere it is written under a temporary name throughout. `fill` may be
// called a second time, from the start, when the unnamed file cannot be given a name.
template <class Fill>
bool WriteNewFile(const std::string& target, bool replace, int mode, platform::AtomicWriteFault fault, Fill fill) {
  using platform::AtomicWriteFault;
  auto written = [&](int fd) {
    if (mode >= 0) fchmod(fd, static_cast<mode_t>(mode));
    return fill(fd) && fault != AtomicWriteFault::kSync && fsync(fd) == 0;
  };
  const std::string folder = FolderOf(target);
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    if (!written(fd) || fault == AtomicWriteFault::kRename) {
      close(fd);  // the unnamed file goes with its descriptor
      return false;
    }
    const std::string name = replace ? TemporaryNameFor(target) : target;
    if (LinkUnnamed(fd, name)) {
      if (close(fd) != 0) {
        unlink(name.c_str());
        platform::InvalidateFolderIndex(folder);
        return false;
      }
      if (replace) return CommitTemporary(name, target, true);
      SyncFolder(folder);
      platform::InvalidateFolderIndex(folder);
      return true;
    }
    const bool exists = errno == EEXIST;
    close(fd);
    if (exists && !replace) return false;
  }
  const std::string temp = TemporaryNameFor(target);
  fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = written(fd);
  ok = close(fd) == 0 && ok;
  if (!ok || fault == AtomicWriteFault::kRename) {
    unlink(temp.c_str());
    return false;
  }
  return CommitTemporary(temp, target, replace);
}

bool IsFileHandle(int handle) { return platform::KindOfHandle(handle) == platform::HandleKind::File; }

}  // namespace

// --- Archive-aware file operations -----------------------------------------------------------

void DxSetFileLookupHook(const FileLookupHook* hook) {
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  layer.hook = hook ? *hook : FileLookupHook{};
}

int DxFileOpen(const char* path, int /*async*/) {
  if (!path) return 0;
  OpenFile file;
  FileLookupHook hook = CurrentHook();
  if (hook.Load && hook.Load(path, &file.bytes)) {
    file.size = static_cast<int64_t>(file.bytes.size());
  } else {
    file.bytes.clear();
    std::string resolved = platform::ResolvePath(path);
    file.fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return 0;
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(file.fd);
      return 0;
    }
    file.size = info.st_size;
  }
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  return NewFileHandle(layer, std::move(file));
}

int64_t DxFileSize(const char* path) {
  if (!path) return -1;
  FileLookupHook hook = CurrentHook();
  if (hook.Size) {
    int64_t size = hook.Size(path);
    if (size >= 0) return size;
  }
  struct stat info;
  std::string resolved = platform::ResolvePath(path);
  if (stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

int64_t DxFileHandleSize(int handle) {
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  auto it = layer.files.find(handle);
  return it == layer.files.end() ? -1 : it->second.size;
}

int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  if (size < 0 || (size > 0 && !buffer)) return -1;
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  auto it = layer.files.find(handle);
  if (it == layer.files.end()) return -1;
  OpenFile& file = it->second;
  if (file.fd < 0) {
    int64_t left = file.size - file.position;
    int64_t n = size < left ? size : left;
    if (n > 0) std::memcpy(buffer, file.bytes.data() + file.position, static_cast<size_t>(n));
    file.position += n;
    return n;
  }
  // The file may have shrunk or grown since it was opened: read until the system says end.
  char* out = static_cast<char*>(buffer);
  int64_t total = 0;
  while (total < size) {
    ssize_t n = pread(file.fd, out + total, static_cast<size_t>(size - total), file.position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? total : -1;
    }
    if (n == 0) break;
    total += n;
    file.position += n;
  }
  return total;
}

int DxFileSeek(int handle, int64_t position) {
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  auto it = layer.files.find(handle);
  if (it == layer.files.end() || position < 0 || position > it->second.size) return -1;
  it->second.position = position;
  return 0;
}

int DxDeleteHandle(int handle) {
  if (IsFileHandle(handle)) {
    FileLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    auto it = layer.files.find(handle);
    if (it == layer.files.end()) return -1;
    if (it->second.fd >= 0) close(it->second.fd);
    layer.files.erase(it);
    return 0;
  }
  // Other kinds (images, sounds, masks) belong to their owners; called without the lock.
  return platform::DeleteHandleByKind(handle);
}

int DxFindFirst(const char* pattern, DxFindData* out) {
  if (!pattern || !out) return -1;
  std::string given = pattern;
  for (char& c : given) {
    if (c == '\\') c = '/';
  }
  size_t slash = given.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? given : given.substr(slash + 1);

  std::vector<DxFindData> found;
  std::unordered_set<std::string> seen;
  FileLookupHook hook = CurrentHook();
  std::vector<DxFindData> served;
  if (hook.Find && hook.Find(pattern, &served)) {
    for (DxFindData& entry : served) {
      if (seen.insert(platform::FoldNameCase(entry.name)).second) found.push_back(std::move(entry));
    }
  }
  if (!last.empty()) {
    for (DxFindData& entry : platform::ListDirectory(folder.empty() ? std::string(".") : folder)) {
      if (!platform::WildcardMatch(last, entry.name)) continue;
      if (seen.insert(platform::FoldNameCase(entry.name)).second) found.push_back(std::move(entry));
    }
  }
  if (found.empty()) return -1;
  std::sort(found.begin(), found.end(), [](const DxFindData& a, const DxFindData& b) {
    return platform::NameLessForListing(a.name, b.name);
  });
  *out = found[0];
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  for (int tries = 0; tries < 1000000; ++tries) {
    layer.lastFind = layer.lastFind == INT32_MAX ? 0 : layer.lastFind + 1;
    if (layer.finds.count(layer.lastFind) == 0) {
      FindState state;
      state.entries = std::move(found);
      state.next = 1;
      layer.finds.emplace(layer.lastFind, std::move(state));
      return layer.lastFind;
    }
  }
  return -1;
}

int DxFindNext(int findHandle, DxFindData* out) {
  if (!out) return -1;
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  auto it = layer.finds.find(findHandle);
  if (it == layer.finds.end() || it->second.next >= it->second.entries.size()) return -1;
  *out = it->second.entries[it->second.next++];
  return 0;
}

int DxFindClose(int findHandle) {
  FileLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  return layer.finds.erase(findHandle) > 0 ? 0 : -1;
}

// --- Plain files -----------------------------------------------------------------------------
namespace platform {

bool RenameNoReplaceByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) == 0) return true;
    unlink(to.c_str());
    return false;
  }
  if (errno == EEXIST) return false;
  // Folders, and file systems without hard links: look, then rename. Only here can a target
  // that appears in between be replaced.
  struct stat info;
  if (lstat(to.c_str(), &info) == 0 || errno != ENOENT) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(ResolvePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return stat(ResolvePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  if (!out) return false;
  out->clear();
  int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return false;
  }
  if (info.st_size > 0) out->reserve(static_cast<size_t>(info.st_size));
  unsigned char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      out->clear();
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), chunk, chunk + n);
  }
  close(fd);
  return true;
}

namespace {
std::atomic<AtomicWriteFault> gAtomicWriteFault{AtomicWriteFault::kNone};
}  // namespace

void SetAtomicWriteFaultForTests(AtomicWriteFault fault) { gAtomicWriteFault = fault; }

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  if (!data && size > 0) return false;
  std::string target = ResolvePath(path);
  if (target.empty() || target.back() == '/') return false;
  const AtomicWriteFault fault = gAtomicWriteFault.load();
  if (fault == AtomicWriteFault::kOpen) return false;
  struct stat old;
  const int mode = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? static_cast<int>(old.st_mode & 07777) : -1;
  return WriteNewFile(target, true, mode, fault, [&](int fd) {
    // An injected short write stops half-way, as a full disk would.
    return fault == AtomicWriteFault::kShortWrite ? WriteAll(fd, data, size / 2) && false : WriteAll(fd, data, size);
  });
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  std::string resolved = ResolvePath(folder);
  int dirFd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return 0;
  }
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    pid_t owner = TemporaryNameOwner(entry->d_name);
    if (owner <= 0 || !ProcessIsGone(owner)) continue;
    struct stat info;
    if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  if (removed > 0) {
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    InvalidateFolderIndex(resolved);
  }
  return removed;
}

bool AppendToFile(const std::string& path, const void* data, size_t size) {
  if (!data && size > 0) return false;
  std::string target = ResolvePath(path);
  bool existed = EntryExists(target);
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!existed) InvalidateFolderIndex(FolderOf(target));
  bool ok = WriteAll(fd, data, size);
  return close(fd) == 0 && ok;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to);
  if (!EntryExists(source)) return false;
  bool ok = RenameNoReplaceOnDisk(source, target);
  InvalidateFolderIndex(FolderOf(source));
  InvalidateFolderIndex(FolderOf(target));
  if (ok) InvalidateFolderTree(source);
  return ok;
}

bool DeleteFile(const std::string& path) {
  std::string target = ResolvePath(path);
  struct stat info;
  if (lstat(target.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  bool ok = unlink(target.c_str()) == 0;
  InvalidateFolderIndex(FolderOf(target));
  return ok;
}

bool CreateDirectories(const std::string& path) {
  std::string target = NormalizePath(path);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // Through open folders a path longer than the system takes could be made, then never named.
  if (target.size() >= PATH_MAX) return false;
  std::string resolved;
  size_t madeFrom;
  bool whole = WalkPath(target, true, &resolved, &madeFrom);
  // Only the folder that gained the first new one changed: the new folders had no listing.
  if (madeFrom != std::string::npos) InvalidateFolderIndex(madeFrom == 0 ? std::string("/") : resolved.substr(0, madeFrom));
  return whole;
}

bool CreateParentDirectories(const std::string& path) {
  // Split on "/" only: every byte of a UTF-8 sequence is 0x80 or above, so none is a separator.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  return CreateDirectories(path.substr(0, slash));
}

bool DeleteDirectoryTree(const std::string& path) {
  std::string target = ResolvePath(path);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // An empty or ".."-laden path resolves to the executable folder or above it: never remove
  // the folder the game lives in, or one that holds it.
  if (FolderHolds(target, ExecutableFolder())) return false;
  struct stat info;
  if (lstat(target.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (!S_ISDIR(info.st_mode)) return false;  // a file or a link is not a folder to remove
  std::error_code error;
  std::filesystem::remove_all(target, error);
  InvalidateFolderTree(target);
  InvalidateFolderIndex(FolderOf(target));
  return !EntryExists(target);
}

bool CopyFile(const std::string& from, const std::string& to, bool overwrite) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to);
  if (target.back() == '/') return false;
  if (!overwrite && EntryExists(target)) return false;
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(in);
    return false;
  }
  // Without overwrite the final step itself refuses an existing target (no check-then-act gap).
  bool ok = WriteNewFile(target, overwrite, static_cast<int>(info.st_mode & 0777), AtomicWriteFault::kNone, [&](int out) {
    char chunk[65536];
    for (off_t offset = 0;;) {
      ssize_t n = pread(in, chunk, sizeof chunk, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      if (!WriteAll(out, chunk, static_cast<size_t>(n))) return false;
      offset += n;
    }
  });
  close(in);
  return ok;
}

std::vector<DxFindData> ListDirectory(const std::string& path) {
  std::vector<DxFindData> entries;
  std::string folder = ResolvePath(path);
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return entries;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return entries;
  }
  while (dirent* entry = readdir(dir)) {
    DxFindData data;
    data.name = entry->d_name;
    if (data.name == "." || data.name == "..") continue;
    struct stat info;
    // Links are listed as what they point to; a dangling one as an empty file.
    if (fstatat(dirFd, entry->d_name, &info, 0) == 0) {
      data.isDirectory = S_ISDIR(info.st_mode);
      data.size = data.isDirectory ? 0 : info.st_size;
    }
    entries.push_back(std::move(data));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const DxFindData& a, const DxFindData& b) {
    return NameLessForListing(a.name, b.name);
  });
  return entries;
}

}  // namespace platform
