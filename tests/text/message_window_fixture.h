// The message window's tests on a hand-set screen state: a page cursor of 4 cells in the system
// database and one update at a time with or without a key.
#pragma once
#include <gtest/gtest.h>

#include "app/input_update.h"
#include "services/input_state.h"
#include "present/text/message_window.h"
#include "tests/text/text_fixture.h"

class MessageWindowTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    ResetInputGlobals();
    // A page cursor of 4 cells of 16 x 8 stacked vertically, cell c filled with blue 100 + c.
    RgbaImage cursor(16, 32, 0);
    for (int c = 0; c < 4; ++c) cursor.FillRect(0, c * 8, 16, 8, 0xFF000000u | static_cast<uint32_t>(100 + c));
    WriteFile("cursor.png", EncodePng(cursor));
    SetCursorRow("cursor.png", 4);
  }
  void TearDown() override {
    ResetInputGlobals();
    TextFixture::TearDown();
  }
  static void SetCursorRow(const std::string& file, int cells) {
    Database& db = gSystemDatabase;
    if (db.types.size() < 11) db.types.resize(11);
    if (db.definitions.size() < 11) db.definitions.resize(11);
    db.types[10].fieldKinds = {2000, 1000};
    db.types[10].entries.resize(1);
    db.types[10].entries[0].texts = {file};
    db.types[10].entries[0].ints = {cells};
  }
  // One update with the confirm key newly pressed or not.
  static void Frame(MessageWindow& w, bool key = false) {
    gInput.confirmPressed = key ? 1 : 0;
    w.Update();
    gInput.confirmPressed = 0;
  }
};
