// Until the overlay is drawn in the frame loop, errors go to stderr.
#include "app/error_overlay.h"

#include "app/app_globals.h"
#include "platform/dx_file.h"
#include "platform/system_services.h"

void ShowErrorOverlay(bool, const std::string& line1, const std::string& line2,
                      const std::string& line3) {
  platform::WriteStderr(line1 + "\n" + line2 + "\n" + line3 + "\n");
}

std::string DescribeProcessingPoint() { return {}; }

bool AppendErrorLog(const std::string& line) {
  std::string text = line + "\r\n";
  return platform::AppendToFile(gExeFolder + "Game_ErrorLog.txt", text.data(), text.size());
}
