#include "services/random.h"

#include "platform/dx_system.h"

namespace {

uint32_t PlatformTicks() { return static_cast<uint32_t>(DxTickCountMs()); }

RandomTickSource gTickSource = PlatformTicks;
uint32_t gRandomState = 0;
bool gRandomStarted = false;

constexpr uint64_t kModulus = 2147483647u;  // 2^31 - 1
constexpr uint64_t kMultiplier = 16807u;
constexpr uint32_t kLargestResult = 2000000000u;

// The generator stays at 0 once there (0 times anything), so a tick count of 0, as in the first
// millisecond of a run, or a multiple of the modulus seeds 1 instead.
uint32_t SeedFromTicks() {
  const uint32_t ticks = gTickSource();
  return ticks % kModulus == 0 ? 1 : ticks;
}

}  // namespace

void SetRandomTickSource(RandomTickSource source) {
  gTickSource = source ? source : PlatformTicks;
}

void RestoreRandomState(uint32_t state) {
  gRandomStarted = true;
  gRandomState = state;
}

uint32_t GenerateRandom(int mode, uint32_t value) {
  if (!gRandomStarted) {
    gRandomStarted = true;
    gRandomState = SeedFromTicks();
  }
  if (mode == 0) {
    uint64_t x = static_cast<uint64_t>(gRandomState) * kMultiplier % kModulus;
    // Results above the limit are drawn again so that every result fits a signed variable
    // with room to spare; the loop ends because the sequence cycles through 1..2^31-2.
    while (x > kLargestResult) x = x * kMultiplier % kModulus;
    gRandomState = static_cast<uint32_t>(x);
  } else if (mode == 2) {
    gRandomState = value;
  }
  if (gRandomState == 0) gRandomState = SeedFromTicks();
  return gRandomState;
}
