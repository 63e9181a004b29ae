// A save block of one variable store read into another, as loading a save does: the reader sizes
// the target's lists by the block's counts, so larger counts move the target's storage.
#pragma once
#include <cstdint>
#include <vector>

#include "data/save_stream.h"
#include "interp/variable_store.h"

inline bool LoadStoreBlock(VariableStore& from, VariableStore& into) {
  SaveStream stream;
  stream.BeginMeasure();
  from.Write(stream);
  stream.BeginWrite();
  from.Write(stream);
  std::vector<uint8_t> bytes(stream.Buffer().begin(), stream.Buffer().begin() + stream.Position());
  stream.BeginRead(bytes);
  stream.overrun = false;
  stream.version = SaveStream::kWriteVersion;
  stream.textIsUtf8 = true;
  bool ok = into.Read(stream, false);
  stream.Release();
  return ok;
}
