// The boundary check: direct system and library calls outside platform/ fail it, ordinary game
// code passes. Each case is one source line put into a scratch tree and checked alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class BoundaryCheckTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  // Exit status of the check over a tree holding only `line` in `file`.
  int Check(const std::string& file, const std::string& line) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path(), error);
    fs::path path = fs::path(root_) / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#include <string>\n" << line << "\n";
    std::string command = "bash " GRUX_SOURCE_DIR "/scripts/check_platform_boundary.sh '" + root_ + "' >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  testsupport::TempFolder folder_{"grux_boundary"};
  std::string root_ = folder_.path();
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
  for (const char* folder : {"app", "data", "interp", "map", "present", "dict"}) {
    for (const char* line : lines) EXPECT_EQ(Check(std::string(folder) + "/probe.cpp", line), 1) << folder << ": " << line;
  }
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
  for (const char* line : lines) EXPECT_EQ(Check("app/probe.cpp", line), 0) << line;
  // The platform itself may call anything.
  EXPECT_EQ(Check("platform/probe.cpp", "FILE* f = fopen(\"a\", \"r\");"), 0);
}

TEST_F(BoundaryCheckTest, PlatformStandsAloneAndTheDictionaryNeedsOnlyTheStandardLibrary) {
  EXPECT_EQ(Check("platform/probe.cpp", "#include \"app/application.h\""), 1);
  EXPECT_EQ(Check("platform/probe.h", "#include \"data/database.h\""), 1);
  EXPECT_EQ(Check("platform/probe.cpp", "#include \"platform/dx_file.h\""), 0);
  EXPECT_EQ(Check("dict/probe.cpp", "#include \"platform/dx_file.h\""), 1);
  EXPECT_EQ(Check("dict/probe.cpp", "#include \"app/text_utils.h\""), 1);
  EXPECT_EQ(Check("dict/probe.cpp", "#include \"dict/message_table.h\""), 0);
}

}  // namespace
