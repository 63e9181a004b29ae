// File operation, restart, abort of the main run and system operation. Every path a
// script names stays inside the game folder, and no write, copy or deletion reaches the game's
// own files; copies never destroy the file they would replace.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/save_files.h"
#include "interp/script_text.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "platform/dx.h"
#include "platform/path_layer.h"
#include "platform/system_services.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "present/text/message_parser.h"
#include "present/text/text_conversions.h"
#include "services/error_report.h"
#include "services/frame_state.h"
#include "services/path_utils.h"
#include "services/shell_requests.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "state/system_state.h"

namespace {

constexpr const char kScreenshotFailedMessage[] = "スクリーンショットの保存に失敗しました.";
constexpr const char kCopyFailedMessage[] = "ファイルのコピーに失敗しました。";
constexpr const char kDataFolderMessage[] = "Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。";
// The image list's entry numbers stop here: chips and autotiles never need more, and a larger
// number would size the list by the script's whim.
constexpr int kMaxImageListNumber = 65535;

// A script text that names a file or folder: value escapes expanded, display escapes kept.
std::string ExpandFileText(const EventInterpreter& run, const std::string& text) {
  MessageParseArgs args;
  args.mapEventId = run.mapEventId;
  args.commonEventId = run.commonEventId;
  args.mapId = run.startMapId;
  args.valuesOnly = true;
  return ConvertCodesToEscapes(ParseMessageCodes(args, text));
}

void ReportOutside(const std::string& path) {
  ShowErrorOverlay(true, LookupMessage(kOutsideMessage), path, DescribeProcessingPoint());
}

// The path on disk of a name relative to the executable folder.
std::string DiskPath(const std::string& name) { return platform::ResolvePath(gStartup.exeFolder + name); }

bool SameFile(const std::string& a, const std::string& b) {
  return platform::NormalizePath(DiskPath(a)) == platform::NormalizePath(DiskPath(b));
}

// Creates the last folder of `name` only; its parent must exist. Failures are silent.
void CreateOneFolder(const std::string& name) {
  std::string path = platform::NormalizePath(gStartup.exeFolder + name);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string parent, last;
  platform::SplitFolder(path, &parent, &last);
  if (last.empty() || !platform::DirectoryExists(parent)) return;
  platform::CreateDirectories(path);
}

// Pictures and cached images that showed the file load it anew. A picture names files relative to
// the game folder, so a name inside it is released without that prefix as well.
void ReleaseScreenshotFile(const std::string& name) {
  std::string key = ReplaceAll(name, "\\", "/");
  if (key.compare(0, gStartup.gameFolder.size(), gStartup.gameFolder) != 0) {
    ReleaseImageFile("../" + key);
    return;
  }
  ReleaseImageFile(key);
  if (!gStartup.gameFolder.empty()) ReleaseImageFile(key.substr(gStartup.gameFolder.size()));
}

// True when the name lies in the game's data folder (any letter case, either separator).
bool InGameFolder(const std::string& name) {
  if (gStartup.gameFolder.empty()) return false;
  return platform::FolderHolds(platform::NormalizePath(DiskPath(gStartup.gameFolder)),
                               platform::NormalizePath(DiskPath(name)));
}

// A decimal integer from the start of the piece (optional sign, digits; none gives 0), held to
// the int range.
int ReadLeadingInt(std::string_view piece) {
  size_t i = 0;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  int64_t value = 0;
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
    value = value * 10 + (piece[i] - '0');
    if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// The piece of `rest` up to `separator`; the rest moves past it, or to the end without one.
std::string_view CutPiece(std::string_view* rest, char separator) {
  size_t at = rest->find(separator);
  std::string_view piece = rest->substr(0, at);
  *rest = at == std::string_view::npos ? std::string_view() : rest->substr(at + 1);
  return piece;
}

// "RESET", or name "=>" number "," x "," y "/" frames "," duration: entry number + 1 of the
// image list, and the tile images are loaded anew.
void SetImageListEntry(const std::string& text) {
  TileImageList& list = gSystemState.tileImageList;
  if (text == "RESET") {
    list = TileImageList();
    return;
  }
  size_t arrow = text.find("=>");
  if (arrow == std::string::npos) {
    ShowErrorOverlay(true, "[MapSetting Error] Not found \"=>\"", DescribeProcessingPoint(), "");
    return;
  }
  std::string name = text.substr(0, arrow);
  std::string_view rest = std::string_view(text).substr(arrow + 2);
  int number = ReadLeadingInt(CutPiece(&rest, ','));
  int x = ReadLeadingInt(CutPiece(&rest, ','));
  int y = ReadLeadingInt(CutPiece(&rest, '/'));
  int frames = ReadLeadingInt(CutPiece(&rest, ','));
  int duration = ReadLeadingInt(CutPiece(&rest, ','));
  if (number <= 0) return;
  if (number > kMaxImageListNumber) {
    ShowErrorOverlay(true, "[MapSetting Error] Number above " + std::to_string(kMaxImageListNumber), text,
                     DescribeProcessingPoint());
    return;
  }
  if (!IsSafeRelativePath(name, true)) {
    ReportOutside(name);
    return;
  }
  list.Store(static_cast<size_t>(number) + 1, name, x, y, frames, duration);
  gScreen.tileSetReloadRequested = true;
}

// The pending saves and "Game.ini" are written and the shell lets go of what it holds; then the
// program runs anew with its original arguments.
[[noreturn]] void RestartGame() {
  FlushPendingSaves();
  ReleaseShellForRestart();
  platform::RestartProgram();
}

}  // namespace


bool EventInterpreter::CmdFileOperation() {
  const EventCommand& c = *currentCommand;
  const int operation = c.Arg(1);
  if (operation == 5) {
    // Owed waits add up without wrapping; the frame loop pays them once.
    int64_t sum = int64_t{gFrameState.extraFrameWaitMs} + ReadVariable(c.Arg(2));
    gFrameState.extraFrameWaitMs = static_cast<int>(sum < 0 ? 0 : sum > INT_MAX ? INT_MAX : sum);
    return true;
  }
  if (operation < 0 || operation > 4) return true;
  const std::string name = ExpandFileText(*this, c.String(0));
  if (!IsSafeRelativePath(name, true)) {
    ReportOutside(name);
    return true;
  }
  switch (operation) {
    case 0:
    case 4: {
      if (IsGameFile(name)) {
        ReportOutside(name);
        break;
      }
      const std::string path = gStartup.exeFolder + name;
      int result = operation == 0 ? DxSaveScreenJpeg(0, 0, gScreenFacts.width, gScreenFacts.height, path.c_str(), 85, 1)
                                  : DxSaveScreenPng(0, 0, gScreenFacts.width, gScreenFacts.height, path.c_str(), 6);
      if (result == -1) {
        ShowErrorOverlay(true, LookupMessage(kScreenshotFailedMessage), name, DescribeProcessingPoint());
      } else {
        ReleaseScreenshotFile(name);
      }
      break;
    }
    case 1:
      CreateOneFolder(name);
      break;
    case 2: {
      const std::string destination = ExpandFileText(*this, c.String(1));
      if (!IsSafeRelativePath(destination, true) || IsGameFile(destination)) {
        ReportOutside(destination);
        break;
      }
      // The copy is written beside the destination and renamed over it: a missing source, or a
      // copy onto itself, leaves the destination as it was.
      if (SameFile(name, destination) || !platform::CopyFile(gStartup.exeFolder + name, gStartup.exeFolder + destination, true)) {
        ShowErrorOverlay(true, LookupMessage(kCopyFailedMessage), name + " => " + destination,
                         DescribeProcessingPoint());
      }
      break;
    }
    case 3:
      if (InGameFolder(name)) {
        ShowErrorOverlay(true, LookupMessage(kDataFolderMessage), name, DescribeProcessingPoint());
        break;
      }
      if (IsGameFile(name)) {
        ReportOutside(name);
        break;
      }
      platform::DeleteFile(gStartup.exeFolder + name);
      break;
  }
  return true;
}

bool EventInterpreter::CmdRestartGame() { RestartGame(); }

bool EventInterpreter::CmdAbortMainEvent() {
  if (gMainInterpreter.IsRunning()) gMainEventAbortRequest = 1;
  return true;
}

bool EventInterpreter::CmdSystemOperation() {
  const EventCommand& c = *currentCommand;
  // The folder, screenshot and copy operations keep to the game folder too, and what they write
  // is none of the game's own files; a refusal is reported in test play and passes silently
  // otherwise, as their failures do.
  auto refused = [](const std::string& path, bool written) {
    if (IsSafeRelativePath(path, true) && !(written && IsGameFile(path))) return false;
    if (gStartup.testPlay) ReportOutside(path);
    return true;
  };
  switch (c.Arg(1)) {
    case 14:
      RestartGame();
    case 16:
      if (!refused(c.String(0), false)) CreateOneFolder(c.String(0));
      break;
    case 17: {
      const std::string name = ExpandFileText(*this, c.String(0));
      if (!refused(name, true)) DxSaveScreenJpeg(0, 0, gScreenFacts.width, gScreenFacts.height, (gStartup.exeFolder + name).c_str(), 95, 1);
      break;
    }
    case 18: {
      const std::string text = ExpandFileText(*this, c.String(0));
      size_t split = text.find(">>");
      if (split == std::string::npos) {
        ShowErrorOverlay(true, "[Copy Error] Not found \">>\"", DescribeProcessingPoint(), "");
        break;
      }
      const std::string source = text.substr(0, split);
      const std::string destination = text.substr(split + 2);
      if (refused(source, false) || refused(destination, true) || SameFile(source, destination)) break;
      platform::CopyFile(gStartup.exeFolder + source, gStartup.exeFolder + destination, true);
      break;
    }
    case 20:
      SetImageListEntry(ExpandFileText(*this, c.String(0)));
      break;
    default:
      break;
  }
  return true;
}
