/*
 * Reads event commands and their move routes from a data file cursor, reads and writes move routes
 * in save form, and copies commands so that their operand pointers stay correct. An EventCommand's
 * operandPointers may address its own args. Copying or assigning a command points those at the
 * copy's args, and pointers to anything else are copied as they are. Move route bytes go through
 * kRouteByteOrder on both read and write, so the file, read and save forms agree. A command list
 * read from a file ends with the end command even when reading stops part-way.
 */
#include "data/event_command.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "data/data_file_cursor.h"
#include "data/save_stream.h"

namespace {
// A route's six bytes are stored with byte 0 fourth.
constexpr int kRouteByteOrder[6] = {1, 2, 3, 0, 4, 5};
}  // namespace

// An index past the end gives a shared empty string, so the returned reference stays valid for the
// whole program.
const std::string& EventCommand::String(size_t i) const {
  static const std::string kEmpty;
  return i < strings.size() ? strings[i] : kEmpty;
}

namespace {

// The index of the argument `pointer` addresses in `args`, or -1 when it points elsewhere.
// Compared as addresses through std::less, which orders unrelated pointers too.
std::ptrdiff_t OwnArgumentIndex(const int32_t* pointer, const std::vector<int32_t>& args) {
  std::less<const int32_t*> before;
  // The range is half-open: with 3 args, a pointer equal to args.data() + 3 is one past the end
  // and gives -1.
  if (!pointer || args.empty() || before(pointer, args.data()) || !before(pointer, args.data() + args.size()))
    return -1;
  return pointer - args.data();
}

// Points the operand pointers that addressed `from` at the same arguments of the command's own.
void RebaseOwnOperands(EventCommand& command, const std::vector<int32_t>& from) {
  for (int32_t*& pointer : command.operandPointers) {
    std::ptrdiff_t index = OwnArgumentIndex(pointer, from);
    // A pointer at other.args[2] becomes &args[2] of this command; pointers outside `from` keep
    // their target.
    if (index >= 0) pointer = &command.args[static_cast<size_t>(index)];
  }
}

}  // namespace

EventCommand::EventCommand(const EventCommand& other)
    : args(other.args),
      indent(other.indent),
      strings(other.strings),
      moveRoutes(other.moveRoutes),
      jumpList(other.jumpList),
      operandPointers(other.operandPointers) {
  // Without this step the copy's pointers would still address other's args and would dangle once
  // other is destroyed.
  RebaseOwnOperands(*this, other.args);
}

EventCommand& EventCommand::operator=(const EventCommand& other) {
  if (this == &other) return *this;
  args = other.args;
  indent = other.indent;
  strings = other.strings;
  moveRoutes = other.moveRoutes;
  jumpList = other.jumpList;
  operandPointers = other.operandPointers;
  RebaseOwnOperands(*this, other.args);
  return *this;
}

// Pointers match when both address the same index of their own command's args, or both point
// outside their args at the same address.
bool SameOperandPointers(const EventCommand& a, const EventCommand& b) {
  if (a.operandPointers.size() != b.operandPointers.size()) return false;
  for (size_t i = 0; i < a.operandPointers.size(); ++i) {
    std::ptrdiff_t x = OwnArgumentIndex(a.operandPointers[i], a.args);
    std::ptrdiff_t y = OwnArgumentIndex(b.operandPointers[i], b.args);
    // Since x == y at this point, x < 0 means both pointers are outside, so only their raw
    // addresses can be compared.
    if (x != y || (x < 0 && a.operandPointers[i] != b.operandPointers[i])) return false;
  }
  return true;
}

EventCommand MakeEndCommand() {
  EventCommand end;
  end.args[0] = EventCommand::kEndCode;
  return end;
}

void TerminateCommandList(std::vector<EventCommand>& commands) {
  if (commands.empty()) {
    commands.push_back(MakeEndCommand());
    return;
  }
  EventCommand& last = commands.back();
  // The last command is overwritten rather than appended to, so the last command read becomes the
  // end command; an empty args list first gets a slot for the code.
  if (last.args.empty()) last.args.push_back(0);
  last.args[0] = EventCommand::kEndCode;
}

bool ReadMoveCommand(MoveCommand& command, DataFileCursor& cursor) {
  command.code = cursor.ReadByte();
  int argCount = cursor.ReadByte();
  if (!cursor.CheckCount(argCount, 4)) return false;
  command.args.assign(static_cast<size_t>(argCount), 0);
  for (int32_t& arg : command.args) arg = cursor.ReadInt32();
  size_t length = cursor.ReadByte();
  if (!cursor.CheckCount(static_cast<int64_t>(length), 1)) return false;
  const auto& buffer = cursor.Buffer();
  const char* start = reinterpret_cast<const char*>(buffer.data() + cursor.Position());
  // The text is the bytes up to the first NUL within `length`, but the cursor skips all of
  // `length`, so the trailing 0 that Write adds is consumed.
  command.text.assign(start, length == 0 ? 0 : strnlen(start, length));
  cursor.Skip(static_cast<int64_t>(length));
  return !cursor.Failed();
}

