// Process and system facts. Message boxes and the clipboard live with the window code.
#include "platform/system_services.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dx_file.h"
#include "platform/path_layer.h"

namespace platform {
namespace {

struct CommandLine {
  std::mutex mutex;
  std::string program;  // argv[0], kept for the restart
  std::vector<std::string> arguments;
};

ExecHook gExecHook = nullptr;

CommandLine& SavedCommandLine() {
  static CommandLine* line = new CommandLine;
  return *line;
}

// The first of the names found in PATH that is an executable file; "" when none is.
std::string FindInSearchPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string folder = list.substr(start, colon - start);
    start = colon + 1;
    if (folder.empty()) continue;  // the current directory is never searched
    std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

void WriteStderr(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void ExitProcessNow(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void SetCommandLine(int argc, char** argv) {
  CommandLine& line = SavedCommandLine();
  std::lock_guard<std::mutex> lock(line.mutex);
  line.program = argc > 0 && argv && argv[0] ? argv[0] : "";
  line.arguments.clear();
  for (int i = 1; argv && i < argc; ++i) line.arguments.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& CommandLineArguments() { return SavedCommandLine().arguments; }

void RestartProgram() {
  CommandLine& line = SavedCommandLine();
  std::vector<std::string> words;
  {
    std::lock_guard<std::mutex> lock(line.mutex);
    words.push_back(line.program.empty() ? std::string("Game") : line.program);
    words.insert(words.end(), line.arguments.begin(), line.arguments.end());
  }
  std::fflush(nullptr);
  if (gExecHook) {
    gExecHook("/proc/self/exe", words);
    WriteStderr("Restart failed: the exec hook returned\n");
    _exit(1);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  WriteStderr("Restart failed: ");
  WriteStderr(std::strerror(errno));
  WriteStderr("\n");
  _exit(1);
}

void SetExecHook(ExecHook hook) { gExecHook = hook; }

bool SystemLanguageIsJapanese() {
  // The same order the C library decides the message language in; an empty value is unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

namespace {

// The "<key>: <n> kB" line of a /proc text file, in bytes; -1 when the file or the line is missing.
int64_t ProcKibField(const char* path, const char* key) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) return -1;
  std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  // The key starts a line: "MemAvailable" must not match inside another key.
  for (;; ++at) {
    at = text.find(key, at);
    if (at == std::string::npos) return -1;
    if (at == 0 || text[at - 1] == '\n') break;
  }
  at += std::strlen(key);
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  int64_t kib = 0;
  bool digits = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && kib < (INT64_MAX / 1024 - 9) / 10) {
    kib = kib * 10 + (text[at++] - '0');
    digits = true;
  }
  return digits ? kib * 1024 : -1;
}

int32_t ToMiB(int64_t bytes) {
  if (bytes < 0) return -1;
  return static_cast<int32_t>(std::min<int64_t>(bytes >> 20, INT32_MAX));
}

}  // namespace

int64_t AvailableMemoryBytes() { return ProcKibField("/proc/meminfo", "MemAvailable:"); }

int32_t AvailableMemoryMiB() { return ToMiB(AvailableMemoryBytes()); }

int32_t ProcessResidentMiB() { return ToMiB(ProcKibField("/proc/self/status", "VmRSS:")); }

namespace {
// Read by the download worker's extraction as well as by saves.
std::atomic<int64_t> gFreeDiskBytesForTests{-1};
}  // namespace

void SetFreeDiskBytesForTests(int64_t bytes) { gFreeDiskBytesForTests = bytes; }

int64_t FreeDiskBytes(const std::string& path) {
  if (gFreeDiskBytesForTests >= 0) return gFreeDiskBytesForTests;
  // A file that is yet to be written: the nearest folder that exists holds it.
  std::string target = ResolvePath(path);
  for (int depth = 0; depth < 4096; ++depth) {
    struct statvfs info;
    if (statvfs(target.c_str(), &info) == 0) {
      unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
      return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    }
    if (target == "/") break;
    std::string folder, name;
    SplitFolder(target, &folder, &name);
    target = folder;
  }
  return -1;
}

void AdviseLargePages(void* data, size_t size) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void ReleasePages(void* data, size_t size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

bool ShellOpen(const std::string& target) {
  std::string program = FindInSearchPath("xdg-open");
  if (program.empty() || target.empty()) return false;
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The grandchild runs the handler; the child ends at once, so nothing is left to reap later.
  // A close-on-exec pipe tells whether the handler started: it closes empty on success.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      execv(program.c_str(), argv);
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace platform
