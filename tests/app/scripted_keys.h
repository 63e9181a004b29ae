// Key changes for the loops that poll the input themselves (list screens, key waits): installed as
// the platform's clock and sleep, every sleep advances the clock and pushes the next change. When
// the script has run out for `idleLimit` sleeps the window closes, so a loop that does not end as
// expected ends the test instead of hanging it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "platform/dx_system.h"
#include "tests/support/window_events.h"

namespace testsupport {

struct KeyChange {
  SDL_Scancode code;
  bool down;
};

struct KeyScript {
  std::deque<KeyChange> changes;
  int pressesTaken = 0;
  int idle = 0;
  int idleLimit = 200;
  bool quitPushed = false;
  int64_t now = 0;

  // Press and release of each key in turn.
  void Taps(std::initializer_list<SDL_Scancode> keys) {
    for (SDL_Scancode k : keys) {
      changes.push_back({k, true});
      changes.push_back({k, false});
    }
  }
  // Pushes the changes not taken (a loop that ended on a press leaves its release) and returns
  // how many there were.
  size_t Flush() {
    const size_t left = changes.size();
    for (const KeyChange& c : changes) PushKey(c.code, c.down);
    changes.clear();
    return left;
  }
  // A new script; the clock goes on.
  void Reset() {
    const int64_t keep = now;
    *this = KeyScript();
    now = keep;
  }
};

inline KeyScript& ActiveKeyScript() {
  static KeyScript script;
  return script;
}

inline int64_t KeyScriptNow() { return ActiveKeyScript().now; }

inline void KeyScriptSleep(int64_t) {
  KeyScript& s = ActiveKeyScript();
  s.now += 16000;
  if (s.changes.empty()) {
    if (++s.idle > s.idleLimit && !s.quitPushed) {
      PushQuit();
      s.quitPushed = true;
    }
    return;
  }
  s.idle = 0;
  KeyChange change = s.changes.front();
  s.changes.pop_front();
  if (change.down) ++s.pressesTaken;
  PushKey(change.code, change.down);
}

// Installs the script from Install() to the end of the object's life.
class ScopedKeyScript {
 public:
  void Install() {
    ActiveKeyScript().Reset();
    platform::SetTimeSourceForTests(KeyScriptNow, KeyScriptSleep);
  }
  ~ScopedKeyScript() { platform::SetTimeSourceForTests(nullptr, nullptr); }
  KeyScript& operator*() { return ActiveKeyScript(); }
  KeyScript* operator->() { return &ActiveKeyScript(); }
};

}  // namespace testsupport
