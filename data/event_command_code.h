// The codes of event commands (an `EventCommand`'s args[0]): the plain codes the data files hold,
// and the fast forms the common-event precompiler writes over them. One table for every reader
// and writer: the dispatch, the precompiler, the flow commands and the data-file writers.
#pragma once
#include <cstdint>

namespace CommandCode {
constexpr int32_t kEnd = -1;  // closes every list
constexpr int32_t kNone = 0;
// Messages and debug texts
constexpr int32_t kShowMessage = 101;
constexpr int32_t kShowChoices = 102;
constexpr int32_t kComment = 103;
constexpr int32_t kCloseChoiceWindow = 104;
constexpr int32_t kCloseMessageWindow = 105;
constexpr int32_t kDebugText = 106;
constexpr int32_t kClearDebugText = 107;
// Branches and variables
constexpr int32_t kBranchOnVariables = 111;
constexpr int32_t kBranchOnStrings = 112;
constexpr int32_t kVariableOperation = 121;
constexpr int32_t kStringOperation = 122;
constexpr int32_t kKeyInput = 123;
constexpr int32_t kVariableOperationPlus = 124;
constexpr int32_t kSimulateInput = 125;
constexpr int32_t kSetInputPermissions = 126;
// Media and the screen
constexpr int32_t kTransfer = 130;
constexpr int32_t kSound = 140;
constexpr int32_t kObsoleteVoice = 141;
constexpr int32_t kPicture = 150;
constexpr int32_t kScreenTone = 151;
constexpr int32_t kSetTransition = 160;
constexpr int32_t kPrepareTransition = 161;
constexpr int32_t kRunTransition = 162;
// Loops, ends and waits
constexpr int32_t kLoop = 170;
constexpr int32_t kBreakLoop = 171;
constexpr int32_t kEndEvent = 172;
constexpr int32_t kEraseEvent = 173;
constexpr int32_t kReturnToTitle = 174;
constexpr int32_t kEndGame = 175;
constexpr int32_t kContinueLoop = 176;
constexpr int32_t kFreezeScreen = 177;
constexpr int32_t kUnfreezeScreen = 178;
constexpr int32_t kLoopCount = 179;
constexpr int32_t kWait = 180;
constexpr int32_t kMoveRoute = 201;
constexpr int32_t kWaitForMoveRoutes = 202;
// Calls and labels
constexpr int32_t kCallEvent = 210;
constexpr int32_t kReserveEvent = 211;
constexpr int32_t kLabel = 212;
constexpr int32_t kJumpToLabel = 213;
// Saves, map and data
constexpr int32_t kSaveLoad = 220;
constexpr int32_t kReadSaveData = 221;
constexpr int32_t kWriteSaveData = 222;
constexpr int32_t kSetMoveDuringEvents = 230;
constexpr int32_t kClearMoveDuringEvents = 231;
constexpr int32_t kChangeChipSetting = 240;
constexpr int32_t kChangeTileset = 241;
constexpr int32_t kSetMapChips = 242;
constexpr int32_t kDatabase = 250;
constexpr int32_t kDatabaseCsv = 251;
constexpr int32_t kInsertRemoveData = 252;
constexpr int32_t kInternet = 260;
constexpr int32_t kPartyOperation = 270;
constexpr int32_t kShake = 280;
constexpr int32_t kScroll = 281;
constexpr int32_t kEffect = 290;
constexpr int32_t kCallEventByName = 300;
// Case labels (402 and 421 never take a jump list) and the block ends
constexpr int32_t kCaseLabel = 401;
constexpr int32_t kCaseLabelScan = 402;
constexpr int32_t kElseLabel = 420;
constexpr int32_t kElseLabelScan = 421;
constexpr int32_t kLoopEnd = 498;
constexpr int32_t kBranchEnd = 499;
// System
constexpr int32_t kFileOperation = 1000;
constexpr int32_t kRestartGame = 1001;
constexpr int32_t kAbortMainEvent = 1002;
constexpr int32_t kSystemOperation = 10001;
}  // namespace CommandCode

// The fast forms the precompiler writes over common-event commands: the plain code times 1000
// plus a form number, but for the variable operation. A code the precompiler may write is listed
// in `kAll`, and the dispatch has a case for every entry.
namespace FastCommandCode {
constexpr int32_t kSkipComments = CommandCode::kComment * 1000;                // j[0]: the run's last comment
constexpr int32_t kBranchOnVariables = CommandCode::kBranchOnVariables * 1000;  // + operator 0..6
constexpr int32_t kBreakLoop = CommandCode::kBreakLoop * 1000;                  // j[0]: the loop end
constexpr int32_t kContinueLoop = CommandCode::kContinueLoop * 1000;  // j[0]: the loop head, j[1]: the loop end
constexpr int32_t kSkipEmptyLoop = CommandCode::kLoopCount * 1000;    // j[0]: the loop end
constexpr int32_t kVariableOperation = 210000;  // + 10 x assignment + calculation (not 121000)
constexpr int32_t kDatabaseWrite = CommandCode::kDatabase * 1000 + 100;
constexpr int32_t kDatabaseRead = CommandCode::kDatabase * 1000 + 101;
constexpr int32_t kCase = CommandCode::kElseLabel * 1000;              // j[1]: the next command of its indent
constexpr int32_t kLoopEnd = CommandCode::kLoopEnd * 1000;             // j[0]: the head of an unbounded loop
constexpr int32_t kCountedLoopEnd = CommandCode::kLoopEnd * 1000 + 1;  // j[0]: the head of a counted loop

// The highest operator of the one-condition branch forms (0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 bits).
constexpr int kMaxBranchOperator = 6;

// Whether assignment `a` and calculation `c` have a fast variable-operation form: =, +=, -=, *=
// with +, -, x; /= only with + and - (the precompiler also checks the divisor).
constexpr bool HasVariableOperationForm(int a, int c) {
  return a >= 0 && c >= 0 && ((a <= 3 && c <= 2) || (a == 4 && c <= 1));
}

constexpr int32_t kAll[] = {
    kSkipComments,
    kBranchOnVariables + 0, kBranchOnVariables + 1, kBranchOnVariables + 2, kBranchOnVariables + 3,
    kBranchOnVariables + 4, kBranchOnVariables + 5, kBranchOnVariables + 6,
    kBreakLoop, kContinueLoop, kSkipEmptyLoop,
    kVariableOperation + 0, kVariableOperation + 1, kVariableOperation + 2,
    kVariableOperation + 10, kVariableOperation + 11, kVariableOperation + 12,
    kVariableOperation + 20, kVariableOperation + 21, kVariableOperation + 22,
    kVariableOperation + 30, kVariableOperation + 31, kVariableOperation + 32,
    kVariableOperation + 40, kVariableOperation + 41,
    kDatabaseWrite, kDatabaseRead, kCase, kLoopEnd, kCountedLoopEnd,
};

constexpr bool IsFastCode(int32_t code) {
  for (int32_t fast : kAll)
    if (fast == code) return true;
  return false;
}
}  // namespace FastCommandCode

// The loop heads and loop ends in any form, as the loop and label searches meet them.
namespace CommandCode {
constexpr bool IsCountedLoopHead(int32_t code) { return code == kLoopCount || code == FastCommandCode::kSkipEmptyLoop; }
constexpr bool IsLoopHead(int32_t code) { return code == kLoop || IsCountedLoopHead(code); }
constexpr bool IsLoopEnd(int32_t code) {
  return code == kLoopEnd || code == FastCommandCode::kLoopEnd || code == FastCommandCode::kCountedLoopEnd;
}
}  // namespace CommandCode
