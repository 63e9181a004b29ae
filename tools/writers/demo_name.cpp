// The sign asks the player's name: a prompt line over a dark strip, a text input into one string
// variable, then a greeting that shows the name. Escape is allowed and keeps the name typed before;
// with no name typed yet the sign answers without one rather than greeting an empty name. The
// field opens at once after the sign's own words, so that no window stands between them.
#include <string>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"

namespace {

using CommandCode::kBranchEnd;
using CommandCode::kBranchOnStrings;
using CommandCode::kCaseLabel;
using CommandCode::kElseLabel;
using CommandCode::kShowMessage;
using CommandCode::kStringOperation;
// Source kind 3 (text input), cancel allowed, starting from the name typed before. The operator
// "add" (0x100) keeps that name as the text a cancel puts back; the typed text replaces it.
constexpr int32_t kTextInputFlags = 3 | 0x100 | 0x1000 | 0x2000;

}  // namespace

std::vector<EventCommand> DemoNameCommands() {
  using namespace demo;
  EventCommand strip = ShowRectanglePicture(kNamePromptStrip, kNamePromptX - 10, kNamePromptY - 8, 380, 84, 200, 0x101830);
  EventCommand prompt = ShowCaptionPicture(kNamePromptText, kNamePromptX, kNamePromptY, kNamePrompt);
  EventCommand greet = Command({kShowMessage}, {std::string(kNameGreeting) + "\\s[" + std::to_string(kNameVariable - 3000000) + "]!"});
  greet.indent = 1;
  EventCommand noName = Command({kShowMessage}, {kNoNameAnswer});
  noName.indent = 1;
  return {
      strip,
      prompt,
      Command({kStringOperation, kNameVariable, kTextInputFlags, kNameLength}, {""}),
      ErasePictures(kNamePromptStrip, kNamePromptText),
      // An empty name (Escape before any name was typed) gets no greeting.
      Command({kBranchOnStrings, 1, kNameVariable}, {""}),
      Command({kCaseLabel, 1}),
      noName,
      Command({kElseLabel, 0}),
      greet,
      Command({kBranchEnd}),
  };
}

void AddDemoNameEntry(EventPage& sign) {
  std::vector<EventCommand> asks = DemoNameCommands();
  // Before the end command that closes the list.
  auto end = sign.commands.empty() ? sign.commands.end() : sign.commands.end() - 1;
  sign.commands.insert(end, asks.begin(), asks.end());
  sign.commandCount = static_cast<int32_t>(sign.commands.size());
}
