// Fuzzes the picture list's save block. The first byte picks the save-format version (96 + b %
// 44), the second whether the texts are UTF-8; the rest is the block, read without loading
// images. A damaged or cut block gives false with the overrun flag; the list stays in number
// order and never holds more records than the bytes could.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/save_stream.h"
#include "present/picture/picture_list.h"

namespace {

constexpr int kOldestVersion = 96;
constexpr int kVersions = 44;  // 96..139

std::vector<uint8_t> SeedList() {
  PictureList list;
  list.records.resize(3);
  list.records[0].number = -5;
  list.records[0].fileName = "pic/a.png";
  list.records[0].filters = {{0, 30, 0, 0, 0}, {2, 8}};
  list.records[1].number = 2;
  list.records[1].isString = 1;
  list.records[1].text.sourceText = "Hello \x01\x02\x02\x0e";
  list.records[2].number = 7;
  list.records[2].fileName = "<SCREENSHOT>";
  list.records[2].screenshotKind = 2;
  SaveStream s;
  s.BeginMeasure();
  list.Write(s);
  s.BeginWrite();
  list.Write(s);
  std::vector<uint8_t> out(s.Buffer().begin(), s.Buffer().begin() + s.Position());
  s.Release();
  return out;
}

void WriteSeeds(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) return;
  std::vector<uint8_t> block = SeedList();
  int n = 0;
  for (int version : {104, 114, 124, 134, 136, 139}) {
    std::vector<uint8_t> seed = {static_cast<uint8_t>(version - kOldestVersion), 1};
    seed.insert(seed.end(), block.begin(), block.end());
    std::ofstream out(folder + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("GRUX_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SaveStream stream;
  stream.BeginRead(std::vector<uint8_t>(data + 2, data + size));
  stream.version = static_cast<int16_t>(kOldestVersion + data[0] % kVersions);
  stream.textIsUtf8 = (data[1] & 1) != 0;
  PictureList list;
  bool ok = list.Read(stream, false);
  if (ok == stream.overrun) std::abort();
  if (stream.Position() > stream.Size()) std::abort();
  if (list.records.size() > size / 16 + 1) std::abort();
  for (size_t i = 1; i < list.records.size(); ++i)
    if (list.records[i].number < list.records[i - 1].number) std::abort();
  for (const PictureRecord& r : list.records)
    for (const std::vector<int>& f : r.filters)
      if (f.size() < 5) std::abort();
  stream.Release();
  return 0;
}
