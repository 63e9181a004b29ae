// Command 260: what reaches the download (target mapping, address and body encoding, waiting),
// the browser target and the refusals.
#include "interp/internet_command.h"

#include "services/download_state.h"
#include "data/basic_data.h"
#include "tests/interp/interp_fixture.h"

namespace interptest {
namespace {

// These are written by the stub hooks. gStarted collects each accepted download, gBusy makes
// RecordStart refuse as a busy downloader would, and gOpened collects the addresses handed to the
// browser hook.
std::vector<DownloadRequest> gStarted;
bool gBusy = false;
std::vector<std::string> gOpened;

bool RecordStart(const DownloadRequest& request) {
  if (gBusy) return false;
  gStarted.push_back(request);
  return true;
}
bool RecordOpen(const std::string& address) {
  gOpened.push_back(address);
  return true;
}

class InternetCommand : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gBasicData = BasicData();
    gBasicData.textIsUtf8 = 1;
    gStarted.clear();
    gOpened.clear();
    gBusy = false;
    // The previous download handler is kept so TearDown can put it back. The shell hook is simply
    // cleared there.
    savedStart = SetDownloadStartHandler(RecordStart);
    SetInternetShellOpenForTests(RecordOpen);
  }
  void TearDown() override {
    SetDownloadStartHandler(savedStart);
    SetInternetShellOpenForTests(nullptr);
    gBasicData = BasicData();
    InterpTest::TearDown();
  }
  // The command is a fixture member so currentCommand points at storage that outlives the call.
  // commonEvent -1 runs it outside any common event.
  bool Run(std::initializer_list<int32_t> args, std::vector<std::string> strings, int commonEvent = -1) {
    command = Cmd(args);
    command.strings = std::move(strings);
    run.commonEventId = commonEvent;
    run.currentCommand = &command;
    return run.CmdInternet();
  }

  EventInterpreter run;
  EventCommand command;
  DownloadStartHandler savedStart = nullptr;
};

// Target 1600005 becomes 15001205 only when the run belongs to common event 12. Outside a common
// event, or for another target, the target passes unchanged.
TEST_F(InternetCommand, OldCommonSelfTargetsMapOnlyInsideACommonEvent) {
  EXPECT_TRUE(Run({260, 0, 1600005}, {"http://h/a.txt", ""}, 12));
  EXPECT_TRUE(Run({260, 0, 1600005}, {"http://h/a.txt", ""}, -1));
  EXPECT_TRUE(Run({260, 0, 3000004}, {"http://h/a.txt", ""}, 12));
  ASSERT_EQ(gStarted.size(), 3u);
  EXPECT_EQ(gStarted[0].target, 15001205);
  EXPECT_EQ(gStarted[1].target, 1600005);
  EXPECT_EQ(gStarted[2].target, 3000004);
}

TEST_F(InternetCommand, FlagsAndOptionsShapeTheRequest) {
  // Flags 3, target 3000001 and option 4 give these results: the space in the address turns into a
  // plus, the folder text passes through, the request is memory-only, and its wait flag points at
  // the interpreter's blockingWait.
  EXPECT_TRUE(Run({260, 3, 3000001, 4}, {"http://h/q.txt?x=1 2", "dl/"}));
  // Zero flags and target with the same option 4 give a file download with no wait flag.
  EXPECT_TRUE(Run({260, 0, 0, 4}, {"http://h/plain.txt", ""}));
  // Option 16 with a third string sends a POST. Its body gets the same space-to-plus encoding,
  // while & and = are kept.
  EXPECT_TRUE(Run({260, 0, 0, 16 | 64}, {"http://h/p", "", "a b&c=d"}));
  EXPECT_TRUE(Run({260, 0, 0, 16}, {"http://h/p", ""}));  // no body string: a GET
  // Option 256 turns text conversion off. The other requests keep it on under UTF-8 text.
  EXPECT_TRUE(Run({260, 0, 0, 256}, {"http://h/t", ""}));
  ASSERT_EQ(gStarted.size(), 5u);
  EXPECT_EQ(gStarted[0].url, "http://h/q.txt?x=1+2");
  EXPECT_EQ(gStarted[0].folderText, "dl/");
  EXPECT_TRUE(gStarted[0].memoryOnly);
  EXPECT_EQ(gStarted[0].waitFlag, &run.blockingWait);
  EXPECT_TRUE(gStarted[0].convertText);
  EXPECT_EQ(gStarted[1].url, "http://h/plain.txt");
  EXPECT_FALSE(gStarted[1].memoryOnly);
  EXPECT_EQ(gStarted[1].waitFlag, nullptr);
  EXPECT_TRUE(gStarted[2].usePost);
  EXPECT_EQ(gStarted[2].postText, "a+b&c=d");
  EXPECT_FALSE(gStarted[3].usePost);
  EXPECT_FALSE(gStarted[4].convertText);
}

TEST_F(InternetCommand, BrowserTargetOpensOnlyWebAddresses) {
  // Target -4 hands the address to the browser hook instead of downloading. Only the https address
  // gets through, the ftp one is refused and written to the error log, and neither one starts a
  // download.
  EXPECT_TRUE(Run({260, 0, -4}, {"https://example.test/page", ""}));
  EXPECT_TRUE(Run({260, 0, -4}, {"ftp://example.test/file", ""}));
  EXPECT_EQ(gOpened, std::vector<std::string>{"https://example.test/page"});
  EXPECT_TRUE(gStarted.empty());
  std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "ftp://example.test/file"));
  EXPECT_FALSE(Logged(log, "https://example.test/page"));
}

TEST_F(InternetCommand, RefusalsStartNothingAndAreReported) {
  // A folder that climbs out with .., carries a drive letter or starts with a slash is refused
  // before any download starts. Each refusal names that folder in the log.
  for (const char* folder : {"../x", "C:/x", "/abs/"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(Run({260, 0, 0}, {"http://h/a.txt", folder}));
    EXPECT_TRUE(gStarted.empty());
    EXPECT_TRUE(Logged(TakeLog(), folder));
  }
  // With the stub refusing starts, the failure is reported with the address as written, backslash
  // and brackets included.
  gBusy = true;
  EXPECT_TRUE(Run({260, 0, 0}, {"http://h/\\self[0].txt", ""}));
  EXPECT_TRUE(Logged(TakeLog(), "http://h/\\self[0].txt"));
}

}  // namespace
}  // namespace interptest
