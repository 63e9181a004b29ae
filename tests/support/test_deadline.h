// Deadlines that only catch a hang. A test waits for the state it checks and gives up at one of
// these; how long the state takes to come depends on the build and on the machine's load, so the
// deadline is generous and grows with GRUX_TEST_TIME_SCALE (a factor, default 1) where a machine
// is slower still.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace grux_test {

// The factor from GRUX_TEST_TIME_SCALE; values that are not a positive number count as 1.
inline double TimeScale() {
  const char* text = std::getenv("GRUX_TEST_TIME_SCALE");
  if (text == nullptr) return 1.0;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  return (end != text && scale > 0) ? scale : 1.0;
}

// `seconds` (30 or more by default) scaled by the factor.
inline std::chrono::steady_clock::duration HangDeadline(double seconds = 30) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds * TimeScale()));
}

// The same in whole seconds (at least 1), for a command such as `timeout`.
inline long HangSeconds(double seconds = 30) {
  const long whole = static_cast<long>(seconds * TimeScale() + 0.5);
  return whole > 0 ? whole : 1;
}

// Seconds since `start`, for tests that print how long something took.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls `done` every `step` until it returns true (true) or the hang deadline passes (false).
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 30,
                      std::chrono::microseconds step = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + HangDeadline(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace grux_test
