// The archive reader over arbitrary bytes: the table decode, lookups, the decoding of every
// file, the listing and the in-place decryption walk of a memory image.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/archive_compression.h"
#include "data/archive_probe_file.h"
#include "data/archive_reader.h"
#include "tools/writers/archive_writer.h"

namespace {
// Every seed is packed with this key text, and every input is opened with it, so the seeds'
// encrypted tables and files decode, and mutations of them get past the opening checks.
const char* kKey = "FuzzKey";
const char* kPaths[] = {"BasicData/Game.dat", "BasicData/DataBase.dat", "Map/Sub/A.mps", "x.txt"};
}  // namespace

// Writes seeds only when GRUX_FUZZ_SEED_DIR is set and the folder is empty, so an existing corpus
// is kept.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (!dir || !std::filesystem::is_empty(dir)) return 0;
  std::vector<ArchiveInputFile> files;
  // File i holds 300 + 900 * i copies of the byte 'a' + i, giving sizes 300, 1200, 2100 and 3000.
  for (const char* p : kPaths) files.push_back({p, std::vector<uint8_t>(300 + files.size() * 900, static_cast<uint8_t>('a' + files.size()))});
  files[1].bytes[5] = 0;
  int n = 0;
  // Four codings times two table choices give eight seeds, seed0 to seed7.
  for (ArchiveCoding coding : {ArchiveCoding::Stored, ArchiveCoding::Lz, ArchiveCoding::Huffman, ArchiveCoding::LzHuffman})
    for (bool compressTable : {true, false}) {
      ArchivePackOptions o;
      o.keyText = kKey;
      o.files = coding;
      o.compressTable = compressTable;
      o.huffmanKb = 1;
      auto file = PackArchive(files, o);
      std::ofstream(std::string(dir) + "/seed" + std::to_string(n++), std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The in-place decryption walk writes into the image, and libFuzzer's input is read-only, so the
  // archive is opened on a copy.
  std::vector<uint8_t> image(data, data + size);
  ArchiveState state;
  if (OpenArchiveFromMemory(state, image.data(), image.size(), false, false, kKey, "fuzz") == 0) {
    std::vector<uint8_t> out;
    for (const char* p : kPaths) {
      ArchiveEntryRef ref;
      if (FindArchiveFileEntry(state, p, &ref)) ArchiveFileInitialize(state, ref, &out);
    }
    std::vector<DxFindData> found;
    ArchiveFindFiles(state, "*", &found);
    // A pattern with a parent step, to reach the listing's path handling.
    ArchiveFindFiles(state, "Map/Sub/../*", &found);
    CloseArchive(state);
  }
  // The bare decoders on the same bytes.
  std::vector<uint8_t> out(4096);
  DecodeArchiveLz(data, size, out.data(), out.size());
  CountArchiveLzOutput(data, size);
  DecodeArchiveHuffman(data, size, out.data(), out.size());
  ClassifyArchiveHeader(data, size);
  return 0;
}
