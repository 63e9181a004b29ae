// A condition that ends the program, found where ending it at once would leave a frame half
// done (the map drawing): it is recorded here and the frame loop ends the program after the frame.
#pragma once
#include <string>

struct FatalRequest {
  bool pending = false;
  int exitCode = 0;
  // The error report's three lines, shown and logged when the request is carried out.
  std::string lines[3];
};

// Records the request; the first one of a frame stands, later ones add nothing.
void RequestFatalExit(int exitCode, std::string line1, std::string line2, std::string line3);
bool FatalExitRequested();
// The request, cleared; `pending` is false when there was none.
FatalRequest TakeFatalRequest();
