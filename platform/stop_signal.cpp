// SIGINT and SIGTERM close the game like its close box. One handler, installed once by the
// program, only records the signal; the window's message pump takes it. SDL is kept from installing its
// own handlers, which it would put in and take out again with every start and end of the library.
#include "platform/system_services.h"
#include "platform/window_state.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> gPending{false};   // not yet taken by the window
std::atomic<bool> gReceived{false};  // ever, for the message boxes
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

void OnStopSignal(int) {
  gReceived.store(true, std::memory_order_relaxed);
  gPending.store(true, std::memory_order_relaxed);
}

}  // namespace

void InstallStopSignalHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalReceived() { return gReceived.load(std::memory_order_relaxed); }
bool StopSignalPending() { return gPending.load(std::memory_order_relaxed); }
void ForgetStopSignalForTests() {
  gPending.store(false, std::memory_order_relaxed);
  gReceived.store(false, std::memory_order_relaxed);
}
bool TakeStopSignal() { return gPending.exchange(false, std::memory_order_relaxed); }

void PrepareSdlInit() {
  // SDL_Quit clears every hint, so this comes before each start.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
}

}  // namespace platform
