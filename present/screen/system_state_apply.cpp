/*
 * Applies a save just read into gSystemState: transition settings to gScreen, default font, fresh
 * font cache, message icons, up to five faces, cursor visibility, filter target and language.
 */
#include "present/screen/system_state_apply.h"

#include <algorithm>

#include "dict/message_dictionary.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "present/text/text_resources.h"
#include "state/system_state.h"

namespace {

// The loader applies the faces of the five font slots; further saved entries are kept only.
constexpr size_t kFontFaceSlots = 5;

}  // namespace

void ApplyLoadedSystemState() {
  SystemState& s = gSystemState;
  gScreen.LoadTransitionImage(s.transitionId, s.transitionFrames, s.transitionWaitFlag != 0);
  gTextResources.SelectDefaultFont();
  gTextResources.ClearFontCache();
  gTextResources.LoadMessageIcons();
  size_t faces = std::min(s.fontFaceRequests.size(), kFontFaceSlots);
  for (size_t i = 0; i < faces; ++i) gTextResources.SetFontFace(static_cast<int>(i), s.fontFaceRequests[i]);
  DxSetCursorVisible(s.keyConfig.mouseCursorVisible != 0 ? 1 : 0);
  // The filter target is made only when the filter is on and none exists yet.
  if (s.filterOn != 0 && s.filterScreen == -1) s.EnsureFilterScreen();
  // -1 keeps the language; 0 or below selects 0, above it 1.
  if (s.languageOverride != -1) gLanguage = s.languageOverride <= 0 ? 0 : 1;
}
