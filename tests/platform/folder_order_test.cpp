// The folder-order check: a scratch tree under the real table of docs/ARCHITECTURE.md passes when
// every include runs down the layers or along the declared tie, and fails naming each include that
// does not; a table the check cannot trust stops it with its reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FolderOrderTest : public testing::Test {
 protected:
  // An empty path would make tree_ the relative "tree", so Check would remove and rewrite a folder
  // under the working directory.
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
  // Runs the check over a fresh tree of `files`; the project's own architecture document is put in
  // unless `files` brings one. Returns the exit status and keeps the output in output_.
  int Check(const Files& files) {
    // The error_code form keeps remove_all from throwing; each call starts from an empty tree, so
    // one test can call Check again after changing `files`.
    std::error_code error;
    fs::remove_all(tree_, error);
    fs::create_directories(tree_ / "docs");
    // Table tests bring their own document, so the real one is copied only when `files` lacks it.
    if (!files.count("docs/ARCHITECTURE.md"))
      fs::copy_file(GRUX_SOURCE_DIR "/docs/ARCHITECTURE.md", tree_ / "docs/ARCHITECTURE.md");
    for (const auto& [name, text] : files) {
      fs::create_directories((tree_ / name).parent_path());
      // The temporary stream closes at the end of the statement, so each file is complete before
      // the script runs; an empty text makes an empty file.
      std::ofstream(tree_ / name) << text;
    }
    // The output file sits beside the tree, not in it, so the script never scans its own output.
    fs::path out = fs::path(folder_.path()) / "out.txt";
    // The paths are single-quoted so the shell takes each as one word, and both streams go to
    // out.txt so every message reaches output_.
    std::string command = "bash " GRUX_SOURCE_DIR "/scripts/check_folder_order.sh '" + tree_.string() + "' >'" +
                          out.string() + "' 2>&1";
    int status = std::system(command.c_str());
    output_ = ReadAll(out);
    // A run that did not exit normally, such as one killed by a signal, gives -1. The tests expect
    // 0 for a clean tree, 1 for bad includes and 2 for a table the check cannot trust.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A tree that keeps the order: each layer reaches down, map and interp reach each other.
  static Files LayeredTree() {
    // Besides includes down the layers, the expected pass covers includes outside the tree
    // (<vector>, SDL2), one header reached by a rooted and a relative spelling, the map/interp
    // tie, and tests/bench including each other. It also covers build-x, whose CMakeCache.txt
    // marks it so its upward include is ignored.
    return {
        {"platform/dx.h", "#include \"SDL2/SDL.h\"\n#include <vector>\n"},
        {"dict/table.h", "#include <string>\n"},
        {"services/text.h", "#include \"platform/dx.h\"\n#include \"dict/table.h\"\n"},
        {"data/db.h", "#include \"services/text.h\"\n#include \"platform/dx.h\"\n"},
        {"state/system.h", "#include \"data/db.h\"\n"},
        {"present/screen/screen.h", "#include \"state/system.h\"\n"},
        {"present/text/window.cpp", "#include \"present/screen/screen.h\"\n#include \"../screen/screen.h\"\n"},
        {"map/event.h", "#include \"interp/interpreter.h\"\n#include \"present/screen/screen.h\"\n"},
        {"interp/interpreter.h", "#pragma once\n#include \"map/event.h\"\n"},
        {"app/scene.cpp", "#include \"interp/interpreter.h\"\n#include \"services/text.h\"\n"},
        {"tools/writers/w.cpp", "#include \"app/scene.cpp\"\n"},
        {"tests/app/t.cpp", "#include \"tools/writers/w.cpp\"\n#include \"helper.h\"\n"},
        {"tests/app/helper.h", "#include \"bench/b.h\"\n"},
        {"bench/b.h", "#include \"tests/app/helper.h\"\n"},
        {"build-x/CMakeCache.txt", ""},  // a build folder is no source folder
        {"build-x/id/probe.cpp", "#include \"app/scene.cpp\"\n"},
    };
  }
  testsupport::TempFolder folder_{"grux_folder_order"};
  // tree_ is built from folder_, so folder_ must stay declared first; members are initialised in
  // declaration order.
  fs::path tree_ = fs::path(folder_.path()) / "tree";
  std::string output_;
};

TEST_F(FolderOrderTest, IncludesDownTheLayersAndAlongTheTiePass) {
  EXPECT_EQ(Check(LayeredTree()), 0) << output_;
  EXPECT_NE(output_.find("folder order clean"), std::string::npos) << output_;
}

