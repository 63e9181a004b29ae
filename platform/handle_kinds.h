// Handle kinds: every library handle carries its kind in bits 24..30, its serial number in
// bits 0..23 (never 0), so one delete operation can route any handle to its owner.
#pragma once

namespace platform {

enum class HandleKind : int {
  None = 0,
  Image = 1,
  File = 2,
  Sound = 3,
  Mask = 4,
  Font = 5,
  SoftImage = 6,
  Movie = 7,
  TextInput = 8,
  Find = 9,
};

constexpr int kHandleSerialBits = 24;
constexpr int kHandleSerialMask = (1 << kHandleSerialBits) - 1;

constexpr int MakeHandle(HandleKind kind, int serial) {
  return (static_cast<int>(kind) << kHandleSerialBits) | (serial & kHandleSerialMask);
}
constexpr HandleKind KindOfHandle(int handle) {
  return handle <= 0 ? HandleKind::None : static_cast<HandleKind>(handle >> kHandleSerialBits);
}
constexpr int SerialOfHandle(int handle) { return handle & kHandleSerialMask; }

// The owner of a kind registers how its handles are deleted; DxDeleteImage and DxDeleteHandle
// forward handles of other kinds here. Returns -1 when no deleter is registered.
using HandleDeleter = int (*)(int handle);
void RegisterHandleDeleter(HandleKind kind, HandleDeleter deleter);
int DeleteHandleByKind(int handle);

}  // namespace platform
