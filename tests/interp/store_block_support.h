// A save block of one variable store read into another, as loading a save does: the reader sizes
// the target's lists by the block's counts, so larger counts move the target's storage.
#pragma once
#include <cstdint>
#include <vector>

#include "data/save_stream.h"
#include "interp/variable_store.h"

inline bool LoadStoreBlock(VariableStore& from, VariableStore& into) {
  gSaveStream.BeginMeasure();
  from.Write(gSaveStream);
  gSaveStream.BeginWrite();
  from.Write(gSaveStream);
  std::vector<uint8_t> bytes(gSaveStream.Buffer().begin(), gSaveStream.Buffer().begin() + gSaveStream.Position());
  gSaveStream.BeginRead(bytes);
  gSaveStream.overrun = false;
  gSaveStream.version = SaveStream::kWriteVersion;
  gSaveStream.textIsUtf8 = true;
  bool ok = into.Read(gSaveStream, false);
  gSaveStream.Release();
  return ok;
}
