// Starts the built Game for an end-to-end run: its own SDL and LANG variables replace the
// caller's, standard output is discarded and standard error goes to a file (or nowhere).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// `variables` are "NAME=value" texts; `workFolder` (when not empty) becomes the working folder.
// `args` follow the program name. Returns the process id, or -1 when it could not be started.
inline pid_t SpawnGame(const std::string& exe, std::vector<std::string> variables, const std::string& stderrPath,
                       const std::string& workFolder = "", std::vector<std::string> args = {}) {
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("SDL_", 0) != 0 && v.rfind("LANG=", 0) != 0) variables.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = exe;
  std::vector<char*> argv = {program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string err = stderrPath.empty() ? "/dev/null" : stderrPath;
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// True once the process has a handler for `signal` (its caught-signals mask in /proc).
inline bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return signal > 0 && signal <= 64 && ((mask >> (signal - 1)) & 1) != 0;
  }
  return false;
}

}  // namespace testsupport
