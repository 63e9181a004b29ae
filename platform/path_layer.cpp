#include "platform/path_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/dx_file.h"

namespace platform {
namespace {

// UTF-8 of U+FF41..U+FF5A is EF BD 81..9A; of U+FF21..U+FF3A it is EF BC A1..BA.
bool IsFullWidthLower(std::string_view s, size_t i) {
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF &&
         static_cast<unsigned char>(s[i + 1]) == 0xBD && static_cast<unsigned char>(s[i + 2]) >= 0x81 &&
         static_cast<unsigned char>(s[i + 2]) <= 0x9A;
}

// Length of the UTF-8 character starting at `i`, at least 1 and never past the end; a byte
// that does not start a well-formed character counts alone.
size_t CharLength(std::string_view s, size_t i) {
  unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::vector<std::string_view> SplitChars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = CharLength(s, i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// --- Folder index cache ----------------------------------------------------------------------

struct FolderIndex {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  // Built within two seconds of the folder's last change: a change in the same clock tick
  // would not show in the times, so a miss reads the folder again.
  bool racy = false;
  std::unordered_map<std::string, std::string> byFoldedName;  // folded name -> name on disk
};

// Enough for every folder a game touches; past it the cache starts afresh.
constexpr size_t kMaxCachedFolders = 512;

struct FolderCache {
  std::mutex mutex;
  std::unordered_map<std::string, FolderIndex> folders;
};

FolderCache& Cache() {
  // Never destroyed: a worker thread may still resolve a path while the program exits.
  static FolderCache* cache = new FolderCache;
  return *cache;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the folder open as `folderFd` (which stays open).
bool BuildIndex(int folderFd, const struct stat& info, FolderIndex* index) {
  int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return false;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return false;
  }
  index->device = info.st_dev;
  index->inode = info.st_ino;
  index->modified = info.st_mtim;
  index->changed = info.st_ctim;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  index->racy = now.tv_sec - info.st_mtim.tv_sec < 2 || now.tv_sec - info.st_ctim.tv_sec < 2;
  index->byFoldedName.clear();
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string key = FoldNameCase(name);
    auto it = index->byFoldedName.find(key);
    // Names that differ only in case cannot both exist on Windows; take the first in listing order.
    if (it == index->byFoldedName.end()) {
      index->byFoldedName.emplace(std::move(key), std::move(name));
    } else if (NameLessForListing(name, it->second)) {
      it->second = std::move(name);
    }
  }
  closedir(dir);
  return true;
}

// The on-disk name of `name` in `folder` (open as `folderFd`), matched case-insensitively.
bool FindInFolder(const std::string& folder, int folderFd, const std::string& name, std::string* actual) {
  struct stat info;
  if (fstat(folderFd, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.folders.find(folder);
  // Changes by other processes show in the folder's times; this process's own changes also
  // invalidate explicitly, since the times can stay equal within one clock tick.
  bool fresh = it != cache.folders.end() && it->second.device == info.st_dev &&
               it->second.inode == info.st_ino && SameTime(it->second.modified, info.st_mtim) &&
               SameTime(it->second.changed, info.st_ctim);
  if (!fresh) {
    if (it == cache.folders.end()) {
      if (cache.folders.size() >= kMaxCachedFolders) cache.folders.clear();
      it = cache.folders.emplace(folder, FolderIndex{}).first;
    }
    if (!BuildIndex(folderFd, info, &it->second)) {
      cache.folders.erase(it);
      return false;
    }
  }
  std::string key = FoldNameCase(name);
  auto match = it->second.byFoldedName.find(key);
  if (match == it->second.byFoldedName.end() && fresh && it->second.racy) {
    if (!BuildIndex(folderFd, info, &it->second)) {
      cache.folders.erase(it);
      return false;
    }
    match = it->second.byFoldedName.find(key);
  }
  if (match == it->second.byFoldedName.end()) return false;
  *actual = match->second;
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string ReadSymbolicLink(const std::string& path) {
  // The link can be longer than any fixed buffer; grow until the result fits.
  for (size_t size = 256; size <= (1u << 20); size *= 2) {
    std::string buffer(size, '\0');
    ssize_t n = readlink(path.c_str(), buffer.data(), size);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < size) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
  }
  return {};
}

std::string FoldNameCase(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    } else if (IsFullWidthLower(out, i)) {
      out[i + 1] = static_cast<char>(0xBC);
      out[i + 2] = static_cast<char>(static_cast<unsigned char>(out[i + 2]) + 0x20);
      i += 2;
    }
  }
  return out;
}

bool NameLessForListing(std::string_view a, std::string_view b) {
  std::string fa = FoldNameCase(a);
  std::string fb = FoldNameCase(b);
  if (fa != fb) return fa < fb;
  return a < b;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  std::string fp = FoldNameCase(pattern);
  std::string fn = FoldNameCase(name);
  std::vector<std::string_view> p = SplitChars(fp);
  std::vector<std::string_view> n = SplitChars(fn);
  // Greedy match that backtracks only to the last "*": at most |p| x |n| steps.
  size_t pi = 0, ni = 0, starP = SIZE_MAX, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == "*") {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == "?" || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (starP != SIZE_MAX) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  return pi == p.size();
}

std::string NormalizePath(std::string_view path) {
  std::string joined(path);
  for (char& c : joined) {
    if (c == '\\') c = '/';
  }
  bool trailing = !joined.empty() && joined.back() == '/';
  if (joined.empty() || joined[0] != '/') joined = ExecutableFolder() + joined;
  std::vector<std::string_view> parts;
  std::string_view rest(joined);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

void SplitFolder(const std::string& path, std::string* folder, std::string* name) {
  std::string_view whole(path);
  if (whole.size() > 1 && whole.back() == '/') {
    folder->assign(whole.substr(0, whole.size() - 1));
    name->clear();
    return;
  }
  size_t slash = whole.rfind('/');
  std::string_view head = slash == std::string_view::npos || slash == 0 ? std::string_view("/")
                                                                        : whole.substr(0, slash);
  std::string_view tail = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
  folder->assign(head.data(), head.size());
  name->assign(tail.data(), tail.size());
}

bool FolderHolds(std::string_view folder, std::string_view path) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

void InvalidateFolderIndex(const std::string& folder) {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.folders.erase(folder);
}

void InvalidateFolderTree(const std::string& folder) {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto it = cache.folders.begin(); it != cache.folders.end();) {
    if (FolderHolds(folder, it->first)) {
      it = cache.folders.erase(it);
    } else {
      ++it;
    }
  }
}

// One lookup a component in its own folder: a lookup by the whole path would walk every folder
// above it again, and a deep path would cost the square of its depth.
bool WalkPath(const std::string& normalized, bool make, std::string* resolved, size_t* madeFrom) {
  resolved->clear();
  *madeFrom = std::string::npos;
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool whole = folder >= 0;
  size_t start = 1;
  while (start < normalized.size()) {
    size_t slash = normalized.find('/', start);
    if (slash == std::string::npos) slash = normalized.size();
    const std::string part = normalized.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    const bool last = start >= normalized.size();
    const size_t parentLength = resolved->size();
    resolved->push_back('/');
    if (folder < 0) {  // the path so far is missing, or not a folder
      *resolved += part;
      whole = false;
      continue;
    }
    std::string actual = part;
    struct stat info;
    // A folder this walk made is empty: nothing in it needs looking up.
    bool exists = fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ||
                  (*madeFrom == std::string::npos &&
                   FindInFolder(parentLength == 0 ? std::string("/") : resolved->substr(0, parentLength), folder,
                                part, &actual));
    if (!exists && make) {
      exists = mkdirat(folder, part.c_str(), 0777) == 0 || errno == EEXIST;
      if (exists && *madeFrom == std::string::npos) *madeFrom = parentLength;
    }
    *resolved += actual;
    int next = -1;
    if (exists && (make || !last)) next = openat(folder, actual.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
    if (!exists || (make && folder < 0)) whole = false;
  }
  if (folder >= 0) close(folder);
  return whole;
}

std::string ResolvePath(const std::string& path) {
  std::string normalized = NormalizePath(path);
  if (EntryExists(normalized)) return normalized;
  bool trailing = normalized.size() > 1 && normalized.back() == '/';
  std::string resolved;
  size_t madeFrom;
  WalkPath(normalized, false, &resolved, &madeFrom);
  if (resolved.empty()) return "/";
  if (trailing) resolved += '/';
  return resolved;
}

const std::string& ExecutableFolder() {
  static const std::string* folder = [] {
    const std::string& exe = ExecutablePath();
    size_t slash = exe.rfind('/');
    if (exe.empty() || slash == std::string::npos) {
      // Without /proc there is no better anchor than the folder the program was started in.
      std::string cwd(4096, '\0');
      std::string base = getcwd(cwd.data(), cwd.size()) ? std::string(cwd.c_str()) : std::string();
      if (base.empty() || base.back() != '/') base += '/';
      return new std::string(base);
    }
    return new std::string(exe.substr(0, slash + 1));
  }();
  return *folder;
}

bool SameFileOnDisk(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

const std::string& ExecutablePath() {
  static const std::string* path = new std::string(ReadSymbolicLink("/proc/self/exe"));
  return *path;
}

}  // namespace platform
