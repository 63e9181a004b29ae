// Entry point of the runtime.
#include <string>

#include "app/application.h"
#include "platform/system_services.h"

int main(int argc, char** argv) {
  // From the first moment on, SIGINT and SIGTERM close the game in order instead of killing it.
  platform::InstallStopSignalHandler();
  platform::SetCommandLine(argc, argv);
  std::string commandLine;
  for (const std::string& arg : platform::CommandLineArguments()) {
    if (!commandLine.empty()) commandLine += " ";
    commandLine += arg;
  }
  RunApplication(commandLine);
  ShutdownApplication();
}
