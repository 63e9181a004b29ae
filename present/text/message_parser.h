// Expansion of the escapes an author writes in a text: value escapes become text, display
// escapes become control codes, carriage returns go.
#pragma once
#include <cstddef>
#include <string>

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
