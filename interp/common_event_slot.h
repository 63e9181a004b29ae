// Runners of the parallel common events, and the precompiler.
#pragma once
#include <vector>

struct CommonEventSlot {
  int id = 0;
  void RunFrame();
  void DrawTextInput();
  // Takes the common event's trigger and condition again (at every page refresh of the map).
  void Refresh() {}
};

extern std::vector<CommonEventSlot> gCommonEventSlots;

void PrecompileCommonEvents();
