// Shared steps of the tests that run a headless window: starting it and pushing window events.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/dx_system.h"
#include "tests/support/window_events.h"

// Starts the library with a 640 x 480 window (the dummy video driver under the tests).
inline void StartHeadlessWindow() { ASSERT_TRUE(testsupport::OpenHeadlessWindow()); }
