// Packs a folder into a data archive:
//   pack_archive [options] FOLDER ARCHIVE
//   --key TEXT | --kind 0|300|314 (the kind's key text) | --no-key
//   --files stored|lz|huffman|both   --plain-table   --huffman-kb N   --code-page N
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "data/archive_format.h"
#include "tools/writers/archive_writer.h"

namespace fs = std::filesystem;

namespace {

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long* out) {
  // Digits only, so a sign, spaces or a hex prefix are refused before stoul sees them; the
  // ten-digit cap bounds what stoul is given, and the range check then rejects, say, 315 for
  // --kind.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  *out = std::stoul(text);
  return *out >= low && *out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  ArchivePackOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's value and moves i past it, so the value is never taken as a positional
    // argument; an option left without a value ends the program with status 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--key") {
      options.keyText = next();
    } else if (a == "--kind") {
      unsigned long kind = 0;
      bool known = ParseNumber(next(), 0, 314, &kind);
      options.kind = static_cast<uint32_t>(kind);
      // Only 0, 300 and 314 map to a key-text selector (10, 11 and 12); any other number in range,
      // such as 5, leaves probe at 0 and is refused.
      int probe = !known ? 0 : options.kind == 0 ? 10 : options.kind == 300 ? 11 : options.kind == 314 ? 12 : 0;
      if (!probe) {
        std::cerr << "kind must be 0, 300 or 314\n";
        return 2;
      }
      // --kind and --key both set keyText, so whichever comes later on the command line wins.
      options.keyText = ArchiveKindKeyText(probe);
    } else if (a == "--no-key") {
      options.keyed = false;
    } else if (a == "--files") {
      std::string v = next();
      if (v != "stored" && v != "lz" && v != "huffman" && v != "both") {
        std::cerr << "--files must be stored, lz, huffman or both\n";
        return 2;
      }
      // Anything that is not stored, huffman or both reaching here is lz, so the last branch maps
      // to Lz.
      options.files = v == "stored" ? ArchiveCoding::Stored : v == "huffman" ? ArchiveCoding::Huffman
                      : v == "both" ? ArchiveCoding::LzHuffman : ArchiveCoding::Lz;
    } else if (a == "--plain-table") {
      options.compressTable = false;
    } else if (a == "--huffman-kb") {
      unsigned long kb = 0;
      if (!ParseNumber(next(), 0, 255, &kb)) {
        std::cerr << "--huffman-kb must be 0..255\n";
        return 2;
      }
      options.huffmanKb = static_cast<uint8_t>(kb);
    } else if (a == "--code-page") {
      unsigned long codePage = 0;
      if (!ParseNumber(next(), 0, 65535, &codePage) || ArchiveCodeUnitWidth(static_cast<uint32_t>(codePage)) < 0) {
        std::cerr << "--code-page must be 932, 936, 949, 950, 1252, 65001, 32764, 1200, 1201, 32766 or 32767\n";
        return 2;
      }
      options.codePage = static_cast<uint32_t>(codePage);
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  // Exactly a folder and an archive path are required; options may come before, between or after
  // them.
  if (positional.size() != 2) {
    std::cerr << "usage: pack_archive [--key TEXT | --kind 0|300|314 | --no-key] [--files stored|lz|huffman|both]\n"
                 "                    [--plain-table] [--huffman-kb N] [--code-page N] FOLDER ARCHIVE\n";
    return 2;
  }
  fs::path root = positional[0];
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::cerr << positional[0] << " is not a folder\n";
    return 1;
  }
  std::vector<ArchiveInputFile> files;
  std::vector<fs::path> paths;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) paths.push_back(e.path());
  // Sorting makes the archive's file order independent of the order the directory walk yields.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    // Names are stored relative to the folder with forward slashes, whatever the platform's
    // separator.
    files.push_back({fs::relative(p, root).generic_string(),
                     std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  std::vector<uint8_t> archive = PackArchive(files, options);
  std::ofstream out(positional[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  // The stream state catches both a file that could not be opened and a failed write.
  if (!out) {
    std::cerr << "cannot write " << positional[1] << "\n";
    return 1;
  }
  std::cout << files.size() << " files, " << archive.size() << " bytes\n";
  return 0;
}
