// The screen, scene, music and clock records as a fresh program has them. The tests of one
// program share a process, so fixtures that touch these start and end with them reset.
#pragma once
#include "interp/variable_store.h"
#include "present/screen/screen_object.h"
#include "present/sound/sound_manager.h"
#include "services/shell_requests.h"

inline void ResetSceneRecords() {
  gScreen = ScreenObject();
  gScene = Scene();
  gMusicSettings = MusicSettings();
  gClockSetting = ClockSetting();
}
