// The game's one random-number generator: the Park-Miller minimal standard sequence, whose
// state replays and saves depend on.
#pragma once
#include <cstdint>

// mode 0: the next number (1..2,000,000,000); mode 2: the state := value, returned; any other
// mode: the state. A result of 0 makes the state the tick count, which is returned instead.
// The state is taken from the tick count on first use.
uint32_t GenerateRandom(int mode, uint32_t value = 0);

// Puts back a state recorded earlier exactly as it was, 0 included: a replay seeded from a
// recorded 0 starts where the recorded run started instead of at the current tick count. A
// zero state is replaced by the tick count only when the generator is next used.
void RestoreRandomState(uint32_t state);

// Where the generator takes the tick count from (the platform's by default); tests step it.
using RandomTickSource = uint32_t (*)();
void SetRandomTickSource(RandomTickSource source);
