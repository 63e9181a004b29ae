// Shared set-up of the input tests: every input global back to its start and a sample
// builder.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "services/startup_facts.h"
#include "app/input_replay.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "services/key_config.h"

inline RawInputSample KeysDown(std::initializer_list<int> scanCodes) {
  RawInputSample s;
  for (int k : scanCodes) s.keys[k] = 1;
  return s;
}

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.drawScale = 1;
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;
    gStartup.testPlay = false;
    gKeyConfig = KeyConfig();
    gReplay.Clear();
    gReplayPlaying = false;
    ResetInputGlobals();
  }
  void TearDown() override {
    gReplayPlaying = false;
    gReplay.Clear();
    ResetInputGlobals();
  }
};
