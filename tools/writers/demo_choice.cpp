// The sign's choice: after its greeting the sign asks where to go, with three rows and a
// separate cancel case, each case answering with a message that starts with its own icon; and
// the choice cursor, a nine-piece image per animation frame with the frames stacked vertically.
#include <string>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"

namespace {

using CommandCode::kShowChoices;
using CommandCode::kShowMessage;
constexpr int32_t kCase = CommandCode::kCaseLabel;
constexpr int32_t kCasesEnd = CommandCode::kBranchEnd;
// Cancel setting 0 (bits 4..7 of the choice command's first argument): a case of its own.
constexpr int32_t kSeparateCancel = 0 << 4;

}  // namespace

RgbaImage DemoChoiceCursor() {
  using demo::kChoiceCursorFrames;
  using demo::kChoiceCursorSize;
  RgbaImage image(kChoiceCursorSize, kChoiceCursorSize * kChoiceCursorFrames, 0);
  for (int f = 0; f < kChoiceCursorFrames; ++f) {
    int top = f * kChoiceCursorSize;
    // A bright rim around a deeper fill; the second frame is a shade darker.
    uint32_t rim = f == 0 ? 0xFFFF50FFu : 0xFFF040F0u;
    uint32_t fill = f == 0 ? 0xFFE000E0u : 0xFFD000D0u;
    image.FillRect(0, top, kChoiceCursorSize, kChoiceCursorSize, rim);
    image.FillRect(2, top + 2, kChoiceCursorSize - 4, kChoiceCursorSize - 4, fill);
  }
  return image;
}

std::vector<EventCommand> DemoSignCommands() {
  using namespace demo;
  return {
      Line(0, {kShowMessage}, {kSignText}),
      Line(0, {kShowChoices, 3 | kSeparateCancel}, {kSignChoiceRows[0], kSignChoiceRows[1], kSignChoiceRows[2]}),
      Line(0, {kCase, 2}),
      Line(1, {kShowMessage}, {kSignAnswers[0]}),
      Line(0, {kCase, 3}),
      Line(1, {kShowMessage}, {kSignAnswers[1]}),
      Line(0, {kCase, 4}),
      Line(1, {kShowMessage}, {kSignAnswers[2]}),
      Line(0, {kCase, 0}),
      Line(1, {kShowMessage}, {kSignAnswers[3]}),
      Line(0, {kCasesEnd}),
  };
}
