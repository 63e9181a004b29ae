#include "platform/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/dx_file.h"
#include "platform/path_layer.h"

namespace platform {
namespace {

std::string FolderOfPath(const std::string& path) {
  std::string folder, name;
  SplitFolder(path, &folder, &name);
  return folder;
}

}  // namespace

FileWriter::~FileWriter() { Close(); }

bool FileWriter::Create(const std::string& path) {
  Close();
  std::string target = ResolvePath(path);
  if (target.empty() || target.back() == '/') return false;
  fd_ = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ >= 0) InvalidateFolderIndex(FolderOfPath(target));
  return fd_ >= 0;
}

bool FileWriter::Write(const void* data, size_t size) { return fd_ >= 0 && WriteAll(fd_, data, size); }

bool FileWriter::Finish() {
  if (fd_ < 0) return false;
  bool ok = fsync(fd_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}

bool FileWriter::FinishUnsynced() {
  if (fd_ < 0) return false;
  // Starts the write-back now, so the later sync has little left to wait for.
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  bool ok = close(fd_) == 0;
  fd_ = -1;
  return ok;
}

void FileWriter::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool SyncFiles(const std::vector<std::string>& paths) {
  // One syncfs per file system that holds them: a single commit of the journal and a single
  // flush of the device's cache, where an fsync of each file pays for both every time.
  bool ok = true;
  std::set<dev_t> synced;
  for (const std::string& path : paths) {
    int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      ok = false;
    } else if (synced.insert(info.st_dev).second) {
      ok = syncfs(fd) == 0 && ok;
    }
    if (fd >= 0) close(fd);
  }
  return ok;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to);
  if (target.empty() || target.back() == '/') return false;
  struct stat info;
  if (lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Never replace a folder or a link by a file.
  if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  bool ok = rename(source.c_str(), target.c_str()) == 0;
  int error = errno;
  InvalidateFolderIndex(FolderOfPath(source));
  InvalidateFolderIndex(FolderOfPath(target));
  if (ok) return true;
  if (error != EXDEV) return false;
  return CopyFile(source, target, true) && DeleteFile(source);
}

}  // namespace platform
