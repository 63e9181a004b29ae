/*
 * Logs and shows error reports through hooks the shell installs, and describes where scripts are
 * running. ShowErrorOverlay does nothing unless the mayShow hook agrees. Otherwise it flushes
 * saves if asked and strips the executable folder from the lines. It then appends them to the log
 * and to stderr and hands them to the present hook. The log sits in the executable folder and
 * takes no more lines once it reaches kErrorLogLimitBytes.
 */
#include "services/error_report.h"

#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/system_services.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"

RunningPoint gRunningPoint;

namespace {

ErrorReportHooks gHooks;

// Removes everything up to and including the first occurrence of the folder, wherever it appears.
// For example, with folder "C:/Game/", the line "Error in C:/Game/Data/x" becomes "Data/x".
std::string ShortenFirst(std::string line) {
  if (gStartup.exeFolder.empty()) return line;
  size_t at = line.find(gStartup.exeFolder);
  if (at != std::string::npos) line.erase(0, at + gStartup.exeFolder.size());
  return line;
}

// Removes the folder only when the line starts with it.
std::string ShortenLeading(std::string line) {
  if (!gStartup.exeFolder.empty() && line.compare(0, gStartup.exeFolder.size(), gStartup.exeFolder) == 0)
    line.erase(0, gStartup.exeFolder.size());
  return line;
}

}  // namespace

void SetErrorReportHooks(const ErrorReportHooks& hooks) { gHooks = hooks; }

// False when no mayShow hook is installed.
bool ErrorOverlayShows() { return gHooks.mayShow && gHooks.mayShow(); }

void ShowErrorOverlay(bool flushSaves, const std::string& line1, const std::string& line2,
                      const std::string& line3) {
  if (!ErrorOverlayShows()) return;
  if (flushSaves && gHooks.flushSaves) gHooks.flushSaves();
  std::string l1 = ShortenFirst(line1);
  std::string l2 = ShortenLeading(line2);
  std::string l3 = ShortenLeading(line3);
  AppendErrorLog(l1);
  AppendErrorLog(l2);
  AppendErrorLog(l3);
  AppendErrorLog("--------------------");
  // A terminal sees every report too: the overlay may be unreadable or unseen (no display).
  platform::WriteStderr(l1 + "\n" + l2 + "\n" + l3 + "\n--------------------\n");
  if (gHooks.present) gHooks.present(l1, l2, l3);
}

std::string DescribeProcessingPoint() {
  std::string text = LookupMessage("処理地点:【");
  int mapEventId = gRunningPoint.mapEventId;
  int commonEventId = gRunningPoint.commonEventId;
  int line = gRunningPoint.line;
  std::string callers;
  // The hook may overwrite the values taken from gRunningPoint. Callers are added only when it
  // reports a running interpreter.
  bool running = gHooks.runningPoint && gHooks.runningPoint(&mapEventId, &commonEventId, &line, &callers);
  if (mapEventId != -1) text += FormatText(LookupMessage("マップEv %d "), {FormatInt(mapEventId)});
  if (commonEventId != -1) text += FormatText(LookupMessage("コモンEv %d "), {FormatInt(commonEventId)});
  text += FormatText(LookupMessage("行 %d 】"), {FormatInt(line)});
  if (running) {
    // CR LF pairs are removed so the call chain stays on the overlay's third line.
    std::string chain = ReplaceAll(callers, "\r\n", "");
    if (!chain.empty()) text += "       <=[ " + chain + " ]";
  }
  return text;
}

std::string ErrorLogPath() {
  // The executable folder is known before the log is first used; the fallback keeps a log
  // written before start-up beside the executable too.
  return (gStartup.exeFolder.empty() ? GetExeFolder() : gStartup.exeFolder) + "Game_ErrorLog.txt";
}

void RemoveErrorLog() { platform::DeleteFile(ErrorLogPath()); }

bool AppendErrorLog(const std::string& line) {
  const std::string path = ErrorLogPath();
  // The size is checked before writing, so the last line written may carry the log past the limit
  // by its own length.
  if (platform::FileSize(path) >= kErrorLogLimitBytes) return false;
  std::string text = line + "\r\n";
  return platform::AppendToFile(path, text.data(), text.size());
}
