// The picture command (150): its arguments go to the picture range forms through a reader that
// reads operands as this interpreter does.
#include "data/event_command.h"
#include "interp/event_interpreter.h"
#include "interp/script_text.h"
#include "present/picture/picture_command.h"
#include "present/text/text_conversions.h"

namespace {

class InterpreterPictureReader : public PictureCommandReader {
 public:
  explicit InterpreterPictureReader(EventInterpreter& interpreter) : interpreter_(interpreter) {}
  int32_t Read(int32_t operand) override { return interpreter_.ReadVariable(operand); }
  // A string variable may hold parsed text: its codes go back to escapes, so that a name built
  // by string operations finds the same file (or shape) as the name written in the command.
  std::string NameFromVariable(int32_t id, bool newlines) override {
    std::string name = interpreter_.ReadString(id);
    return newlines ? ConvertCodesAndNewlinesToEscapes(std::move(name)) : ConvertCodesToEscapes(std::move(name));
  }
  std::string ExpandText(const std::string& text) override { return ExpandScriptText(interpreter_, text); }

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
