/*
 * Runs the state's block writer twice on one stream, first in a measuring pass and then in a
 * writing pass.
 */
#include "tools/writers/system_state_writer.h"

#include "data/save_stream.h"

std::vector<uint8_t> WriteSystemStateBlock(const SystemState& state, int version) {
  SaveStream stream;
  stream.BeginMeasure();
  state.WriteBlock(stream, version);
  stream.BeginWrite();
  state.WriteBlock(stream, version);
  // Only the bytes up to the write position are returned.
  return std::vector<uint8_t>(stream.Buffer().begin(), stream.Buffer().begin() + stream.Position());
}
