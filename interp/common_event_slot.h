// Runners of the parallel common events, and the precompiler.
#pragma once
#include <vector>

struct CommonEventSlot {
  int id = 0;
  void RunFrame();
  void DrawTextInput();
};

extern std::vector<CommonEventSlot> gCommonEventSlots;

void PrecompileCommonEvents();