bool ReadMoveRoute(MoveRoute& route, DataFileCursor& cursor) {
  // The k-th byte read lands in bytes[kRouteByteOrder[k]]: the first goes to bytes[1] and the
  // fourth to bytes[0].
  for (int index : kRouteByteOrder) route.bytes[index] = cursor.ReadByte();
  int32_t count = cursor.ReadInt32();
  if (cursor.Failed() || count > MoveRoute::kMaxCommands) return false;
  if (!cursor.CheckCount(count, kMinMoveCommandBytes)) return false;
  // Commands are built in a local vector and moved in only on success, so a failed read leaves
  // route.commands as it was.
  std::vector<MoveCommand> commands(static_cast<size_t>(count));
  for (MoveCommand& command : commands)
    if (!ReadMoveCommand(command, cursor)) return false;
  route.commands = std::move(commands);
  return true;
}

bool ReadMoveCommand(MoveCommand& command, SaveStream& stream) {
  uint8_t argCount = 0, length = 0;
  if (!stream.ReadByte(command.code) || !stream.ReadByte(argCount) || !stream.CheckCount(argCount, 4))
    return false;
  command.args.assign(argCount, 0);
  for (int32_t& arg : command.args)
    if (!stream.ReadInt32(arg)) return false;
  if (!stream.ReadByte(length) || !stream.CheckCount(length, 1)) return false;
  std::string text(length, '\0');
  // Bytes are read one at a time, so a short stream fails at the first missing byte.
  for (char& c : text) {
    uint8_t b = 0;
    if (!stream.ReadByte(b)) return false;
    c = static_cast<char>(b);
  }
  text.resize(strnlen(text.data(), text.size()));
  command.text = std::move(text);
  return true;
}

bool ReadMoveRoute(MoveRoute& route, SaveStream& stream) {
  for (int index : kRouteByteOrder)
    if (!stream.ReadByte(route.bytes[index])) return false;
  int32_t count = 0;
  if (!stream.ReadInt32(count)) return false;
  // No writer stores more: the rest of the save would be read misaligned, so it is damaged.
  if (count > MoveRoute::kMaxCommands) {
    // Setting overrun reports the damage through the stream the same way a shortfall does.
    stream.overrun = true;
    return false;
  }
  if (!stream.CheckCount(count, kMinMoveCommandBytes)) return false;
  std::vector<MoveCommand> commands(static_cast<size_t>(count));
  for (MoveCommand& command : commands)
    if (!ReadMoveCommand(command, stream)) return false;
  route.commands = std::move(commands);
  return true;
}

void MoveCommand::Write(SaveStream& stream) const {
  size_t argCount = std::min(args.size(), kMaxSavedArgs);
  stream.WriteByte(code);
  stream.WriteByte(static_cast<uint8_t>(argCount));
  for (size_t i = 0; i < argCount; ++i) stream.WriteInt32(args[i]);
  // The text ends at its first NUL when read back, so nothing after one is worth writing.
  size_t length = std::min(strnlen(text.data(), text.size()), kMaxSavedTextBytes);
  // The length byte counts the trailing 0: the text "ab" is written as 3, 'a', 'b', 0 and is read
  // back as "ab".
  stream.WriteByte(static_cast<uint8_t>(length + 1));
  for (size_t i = 0; i < length; ++i) stream.WriteByte(static_cast<uint8_t>(text[i]));
  stream.WriteByte(0);
}

void MoveRoute::Write(SaveStream& stream) const {
  for (int index : kRouteByteOrder) stream.WriteByte(bytes[index]);
  // Commands past kMaxCommands are not written, so the stored count matches what follows and stays
  // within the limit ReadMoveRoute accepts.
  int32_t count = static_cast<int32_t>(std::min<size_t>(commands.size(), kMaxCommands));
  stream.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) commands[static_cast<size_t>(i)].Write(stream);
}

bool ReadEventCommand(EventCommand& command, DataFileCursor& cursor) {
  int argCount = cursor.ReadSignedByte();
  if (!cursor.CheckCount(argCount, 4)) return false;
  command.args.assign(static_cast<size_t>(argCount), 0);
  for (int32_t& arg : command.args) arg = cursor.ReadInt32();
  // The indent is a signed byte, so only a negative one lies outside the branch levels.
  command.indent = cursor.ReadSignedByte();
  // Failing the cursor here makes the check on the next line return false before any strings are
  // read.
  if (command.indent < 0) cursor.SetFailed();
  int stringCount = cursor.ReadSignedByte();
  if (cursor.Failed() || !cursor.CheckCount(stringCount, 4)) return false;
  command.strings.assign(static_cast<size_t>(stringCount), std::string());
  for (std::string& text : command.strings) text = cursor.ReadString();
  command.moveRoutes.clear();
  // A flag byte of 1 or more means one move route follows; a command holds at most one.
  if (cursor.ReadSignedByte() >= 1) {
    command.moveRoutes.emplace_back();
    if (!ReadMoveRoute(command.moveRoutes.back(), cursor)) return false;
  }
  return !cursor.Failed();
}

bool ReadCommandList(std::vector<EventCommand>& commands, int32_t count, DataFileCursor& cursor) {
  // A count that the cursor cannot hold leaves a list holding only the end command.
  if (!cursor.CheckCount(count, kMinEventCommandBytes)) {
    commands.clear();
    TerminateCommandList(commands);
    return false;
  }
  // Every slot starts as a fresh default command, so the commands after a failed read keep their
  // defaults.
  commands.assign(static_cast<size_t>(count), EventCommand());
  bool ok = true;
  for (EventCommand& command : commands)
    if (!ReadEventCommand(command, cursor)) {
      ok = false;
      break;
    }
  // Even a list that failed half-way ends with the end command, so nothing can run off it.
  TerminateCommandList(commands);
  return ok;
}
