// The process's peak resident memory, for tests that check a hostile input allocates nothing in
// proportion to what it claims.
#pragma once

#include <fstream>
#include <string>

namespace grux_test {

// Peak resident memory in KiB since the start or the last ResetPeakMemory; -1 when unknown.
inline long PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Starts the peak over from the memory resident now.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace grux_test
