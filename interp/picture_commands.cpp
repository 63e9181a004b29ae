// The picture command (150): its arguments go to the picture range forms through a reader that
// reads operands as this interpreter does.
#include "data/event_command.h"
#include "interp/event_interpreter.h"
#include "present/picture/picture_command.h"

namespace {

class InterpreterPictureReader : public PictureCommandReader {
 public:
  explicit InterpreterPictureReader(EventInterpreter& interpreter) : interpreter_(interpreter) {}
  int32_t Read(int32_t operand) override { return interpreter_.ReadVariable(operand); }
  std::string NameFromVariable(int32_t id, bool) override { return interpreter_.ReadString(id); }
  std::string ExpandText(const std::string& text) override { return text; }

 private:
  EventInterpreter& interpreter_;
};

}  // namespace

bool EventInterpreter::CmdPicture() {
  if (currentCommand == nullptr) return true;
  InterpreterPictureReader reader(*this);
  RunPictureCommand(*currentCommand, reader);
  return true;
}
