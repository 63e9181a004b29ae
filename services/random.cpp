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
    gRandomState = gTickSource();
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
  if (gRandomState == 0) gRandomState = gTickSource();
  return gRandomState;
}
