// Starts the built Game for an end-to-end run: its own SDL and LANG variables replace the
// caller's, standard output is discarded and standard error goes to a file (or nowhere).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_deadline.h"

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

// Sends SIGTERM to a spawned game and reaps it, waiting up to a deadline that only catches a
// hang; a game still running then is killed. The exit code, or -1 when the game did not exit by
// itself (killed, or ended by a signal).
inline int StopGame(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  const bool ended = grux_test::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30,
                                          std::chrono::milliseconds(20));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts Game as SpawnGame does (standard error discarded) and calls `poll` every 100 ms until
// `done` holds or `hangSeconds` (a deadline that only catches a hang) have passed; then stops it
// with StopGame. The exit code, or -1 (not started, or not exited by itself).
inline int RunGameUntil(const std::string& exe, std::vector<std::string> variables, const std::string& workFolder,
                        const std::function<bool()>& done, const std::function<void()>& poll,
                        double hangSeconds = 90) {
  const pid_t pid = SpawnGame(exe, std::move(variables), "", workFolder);
  if (pid <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + grux_test::HangDeadline(hangSeconds);
  while (!done() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    poll();
  }
  return StopGame(pid);
}

}  // namespace testsupport
