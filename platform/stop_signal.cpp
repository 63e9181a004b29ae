// SIGINT and SIGTERM close the game like its close box. One handler, installed once by the
// program, only records the signal; the message pump reads it. SDL is kept from installing its
// own handlers, which it would put in and take out again with every start and end of the library.
#include "platform/system_services.h"
#include "platform/window_state.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> gStopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

void OnStopSignal(int) { gStopSignal.store(true, std::memory_order_relaxed); }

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

bool StopSignalReceived() { return gStopSignal.load(std::memory_order_relaxed); }

void PrepareSdlInit() {
  // SDL_Quit clears every hint, so this comes before each start.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
}

}  // namespace platform
