// One line of an event script and the movement script: the records every interpreter, map
// event page, common event and save runs on, and their readers from a data file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command_code.h"

class DataFileCursor;
class SaveStream;

// One step of a movement script.
struct MoveCommand {
  uint8_t code = 0;
  std::vector<int32_t> args;
  std::string text;  // taken byte for byte, never converted from the legacy code page

  // Save form, as the file form. The counts are single bytes: at most 255 arguments and 254
  // text bytes are written.
  void Write(SaveStream& stream) const;
  static constexpr size_t kMaxSavedArgs = 255;
  static constexpr size_t kMaxSavedTextBytes = 254;
};

// A movement script with the six setting bytes of its owner.
struct MoveRoute {
  // 0 moveType, 1 animSpeed, 2 moveSpeed, 3 moveFrequency, 4 option bits, 5 route flags.
  uint8_t bytes[6] = {0, 3, 3, 3, 3, 2};
  std::vector<MoveCommand> commands;

  static constexpr int32_t kMaxCommands = 65536;

  // Save form, as the file form.
  void Write(SaveStream& stream) const;

  uint8_t MoveType() const { return bytes[0]; }
  uint8_t AnimSpeed() const { return bytes[1]; }
  uint8_t MoveSpeed() const { return bytes[2]; }
  uint8_t MoveFrequency() const { return bytes[3]; }
  uint8_t Options() const { return bytes[4]; }
  uint8_t Flags() const { return bytes[5]; }
  bool StepAnimation() const { return bytes[4] & 0x01; }
  bool WalkAnimation() const { return bytes[4] & 0x02; }
  bool DirectionFix() const { return bytes[4] & 0x04; }
  bool PassThrough() const { return bytes[4] & 0x08; }
  bool AlwaysOnTop() const { return bytes[4] & 0x10; }
  bool HalfTileShift() const { return bytes[4] & 0x20; }
  bool HalfTileShiftUp() const { return bytes[4] & 0x40; }
  bool HalfTileShiftLeft() const { return bytes[4] & 0x80; }
  bool Repeats() const { return bytes[5] & 0x01; }
  bool Skippable() const { return bytes[5] & 0x02; }
  bool WaitsForEnd() const { return bytes[5] & 0x04; }
};

// One line of an event script. args[0] is the command code; -1 ends a list.
struct EventCommand {
  std::vector<int32_t> args = std::vector<int32_t>(1, 0);
  int8_t indent = 0;
  std::vector<std::string> strings;
  std::vector<MoveRoute> moveRoutes;  // 0 or 1 route (the move-route command)
  // Written by the common-event precompiler only. An operand pointer addresses a variable, a
  // database cell or, for a literal, one of `args`.
  std::vector<int32_t> jumpList;
  std::vector<int32_t*> operandPointers;

  EventCommand() = default;
  // A copy points the operand pointers that address the original's own arguments at its own,
  // so a copied list (an interpreter's own copy, a kept copy) never reads another list.
  EventCommand(const EventCommand& other);
  EventCommand& operator=(const EventCommand& other);
  // A move keeps the argument storage, so the pointers stay right as they are.
  EventCommand(EventCommand&&) noexcept = default;
  EventCommand& operator=(EventCommand&&) noexcept = default;

  static constexpr int32_t kEndCode = CommandCode::kEnd;
  static constexpr int kMaxIndent = 499;

  // Reads that give 0 or "" past the end, so a short command never reads out of bounds.
  int32_t Code() const { return args.empty() ? 0 : args[0]; }
  int32_t Arg(size_t i) const { return i < args.size() ? args[i] : 0; }
  const std::string& String(size_t i) const;
  int32_t ArgCount() const { return static_cast<int32_t>(args.size()); }
  int32_t StringCount() const { return static_cast<int32_t>(strings.size()); }
};

// Whether the two commands' operand pointers name the same operands: the same address, or the
// same argument of each command's own `args`.
bool SameOperandPointers(const EventCommand& a, const EventCommand& b);

// The end command that closes every command list.
EventCommand MakeEndCommand();
// Makes the last command of a list the end command (code -1), adding one when the list is empty
// or giving the last command its code argument when it has none.
void TerminateCommandList(std::vector<EventCommand>& commands);

// Readers at the data-file cursor. Each returns false on a malformed record (negative counts,
// counts beyond the bytes left, an indent outside 0..499, a truncated record); the fields read
// so far stay in place.
bool ReadMoveCommand(MoveCommand& command, DataFileCursor& cursor);
// A command count above 65536 fails with the route's command list unchanged.
bool ReadMoveRoute(MoveRoute& route, DataFileCursor& cursor);
// The same from a save: a shortfall sets the stream's overrun flag and returns false.
bool ReadMoveCommand(MoveCommand& command, SaveStream& stream);
bool ReadMoveRoute(MoveRoute& route, SaveStream& stream);
bool ReadEventCommand(EventCommand& command, DataFileCursor& cursor);
// Reads `count` commands into the list (replacing it) and terminates it.
bool ReadCommandList(std::vector<EventCommand>& commands, int32_t count, DataFileCursor& cursor);

// Smallest encodings, for count checks before a list grows.
constexpr int64_t kMinMoveCommandBytes = 3;  // code, argument count, text length
constexpr int64_t kMinEventCommandBytes = 4;  // argument count, indent, string count, route flag
