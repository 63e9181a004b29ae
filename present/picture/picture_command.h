// The picture command of event scripts: decodes its arguments and calls the range forms.
#pragma once
#include <cstdint>
#include <string>

struct EventCommand;

// What the command needs from the interpreter that runs it.
class PictureCommandReader {
 public:
  virtual ~PictureCommandReader() = default;
  // A variable-or-value operand.
  virtual int32_t Read(int32_t operand) = 0;
  // The name held by string variable `id`, its codes written back as escapes (line breaks too).
  virtual std::string NameFromVariable(int32_t id, bool newlines) = 0;
  // A string picture's text with its escapes expanded.
  virtual std::string ExpandText(const std::string& text) = 0;
};

void RunPictureCommand(const EventCommand& command, PictureCommandReader& reader);
// The debug window's picture-watch lines of a command that acts at once on pictures first..last:
// one per watched number, with `operation` as its text.
void LogWatchedPictures(int first, int last, const std::string& operation);
