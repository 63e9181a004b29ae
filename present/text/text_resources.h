// Fonts and message icons.
#pragma once

struct TextResources {
  void SelectDefaultFont();
  void LoadMessageIcons();
  void ClearFontCache();
};

extern TextResources gTextResources;
