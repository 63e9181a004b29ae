// The code conversions over arbitrary bytes: they always end, and the one-pass conversion to
// escapes gives what a search from the start for each code gives.
#include <cstdint>
#include <string>

#include "present/text/text_conversions.h"
#include "data/save_stream.h"
#include "tests/fuzz/fuzz_text_seeds.h"

namespace {

// The conversion as written: find the first 01 02 (else 01 05) from the start each time.
std::string SearchEachTime(std::string text) {
  for (;;) {
    size_t p = text.find(std::string("\x01\x02", 2));
    if (p != std::string::npos) {
      std::string escape;
      if (p + 2 < text.size()) {
        std::string one = ConvertCodesToEscapes(text.substr(p, 3));
        escape = one;
      }
      text.replace(p, std::min<size_t>(3, text.size() - p), escape);
      continue;
    }
    p = text.find(std::string("\x01\x05", 2));
    if (p == std::string::npos) return text;
    text.erase(p, std::min<size_t>(6, text.size() - p));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteTextSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string escapes = ConvertCodesToEscapes(text);
  if (size <= 4096 && escapes != SearchEachTime(text)) __builtin_trap();
  ConvertCodesAndNewlinesToEscapes(text);
  RestoreBackslashCodes(text);
  UpgradeLegacyTextCodes(text);
  return 0;
}
