// The generated demo run in process for the tests (demo_run.h does the work): fixtures own one
// `DemoSession` and call `Start` in SetUp.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_run.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

class DemoSession : public DemoRun {
 public:
  // Writes the demo into `folder` (its "Data/" below it), starts the headless window and runs title
  // processing; with `skipStartEvents` the greeting and automatic pages are marked done. Call under
  // ASSERT_NO_FATAL_FAILURE.
  void Start(const std::string& folder, bool skipStartEvents = true) {
    ASSERT_EQ(DemoRun::Start(folder, skipStartEvents), "");
  }
};

}  // namespace testsupport
