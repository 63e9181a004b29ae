// The escape scanner and the parser over arbitrary bytes, in both modes, with affixes and the
// "@" line.
#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "present/text/message_parser.h"
#include "present/text/text_codes.h"
#include "tests/fuzz/fuzz_text_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The escapes read the variable store, as in the game.
  InstallShellHooks();
  WriteTextSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<int> kinds, positions;
  for (bool valuesOnly : {false, true}) {
    kinds.clear();
    positions.clear();
    TokenizeMessageCodes(text, valuesOnly, kinds, positions);
    for (size_t i = 1; i < positions.size(); ++i) {
      if (positions[i] <= positions[i - 1]) __builtin_trap();
    }
    std::string prefix = "\\c[1]", suffix = "\\^";
    MessageParseArgs args;
    args.valuesOnly = valuesOnly;
    args.affixes = !valuesOnly;
    args.prefix = &prefix;
    args.suffix = &suffix;
    args.atPrefix = true;
    std::string parsed = ParseMessageCodes(args, text);
    if (parsed.size() > kParsedTextLimit + text.size() + 64) __builtin_trap();
  }
  return 0;
}
