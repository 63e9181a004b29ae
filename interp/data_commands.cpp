// Save and load (220), one value read from a save (221) and written into one (222). The saving
// itself is the shell's: these commands reach it through the save hooks.
#include <string>

#include "data/save_files.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "present/screen/screen_object.h"
#include "present/text/text_conversions.h"
#include "services/error_report.h"
#include "services/path_utils.h"

namespace {

// A file name taken from a string variable: the backslash codes of the text become plain
// backslashes and a doubled one a single one.
std::string CleanFileName(const std::string& text) {
  std::string name = RestoreBackslashCodes(text);
  for (size_t at = name.find("\\\\"); at != std::string::npos; at = name.find("\\\\", at + 1)) name.erase(at, 1);
  return name;
}

}  // namespace

// Slot and path of a save command: a slot number with the slot prefix, or slot 0 and a file name
// from a string variable. False (after the report) for a name that would leave the game folder
// or name one of the game's own files (a save over the executable would end the game for good).
static bool SaveTarget(EventInterpreter& interpreter, int32_t arg, bool byNumber, int* slot, std::string* path) {
  if (byNumber) {
    *slot = interpreter.ReadVariable(arg);
    *path = kSlotPrefix;
    return true;
  }
  *slot = 0;
  *path = CleanFileName(interpreter.ReadString(arg));
  if (!IsSafeRelativePath(*path, true) || IsGameFile(*path)) {
    ShowErrorOverlay(true, LookupMessage("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                     *path, DescribeProcessingPoint());
    return false;
  }
  return true;
}

namespace {

// The save and the value that reading (221) or writing (222) one value names: args[2] a slot
// when it is a number variable, else a file; args[3] the value's id, or the variable holding it
// when bit 0 of args[4] is set. The slot is read before the id, as scripts see the reads happen.
struct SaveValueTarget {
  int slot = 0;
  std::string path;
  int32_t id = 0;
};

bool DecodeSaveValueTarget(EventInterpreter& interpreter, const EventCommand& command, SaveValueTarget* at) {
  if (!SaveTarget(interpreter, command.Arg(2), gVariables.IsNumeric(command.Arg(2)), &at->slot, &at->path))
    return false;
  at->id = command.ArgCount() >= 5 && (command.Arg(4) & 1) ? interpreter.ReadVariable(command.Arg(3)) : command.Arg(3);
  return true;
}

}  // namespace

bool EventInterpreter::CmdSaveLoad() {
  const EventCommand& command = *currentCommand;
  const SaveHooks& hooks = CurrentSaveHooks();
  FlushPendingSaves();
  int slot = 0;
  std::string path;
  const bool byNumber = ReadString(command.Arg(2)) == "<<ERROR>>";
  if (!SaveTarget(*this, command.Arg(2), byNumber, &slot, &path)) return true;
  switch (command.Arg(1)) {
    case 0:
      if (hooks.saveGame) hooks.saveGame(slot, path);
      break;
    case 1:
      if (isParallel) {
        ShowErrorOverlay(true, LookupMessage("【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                         DescribeProcessingPoint(), "");
        break;
      }
      if (hooks.loadGame && hooks.loadGame(slot, LoadMode::kApply, path)) {
        gScreen.StartTransition();
        gLoadRequested = true;
      }
      break;
    case 2:
      if (hooks.loadGame && hooks.loadGame(slot, LoadMode::kReplay, path)) gLoadRequested = true;
      break;
    default: break;
  }
  return true;
}

bool EventInterpreter::CmdReadSaveData() {
  const EventCommand& command = *currentCommand;
  const SaveHooks& hooks = CurrentSaveHooks();
  SaveValueTarget at;
  if (!DecodeSaveValueTarget(*this, command, &at)) return true;
  const int32_t target = command.Arg(1);
  if (gVariables.IsNumeric(target))
    StoreVariable(target, hooks.peekVariable ? hooks.peekVariable(at.slot, at.id, at.path) : 0);
  else
    StoreString(target, hooks.peekString ? hooks.peekString(at.slot, at.id, at.path) : std::string());
  return true;
}

bool EventInterpreter::CmdWriteSaveData() {
  const EventCommand& command = *currentCommand;
  const SaveHooks& hooks = CurrentSaveHooks();
  SaveValueTarget at;
  if (!DecodeSaveValueTarget(*this, command, &at)) return true;
  const int32_t source = command.Arg(1);
  if (gVariables.IsNumeric(source)) {
    if (hooks.pokeVariable) hooks.pokeVariable(at.slot, at.id, ReadVariable(source), at.path);
  } else if (hooks.pokeString) {
    hooks.pokeString(at.slot, at.id, ReadString(source), at.path);
  }
  return true;
}
