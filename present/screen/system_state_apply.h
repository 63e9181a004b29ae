// What a loaded system state changes on the screen and in the text resources.
#pragma once

// After a save was read into gSystemState: the transition settings, the fonts and faces, the
// message icons, the mouse cursor, the filter target and the language it carries take effect.
void ApplyLoadedSystemState();
