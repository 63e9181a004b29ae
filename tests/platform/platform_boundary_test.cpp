// The boundary check: direct system and library calls outside platform/ fail it, ordinary game
// code passes. Each case is one source line in a file of its own in a scratch tree; the check runs
// once over the whole tree and must name exactly the files of the faulty lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A probe: one source line in a file of the scratch tree.
struct Probe {
  std::string file, line;
};

class BoundaryCheckTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  // Writes each probe into its own file (after an ordinary include) and runs the check once over
  // them all; the files it names. `status` receives its exit status.
  std::set<std::string> Flagged(const std::vector<Probe>& probes, int* status) {
    for (const Probe& p : probes) {
      fs::path path = fs::path(tree_) / p.file;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "#include <string>\n" << p.line << "\n";
    }
    const std::string out = root_ + "/check.txt";
    std::string command = "bash " GRUX_SOURCE_DIR "/scripts/check_platform_boundary.sh '" + tree_ + "' >'" + out + "'";
    const int raw = std::system(command.c_str());
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::set<std::string> flagged;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) flagged.insert(line.substr(0, colon));
    }
    return flagged;
  }
  testsupport::TempFolder folder_{"grux_boundary"};
  std::string root_ = folder_.path();
  std::string tree_ = root_ + "/tree";
};

TEST_F(BoundaryCheckTest, DirectCallsOutsideThePlatformFail) {
  const char* lines[] = {
      "FILE* f = fopen(\"a\", \"r\");",
      "auto f = std::fopen(name.c_str(), \"wb\");",
      "if (!ok) exit(1);",
      "std::quick_exit(0);",
      "const char* home = getenv(\"HOME\");",
      "chdir(folder);",
      "int fd = ::open(path, 0);",
      "std::raise(SIGTERM);",
      "ssize_t n = ::read(fd, buffer, size);",
      "std::system(\"ls\");",
      "std::tm* t = std::localtime(&now);",
      "auto now = std::chrono::system_clock::now();",
      "auto now = std::chrono::steady_clock :: now();",
      "std::this_thread::sleep_for(std::chrono::milliseconds(5));",
      "std::cerr << \"oops\";",
      "std::ofstream out(path);",
      "bool there = std::filesystem::exists(path);",
      "SDL_Delay(10);",
      "png_set_sig_bytes(png, 8);",
      "#include <SDL2/SDL.h>",
      "#include \"SDL.h\"",
      "#include <stdio.h>",
      "#include <csignal>",
      "#include <sys/stat.h>",
      "#include <fstream>",
      "#include \"platform/window_state.h\"",
      "#include \"platform/back_buffer.h\"",
  };
  std::vector<Probe> probes;
  for (const char* folder : {"app", "data", "interp", "map", "present", "dict"})
    for (const char* line : lines)
      probes.push_back({std::string(folder) + "/probe" + std::to_string(probes.size()) + ".cpp", line});
  int status = -1;
  const std::set<std::string> flagged = Flagged(probes, &status);
  EXPECT_EQ(status, 1);
  for (const Probe& p : probes) EXPECT_EQ(flagged.count(p.file), 1u) << p.file << ": " << p.line;
}

TEST_F(BoundaryCheckTest, OrdinaryGameCodePasses) {
  const char* lines[] = {
      "file.open(path);",                               // member functions of game objects
      "stream->write(data, size);",
      "v.erase(std::remove_if(v.begin(), v.end(), f), v.end());",
      "int t = Time(3) + ReadWholeFile(path);",         // the game's own PascalCase names
      "std::chrono::milliseconds wait(5);",           // common words as names of the game's own
      "int n = Reader::read(cursor) + close(3);",
      "#include <cstdlib>",
      "#include <chrono>",
      "#include \"platform/dx_file.h\"",
      "// fopen() would bypass the file layer",
      "run = exit(1);  // platform-boundary: ok",
  };
  std::vector<Probe> probes;
  for (const char* line : lines) probes.push_back({"app/probe" + std::to_string(probes.size()) + ".cpp", line});
  // The platform itself may call anything.
  probes.push_back({"platform/probe.cpp", "FILE* f = fopen(\"a\", \"r\");"});
  int status = -1;
  const std::set<std::string> flagged = Flagged(probes, &status);
  EXPECT_EQ(status, 0);
  for (const Probe& p : probes) EXPECT_EQ(flagged.count(p.file), 0u) << p.file << ": " << p.line;
}

TEST_F(BoundaryCheckTest, PlatformStandsAloneAndTheDictionaryNeedsOnlyTheStandardLibrary) {
  struct Case {
    Probe probe;
    bool faulty;
  };
  const Case cases[] = {
      {{"platform/probe1.cpp", "#include \"app/application.h\""}, true},
      {{"platform/probe2.h", "#include \"data/database.h\""}, true},
      {{"platform/probe3.cpp", "#include \"platform/dx_file.h\""}, false},
      {{"dict/probe4.cpp", "#include \"platform/dx_file.h\""}, true},
      {{"dict/probe5.cpp", "#include \"app/text_utils.h\""}, true},
      {{"dict/probe6.cpp", "#include \"dict/message_table.h\""}, false},
  };
  std::vector<Probe> probes;
  for (const Case& c : cases) probes.push_back(c.probe);
  int status = -1;
  const std::set<std::string> flagged = Flagged(probes, &status);
  EXPECT_EQ(status, 1);
  for (const Case& c : cases) EXPECT_EQ(flagged.count(c.probe.file), c.faulty ? 1u : 0u) << c.probe.file << ": " << c.probe.line;
}

}  // namespace
