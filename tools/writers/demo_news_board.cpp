/*
 * Builds the news board's map event. Its script downloads the news into a string variable, waits,
 * and branches on the download result: success shows the news through the string-variable escape,
 * while failure copies the result and HTTP status into normal variables and shows them.
 * AddNewsFiles puts the same text into the archive at the path the local server hands out.
 */
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_news_board.h"

#include <algorithm>
#include <string>

#include "data/database.h"
#include "data/event_command_code.h"
#include "data/map_data.h"
#include "tools/writers/demo_game_writer.h"

namespace demo {
namespace {

namespace Code = CommandCode;

// System variable n is addressed as this base plus n, so the result and status are read from
// 9000048 and 9000051.
constexpr int32_t kSystemVariable0 = 9000000;
constexpr int kResultSystemVariable = 48;
constexpr int kStatusSystemVariable = 51;
constexpr int32_t kKeepInMemoryAndWait = 1 | 2;
constexpr int32_t kTextIsUtf8 = 256;  // the demo's data is UTF-8: the text is taken as it comes

// target := the value of variable `source`.
EventCommand Copy(int32_t target, int32_t source, int indent) {
  return Command({Code::kVariableOperation, target, source, 0, 0}, {}, indent);
}

}  // namespace

MapEventRecord NewsBoardEvent(const std::vector<MapEventRecord>& existing) {
  // String variables sit at 3000000 plus their number, so 3000050 gives "50" for the \s[50]
  // escape; below, normal variables likewise drop their 2000000 base.
  const std::string newsSlot = std::to_string(kNewsVariable - 3000000);
  std::vector<EventCommand> commands = {
      Command({Code::kInternet, kKeepInMemoryAndWait, kNewsVariable, kTextIsUtf8}, {kNewsUrl, ""}),
      // 1 = the download finished; anything else failed.
      Command({Code::kBranchOnVariables, 1, kSystemVariable0 + kResultSystemVariable, 1, 2 | 0x10}),
      Command({Code::kCaseLabel, 1}),
      Command({Code::kShowMessage}, {"News board:\n\\s[" + newsSlot + "]"}, 1),
      Command({Code::kElseLabel, 0}),
      Copy(kNewsResultVariable, kSystemVariable0 + kResultSystemVariable, 1),
      Copy(kNewsStatusVariable, kSystemVariable0 + kStatusSystemVariable, 1),
      Command({Code::kShowMessage},
           {"The news board is blank.\nResult \\v[" + std::to_string(kNewsResultVariable - 2000000) +
            "], HTTP status \\v[" + std::to_string(kNewsStatusVariable - 2000000) +
            "]\nStart tools/serve_folder on Data/News."},
           1),
      Command({Code::kBranchEnd}),
      MakeEndCommand(),
  };
  return TalkedToChipEvent(existing, "News board", kNewsBoardX, kNewsBoardY, kChipSign, std::move(commands));
}

void AddNewsFiles(std::vector<ArchiveInputFile>& files) {
  std::string text = kNewsText;
  // The string's bytes go into the file unchanged, with no terminator.
  files.push_back({kNewsFile, std::vector<uint8_t>(text.begin(), text.end())});
}

}  // namespace demo
