// Entry point of the runtime.
#include <string>

#include "app/application.h"
#include "platform/system_services.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  std::string commandLine;
  for (const std::string& arg : platform::CommandLineArguments()) {
    if (!commandLine.empty()) commandLine += " ";
    commandLine += arg;
  }
  RunApplication(commandLine);
  ShutdownApplication();
}
