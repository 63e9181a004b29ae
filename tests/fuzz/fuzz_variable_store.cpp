// Fuzzes the variables' save block: a damaged or cut block gives false with the overrun flag, and
// the store never sizes a list beyond what the bytes could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/save_stream.h"
#include "interp/variable_store.h"

namespace {

std::vector<uint8_t> Block(VariableStore& store) {
  SaveStream stream;
  stream.BeginMeasure();
  store.Write(stream);
  stream.BeginWrite();
  store.Write(stream);
  return std::vector<uint8_t>(stream.Buffer().begin(), stream.Buffer().begin() + stream.Position());
}

void WriteSeeds(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) return;
  VariableStore empty{VariableStore::Unsized{}};
  VariableStore full{VariableStore::Unsized{}};
  full.mapSelf = {{}, {{1, 2, 3}, {}}, {{4}}};
  full.variableSets = {{1, 2, 3}, {}, {7}};
  full.stringVariables = {"a", "", "\xE3\x81\x82xyz"};
  full.commonSelfInts = {std::vector<int32_t>(100, 5), {}};
  full.commonSelfStrings = {{"x", "y", "", "", ""}, {}};
  std::vector<std::vector<uint8_t>> seeds = {{}, Block(empty), Block(full)};
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder + "/seed" + std::to_string(i), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
}

size_t Cells(const VariableStore& store) {
  size_t n = store.mapSelf.size() + store.variableSets.size() + store.stringVariables.size() +
             store.commonSelfInts.size() + store.commonSelfStrings.size();
  for (const auto& events : store.mapSelf) {
    n += events.size();
    for (const auto& slots : events) n += slots.size();
  }
  for (const auto& set : store.variableSets) n += set.size();
  for (const auto& slots : store.commonSelfInts) n += slots.size();
  for (const auto& texts : store.commonSelfStrings) n += texts.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("GRUX_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int16_t version : {SaveStream::kWriteVersion, int16_t{110}}) {
    SaveStream stream;
    stream.version = version;
    stream.BeginRead(std::vector<uint8_t>(data, data + size));
    VariableStore store{VariableStore::Unsized{}};
    bool ok = store.Read(stream, false);
    if (ok == stream.overrun) std::abort();
    if (stream.Position() > stream.Size()) std::abort();
    // Every item of a list takes at least one byte of the block, apart from the common events an
    // empty store adds and the room the sets keep.
    if (Cells(store) > 2 * size + 64) std::abort();
  }
  return 0;
}
