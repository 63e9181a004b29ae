// Input simulation (125) and input permissions (126): keys a script presses or withholds.
#include "interp/event_interpreter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "services/input_state.h"

namespace {

// A key code of the scripts (100 + key index) as a key index; the subtraction is wide so that
// any 32-bit value lands on an end of the table.
size_t KeyIndexOf(int32_t code) { return static_cast<size_t>(std::clamp<int64_t>(int64_t{code} - 100, 0, 255)); }

// The basic keys the simulation and permission commands select by bit: 0 confirm, 1 cancel,
// 2 sub, 4 down, 5 left, 6 right, 7 up (bit 3 names none).
struct BasicKeyFlags {
  int bit;
  uint8_t InputState::*force;
  uint8_t InputState::*enabled;
  uint8_t InputState::*playerUse;
};
constexpr BasicKeyFlags kBasicKeys[] = {
    {0, &InputState::forceConfirm, &InputState::confirmEnabled, &InputState::confirmPlayerUse},
    {1, &InputState::forceCancel, &InputState::cancelEnabled, &InputState::cancelPlayerUse},
    {2, &InputState::forceSub, &InputState::subEnabled, &InputState::subPlayerUse},
    {4, &InputState::forceDown, &InputState::downEnabled, &InputState::downPlayerUse},
    {5, &InputState::forceLeft, &InputState::leftEnabled, &InputState::leftPlayerUse},
    {6, &InputState::forceRight, &InputState::rightEnabled, &InputState::rightPlayerUse},
    {7, &InputState::forceUp, &InputState::upEnabled, &InputState::upPlayerUse},
};

}  // namespace

// Simulated input (125): sets keys as pressed for the next input update.
bool EventInterpreter::CmdSimulateInput() {
  const EventCommand& c = *currentCommand;
  InputState& in = gInput;
  in.simulationPresent = 1;
  const uint32_t a1 = static_cast<uint32_t>(c.Arg(1));
  switch (a1 >> 28) {
    case 0:
      for (const BasicKeyFlags& key : kBasicKeys)
        if (a1 & (1u << key.bit)) in.*key.force = 1;
      break;
    case 1:
      in.forcedKeys[KeyIndexOf(ReadVariable(c.Arg(2)))] = 1;
      break;
    case 2:
      if (a1 & 0x1) in.forceMouseLeft = 1;
      if (a1 & 0x2) in.forceMouseRight = 1;
      if (a1 & 0x4) in.forceMouseMiddle = 1;
      if (a1 & 0x8) {
        in.forcedMouseX = ReadVariable(c.Arg(2));
        in.forcedMouseY = ReadVariable(c.Arg(3));
      }
      if (a1 & 0x10) {
        in.forcedWheel = ReadVariable(c.Arg(2));
        in.forceWheel = 1;
      }
      break;
    default:
      break;
  }
  return true;
}

// Input permissions (126): bit 8 keeps a basic key from the player alone, bit 9 from everyone.
bool EventInterpreter::CmdSetInputPermissions() {
  const EventCommand& c = *currentCommand;
  InputState& in = gInput;
  const uint32_t a1 = static_cast<uint32_t>(c.Arg(1));
  const uint32_t mode = a1 >> 28;
  if (mode == 0) {
    const uint8_t enable = (a1 & 0x200) ? 0 : 1;
    const uint8_t playerUse = (a1 & 0x300) ? 0 : 1;
    for (const BasicKeyFlags& key : kBasicKeys) {
      if (!(a1 & (1u << key.bit))) continue;
      in.*key.enabled = enable;
      in.*key.playerUse = playerUse;
    }
  } else if (mode == 1) {
    const uint8_t enable = (a1 & 0x100) ? 0 : 1;
    const uint32_t which = a1 & 0xF;
    if (which == 0) {
      if (c.Arg(2) == -1)
        std::fill(std::begin(in.keyEnabled), std::end(in.keyEnabled), enable);
      else
        in.keyEnabled[KeyIndexOf(ReadVariable(c.Arg(2)))] = enable;
    } else if (which == 1) {
      in.mouseEnabled = enable;
    } else if (which == 2) {
      in.padEnabled = enable;
    } else if (which == 3) {
      std::fill(std::begin(in.keyEnabled), std::end(in.keyEnabled), enable);
      in.mouseEnabled = enable;
      in.padEnabled = enable;
    }
  }
  return true;
}