TEST_F(FolderOrderTest, EachForbiddenIncludeFailsNamingFileLineAndEdge) {
  struct Case {
    const char* file;
    const char* include;
    const char* named;
  };
  const Case cases[] = {
      {"data/probe.cpp", "app/scene.cpp", "data/probe.cpp:2: data -> app"},
      {"present/text/probe.h", "interp/interpreter.h", "present/text/probe.h:2: present -> interp"},
      {"present/probe.cpp", "map/event.h", "present -> map"},
      {"services/probe.cpp", "data/db.h", "services -> data"},
      {"platform/probe.cpp", "dict/table.h", "platform -> dict"},
      {"dict/probe.cpp", "services/text.h", "dict -> services"},
      {"state/probe.cpp", "present/screen/screen.h", "state -> present"},
      {"tools/probe.cpp", "tests/app/helper.h", "tools -> tests"},
      {"map/probe.cpp", "../app/scene.cpp", "map/probe.cpp:2: map -> app"},            // spelled relative
      {"present/text/probe.cpp", "../../app/scene.cpp", "present -> app"},            // from a subfolder
      {"interp/probe.cpp", "../app/missing.h", "interp -> app"},                      // not even there
      {"map/probe.cpp", "../../outside.h", "map/probe.cpp:2: reaches outside the tree"},
  };
  for (const Case& c : cases) {
    // A fresh LayeredTree per case means each run holds exactly one forbidden include.
    Files files = LayeredTree();
    files[c.file] = std::string("#include <string>\n#include \"") + c.include + "\"\n";
    EXPECT_EQ(Check(files), 1) << c.file << " includes " << c.include << "\n" << output_;
    EXPECT_NE(output_.find(c.named), std::string::npos) << c.named << "\n" << output_;
  }
  // All of them at once: every one is listed, not only the first.
  Files files = LayeredTree();
  files["data/probe.cpp"] = "#include \"app/scene.cpp\"\n";
  files["services/probe.cpp"] = "#include \"state/system.h\"\n";
  ASSERT_EQ(Check(files), 1) << output_;
  EXPECT_NE(output_.find("data/probe.cpp:1: data -> app"), std::string::npos) << output_;
  EXPECT_NE(output_.find("services/probe.cpp:1: services -> state"), std::string::npos) << output_;
}

TEST_F(FolderOrderTest, SourcesInAFolderWithNoRowFail) {
  Files files = LayeredTree();
  files["extra/probe.cpp"] = "#include \"platform/dx.h\"\n";
  ASSERT_EQ(Check(files), 1) << output_;
  EXPECT_NE(output_.find("extra/ holds sources but has no row"), std::string::npos) << output_;

  // extra/probe.cpp stays in the tree, so this run also holds the first fault; only the new edge
  // message is checked.
  files["map/probe.cpp"] = "#include \"extra/probe.cpp\"\n";
  ASSERT_EQ(Check(files), 1) << output_;
  EXPECT_NE(output_.find("map/probe.cpp:1: map -> extra, a folder with no row"), std::string::npos) << output_;
}

TEST_F(FolderOrderTest, ATableTheCheckCannotTrustStopsItWithItsReason) {
  // begin and end wrap a minimal table with the markers and header the check looks for.
  const std::string begin = "# Architecture\n<!-- folder-order:begin -->\n| folder | may include | why |\n|---|---|---|\n";
  const std::string end = "<!-- folder-order:end -->\n";
  struct Case {
    std::string doc;
    const char* reason;
  };
  // The third case names high, whose row comes after low's, as the one above. The fourth declares
  // the tie on one side only.
  const Case cases[] = {
      {"# Architecture\n\nNo table here.\n", "no rows between"},
      {begin + "| low | nothing | |\n| high | most things | |\n" + end, "cannot read \"most things\""},
      {begin + "| low | high | |\n| high | low | |\n" + end, "low may include high, which sits above it"},
      {begin + "| low | high (tie) | |\n| high | low | |\n" + end, "high does not tie with low"},
      {begin + "| low | nowhere | |\n" + end, "low may include nowhere, which has no row"},
      {begin + "| low | nothing | |\n| low | nothing | |\n" + end, "low has two rows"},
  };
  for (const Case& c : cases) {
    // low/a.h gives the low folder a source to check.
    EXPECT_EQ(Check({{"docs/ARCHITECTURE.md", c.doc}, {"low/a.h", "\n"}}), 2) << c.doc << output_;
    EXPECT_NE(output_.find(c.reason), std::string::npos) << c.reason << "\n" << output_;
  }
  // No document at all.
  std::error_code error;
  fs::remove_all(tree_, error);
  fs::create_directories(tree_ / "low");
  // Check would copy the real document in, so the script is run directly on a tree with no docs
  // folder. Only stdout is discarded, so the reason still shows in the test log.
  std::string command = "bash " GRUX_SOURCE_DIR "/scripts/check_folder_order.sh '" + tree_.string() + "' >/dev/null";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
