// The input simulation (125) and permission (126) commands: forced keys, mouse and wheel, and
// the bits that keep a key from the scripts or from the player alone.
#include <climits>

#include "app/input_update.h"
#include "services/input_state.h"
#include "tests/interp/map_command_fixture.h"

namespace interptest {
namespace {

using InputSimulationTest = MapCommandTest;

// Mode 0, with the top four bits clear: each low bit forces one flag. Here 0x1, 0x10 and 0x80 come
// out as confirm, down and up, and cancel, sub, left and right must stay clear.
TEST_F(InputSimulationTest, SimulatedKeysLandOnTheForcedInputs) {
  Run(Cmd({125, 0x1 | 0x10 | 0x80}));
  EXPECT_EQ(gInput.simulationPresent, 1);
  EXPECT_EQ(gInput.forceConfirm, 1);
  EXPECT_EQ(gInput.forceDown, 1);
  EXPECT_EQ(gInput.forceUp, 1);
  EXPECT_EQ(gInput.forceCancel + gInput.forceSub + gInput.forceLeft + gInput.forceRight, 0);

  // In mode 1 the next argument is a key code. The expected indexes show it is shifted down by 100
  // and clamped to 0..255: 130 lands at 30, 355 and 400 at 255, and 99 and INT_MIN at 0.
  // kIntMaxVar names a variable holding INT_MAX, so it clamps to 255.
  struct Case {
    int32_t code;
    size_t index;
  } keys[] = {{99, 0}, {100, 0}, {130, 30}, {355, 255}, {400, 255}, {INT_MIN, 0}, {kIntMaxVar, 255}};
  for (const Case& c : keys) {
    // Reset before each case so the check sees only the one key forced in it.
    ResetInputGlobals();
    Run(Cmd({125, 1 << 28, c.code}));
    EXPECT_EQ(gInput.forcedKeys[c.index], 1) << c.code;
  }
  ResetInputGlobals();
  // A variable holding 402 goes through the same shift and clamp: 302 ends at index 255.
  gVariables.SetNumber(kVar, 402);
  Run(Cmd({125, 1 << 28, kVar}));
  EXPECT_EQ(gInput.forcedKeys[255], 1) << "the key code is read from a variable";

  ResetInputGlobals();
  // Mode 2 with bits 0x1 and 0x8 forces the left button, and the next two arguments land as the
  // forced X and Y. No wheel is forced.
  Run(Cmd({125, static_cast<int32_t>(2u << 28) | 0x1 | 0x8, 33, 44}));
  EXPECT_EQ(gInput.forceMouseLeft, 1);
  EXPECT_EQ(gInput.forcedMouseX, 33);
  EXPECT_EQ(gInput.forcedMouseY, 44);
  EXPECT_EQ(gInput.forceWheel, 0);
  // No reset happens here, so the mouse state above stays. Bit 0x10 forces the wheel with the next
  // argument, and the negative value is kept as written.
  Run(Cmd({125, static_cast<int32_t>(2u << 28) | 0x10, -3}));
  EXPECT_EQ(gInput.forceWheel, 1);
  EXPECT_EQ(gInput.forcedWheel, -3);

  ResetInputGlobals();
  // Mode 9 forces nothing, even with all eight low bits set, yet it still marks the simulation
  // present.
  Run(Cmd({125, static_cast<int32_t>(9u << 28) | 0xFF}));
  EXPECT_EQ(gInput.simulationPresent, 1) << "an unknown mode still marks the simulation";
  EXPECT_EQ(gInput.forceConfirm, 0);
}

// Bits 8 and 9 decide what the selected keys (0x1 confirm, 0x40 right) lose. With neither, a key
// keeps both its flags. Bit 8 alone takes away only the player's use. Bit 9, with or without bit
// 8, disables the key for scripts and player alike.
TEST_F(InputSimulationTest, PermissionBitsSplitScriptsAndPlayer) {
  struct Case {
    int32_t bits;
    uint8_t enabled, playerUse;
  } cases[] = {{0, 1, 1}, {0x100, 1, 0}, {0x200, 0, 0}, {0x300, 0, 0}};
  for (const Case& c : cases) {
    ResetInputGlobals();
    // Cancel is cleared beforehand so the check below can tell it was not rewritten.
    gInput.cancelEnabled = 0;
    Run(Cmd({126, c.bits | 0x1 | 0x40}));
    EXPECT_EQ(gInput.confirmEnabled, c.enabled) << c.bits;
    EXPECT_EQ(gInput.confirmPlayerUse, c.playerUse) << c.bits;
    EXPECT_EQ(gInput.rightEnabled, c.enabled) << c.bits;
    EXPECT_EQ(gInput.rightPlayerUse, c.playerUse) << c.bits;
    EXPECT_EQ(gInput.cancelEnabled, 0) << "an unselected key is left alone";
    EXPECT_EQ(gInput.upPlayerUse, 1) << "an unselected key is left alone";
  }

  ResetInputGlobals();
  // In mode 1, -1 as the key code reaches every key. With bit 8 set, both ends of the table read
  // disabled.
  Run(Cmd({126, (1 << 28) | 0x100, -1}));
  EXPECT_EQ(gInput.keyEnabled[0] + gInput.keyEnabled[255], 0) << "-1 as written: every key";
  // INT_MIN with no bits re-enables only index 0, so a code below range clamps to the lowest key
  // and does not mean every key.
  Run(Cmd({126, 1 << 28, INT_MIN}));
  EXPECT_EQ(gInput.keyEnabled[0], 1);
  EXPECT_EQ(gInput.keyEnabled[1], 0);
  // With no key-code argument, low bit 1 and bit 8 disable the mouse and leave the pad alone.
  Run(Cmd({126, (1 << 28) | 0x100 | 1}));
  EXPECT_EQ(gInput.mouseEnabled, 0);
  EXPECT_EQ(gInput.padEnabled, 1);
  // A sum of 3 demands mouse, pad and key 17 all back at 1, although only index 0 was re-enabled
  // before.
  Run(Cmd({126, (1 << 28) | 3}));
  EXPECT_EQ(gInput.mouseEnabled + gInput.padEnabled + gInput.keyEnabled[17], 3);
}

// With bit 8 alone the confirm key still reaches the scripts but starts no event at the player.
TEST_F(InputSimulationTest, KeyKeptFromThePlayerStillReachesScripts) {
  for (bool kept : {false, true}) {
    gGameMap.events.clear();
    gGameMap.mapData.events.clear();
    gPlayer.PlaceAt(5, 5, false);
    Game_Event& event = AddEvent(1, 5, 5, 0);
    ResetInputGlobals();
    // The permission runs before the simulation so the forced confirm meets the kept-from-player
    // bit.
    if (kept) Run(Cmd({126, 0x100 | 0x1}));
    Run(Cmd({125, 0x1}));
    // A raw sample with no real keys, so the pressed confirm can only come from the forced input.
    UpdateInputFrom(RawInputSample());
    EXPECT_EQ(gInput.confirmPressed, 1) << kept;
    // The player shares the tile of event 1 (trigger type 0), so a confirm that reaches the player
    // starts that event.
    gPlayer.Update(true, false);
    EXPECT_EQ(event.starting != 0, !kept) << kept;
  }
}

}  // namespace
}  // namespace interptest
