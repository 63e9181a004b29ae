// Least body until the common-event runner lands: no parallel common events.
#include "interp/common_event_slot.h"

std::vector<CommonEventSlot> gCommonEventSlots;

void CommonEventSlot::RunFrame() {}
void CommonEventSlot::DrawTextInput() {}
void PrecompileCommonEvents() {}
