// Expansion of the escapes an author writes in a text: value escapes become text, display
// escapes become control codes, carriage returns go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Where the escapes read and write script variables: the interpreter's variable store hands
// itself in at start-up. Without a source numbers read 0 and texts "".
struct TextVariableSource {
  int32_t (*getNumber)(int32_t id) = nullptr;
  std::string (*getString)(int32_t id) = nullptr;
  void (*setNumber)(int32_t id, int32_t value) = nullptr;
  // The map the next map-self-variable read uses (that read clears it).
  void (*setMapOverride)(int mapId) = nullptr;
};
void SetTextVariableSource(const TextVariableSource& source);

struct MessageParseArgs {
  int mapEventId = -1;     // whose self variables "\self[n]" reads
  int commonEventId = -1;  // whose self variables "\cself[n]" reads
  int mapId = -1;          // the map of "\self[n]"
  bool valuesOnly = false;  // only the value escapes; everything else stays as written
  bool affixes = false;     // prefix + text + suffix before anything is expanded
  const std::string* prefix = nullptr;  // absent adds nothing
  const std::string* suffix = nullptr;
  bool atPrefix = false;  // an "@n" first line sets system variable 0 and is removed
};

// Inserted text stops growing the result beyond this size (one report per call).
constexpr size_t kParsedTextLimit = size_t{64} << 20;

std::string ParseMessageCodes(const MessageParseArgs& args, std::string text);

// The file name or text of picture n, "<<NotFound>>" when there is no such picture.
std::string GetPictureFileName(int number);
