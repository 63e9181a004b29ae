// The system state's save block in any save-format version, for tests and fuzz seeds (the game
// itself writes only the current one). Texts are written as given: a test of an old or
// legacy-coded save puts the bytes that save would hold into the record's texts.
#pragma once
#include <cstdint>
#include <vector>

#include "state/system_state.h"

std::vector<uint8_t> WriteSystemStateBlock(const SystemState& state, int version);
