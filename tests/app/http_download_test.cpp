// The download worker against a small HTTP server on 127.0.0.1 run by the test itself.
#include "app/http_download.h"
#include "app/zip_extraction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/data_file_cursor.h"
#include "interp/variable_store.h"
#include "platform/system_services.h"
#include "services/game_settings.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "tests/support/game_files.h"
#include "tests/support/http_test_server.h"
#include "tests/support/peak_memory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deadline.h"
#include "tools/writers/zip_writer.h"
#include "tests/support/read_file.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Request;
using testsupport::Response;
using testsupport::Send;
using testsupport::TestServer;

// Fixture that points gStartup.exeFolder at a fresh temporary folder, so every relative folder
// text and the "_NetDownloadData" work folder resolve inside it. gDownloadState and
// gDownloadWorker are process-wide, so each test resets them on the way in and cancels any worker
// on the way out.
class Download : public testing::Test {
 protected:
  void SetUp() override {
    // If the temporary folder could not be made, its path is empty and exeFolder would become "/",
    // so the test stops here instead.
    ASSERT_FALSE(folder.path().empty());
    // Restored in TearDown; other tests read the same global.
    savedExe = gStartup.exeFolder;
    gStartup.exeFolder = folder.path() + "/";
    gDownloadState = DownloadState();
    // Thirty seconds keeps the low-speed abort out of ordinary tests;
    // AStalledServerEndsWithMinusOneThroughTheLowSpeedAbort lowers it to 1 to reach it.
    gDownloadWorker.game.lowSpeedSeconds = 30;
    gVariables.stringVariables.resize(100);
  }
  void TearDown() override {
    // Cancelling first stops a worker left running by a failed assertion before exeFolder is put
    // back.
    CancelDownload();
    gStartup.exeFolder = savedExe;
  }
  std::string Path(const std::string& relative) const { return folder.path() + "/" + relative; }
  // Polls as the frame loop would until the download ends (or hangs).
  void WaitForEnd() {
    // The download counts as ended once the worker's busy flag is clear, as seen after a poll.
    PollUntil([] { return !gDownloadWorker.game.busy; });
    // Catches the case where the wait ended with the worker still busy, reporting a hang as a
    // failure.
    ASSERT_FALSE(gDownloadWorker.game.busy);
  }
  // Polls as the frame loop would until `done` holds (or the download hangs).
  static void PollUntil(const std::function<bool()>& done) {
    // Each check first calls PollDownload, as the frame loop does, so `done` sees what the poll
    // has published to gDownloadState.
    grux_test::WaitUntil([&] {
      PollDownload();
      return done();
    }, 30, std::chrono::milliseconds(5));
  }
  bool TempFolderEmpty() const {
    // The error_code overload of is_empty does not throw.
    std::error_code error;
    // A missing work folder counts as empty; during a download it holds the temporary file (see
    // CancelOnAStalledResponseEndsAtOnceWithoutATemporaryFile).
    return !fs::exists(Path("_NetDownloadData")) || fs::is_empty(Path("_NetDownloadData"), error);
  }
  // Target 0 only writes a file. A positive target such as 3000007 also fills that string
  // variable. The negative targets -5 and -2 make the body be extracted as an archive.
  static DownloadRequest Get(const std::string& url, const std::string& folder, int target = 0) {
    DownloadRequest r;
    r.url = url;
    r.folderText = folder;
    r.target = target;
    return r;
  }

  testsupport::TempFolder folder{"grux_download"};
  std::string savedExe;
};

// A '/' inside the query does not count. A trailing slash gives "index.htm" and a bare host gives
// the host. A backslash path, a colon, "..", a control byte or a name of 2560 characters gives ""
// and so a refused start; 2559 characters still pass.
TEST(DownloadFileName, TakesTheLastSegmentBeforeTheQuery) {
  struct Case {
    std::string url, name;
  } cases[] = {
      {"http://host/a/b.zip?x=1/y", "b.zip"},
      {"http://host/dir/", "index.htm"},
      {"http://host", "host"},
      {"/x.txt", "x.txt"},
      {"http://host/x\\..\\y", ""},
      {"http://host/a:b", ""},
      {"http://host/..", ""},
      {"http://host/a\x01z", ""},
      {"http://host/" + std::string(2560, 'a'), ""},
      {"http://host/" + std::string(2559, 'a'), std::string(2559, 'a')},
  };
  // The URL in the message is cut to 40 characters so the long cases stay readable.
  for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.url), c.name) << c.url.substr(0, 40);
}

TEST_F(Download, GetWithLengthLandsInTheFolderAndPublishesTheLength) {
  std::string body(300000, 'q');
  TestServer server([&](const Request&, int fd) { Send(fd, Response("200 OK", body)); });
  int waitFlag = 0;
  DownloadRequest request = Get(server.Url("/files/data.bin?v=2"), "save/");
  request.waitFlag = &waitFlag;
  // Accepted: the caller's flag goes to 1 at once and the published result is 0 while the download
  // runs.
  ASSERT_TRUE(StartDownload(request));
  EXPECT_EQ(waitFlag, 1);
  EXPECT_EQ(gDownloadState.publishedResult, 0);
  WaitForEnd();
  // Result 1 is success, with total and bytes read both equal to the announced length.
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_EQ(gDownloadState.publishedTotalBytes, 300000);
  EXPECT_EQ(gDownloadState.publishedBytesRead, 300000);
  EXPECT_EQ(gDownloadState.httpStatus, 200);
  // At the end the flag is set back to 0 and the state drops its pointer to it.
  EXPECT_EQ(waitFlag, 0);
  EXPECT_EQ(gDownloadState.waitFlag, nullptr);
  // The name comes from the URL without its query, placed under the folder text relative to
  // exeFolder.
  EXPECT_EQ(testsupport::ReadWholeFile(Path("save/data.bin")), body);
  EXPECT_TRUE(TempFolderEmpty());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  // The query reaches the server unchanged.
  EXPECT_EQ(server.requests()[0].path, "/files/data.bin?v=2");
}

TEST_F(Download, ChunkedBodyHasNoTotalAndCompletesIntoAStringVariable) {
  TestServer server([&](const Request&, int fd) {
    Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n");
    // The first chunk is sent, then the server waits so the test can look at the state
    // mid-download.
    server.WaitForReleaseOrHangUp(fd);
    Send(fd, "6\r\n world\r\n0\r\n\r\n");
  });
  ASSERT_TRUE(StartDownload(Get(server.Url("/news.txt"), "", 3000007)));
  // While the server waits, exactly the first chunk's 5 bytes are published, and the total is -1
  // because a chunked body states no length.
  PollUntil([] { return gDownloadState.publishedBytesRead >= 5; });
  EXPECT_EQ(gDownloadState.publishedBytesRead, 5);
  EXPECT_EQ(gDownloadState.publishedTotalBytes, -1);
  EXPECT_EQ(gDownloadState.publishedResult, 0);
  server.release = true;
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_EQ(gVariables.GetString(3000007), "hello world");
  // An empty folder text still writes the file, named from the URL, at the root of exeFolder,
  // besides filling the string variable.
  EXPECT_EQ(testsupport::ReadWholeFile(Path("news.txt")), "hello world");
}

TEST_F(Download, AReceivedTextIsConvertedFromTheLegacyCodePageUnlessAskedNotTo) {
  // "テスト" in code page 932.
  TestServer server([](const Request&, int fd) { Send(fd, Response("200 OK", "\x83\x65\x83\x58\x83\x67")); });
  // The locale index is global, so it is saved and set back after the loop.
  const int savedLocale = gLegacyLocaleIndex;
  gLegacyLocaleIndex = 1;  // Japanese
  for (bool convert : {true, false}) {
    SCOPED_TRACE(convert);
    DownloadRequest r = Get(server.Url("/t.txt"), "", 3000006);
    r.memoryOnly = true;
    r.convertText = convert;
    ASSERT_TRUE(StartDownload(r));
    WaitForEnd();
    // With convertText off, the bytes are stored exactly as received.
    EXPECT_EQ(gVariables.GetString(3000006),
              convert ? "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88" : "\x83\x65\x83\x58\x83\x67");
  }
  gLegacyLocaleIndex = savedLocale;
  EXPECT_FALSE(fs::exists(Path("t.txt")));  // memory only: nothing written
}

TEST_F(Download, ALongReceivedTextConvertsAsTheWholeTextWould) {
  // Megabytes of two-byte characters without a single-byte one between (the text is converted in
  // pieces that end after a byte below 0x80), then characters whose second byte is 0x5C or ASCII.
  std::string body;
  for (int i = 0; i < 250000; ++i) body += "\x83\x65\x83\x58\x83\x67";  // テスト
  for (int i = 0; i < 400000; ++i) body += i % 3 ? "\x83\x5C" : "a\x82\xA0\n";  // ソ, a, あ
  // A lead byte with no second byte ends the body, so the last piece cannot end on a character
  // boundary.
  body += "\x83";  // a character cut short at the very end
  TestServer server([&](const Request&, int fd) { Send(fd, Response("200 OK", body)); });
  const int savedLocale = gLegacyLocaleIndex;
  gLegacyLocaleIndex = 1;  // Japanese
  DownloadRequest r = Get(server.Url("/long.txt"), "", 3000005);
  r.memoryOnly = true;
  r.convertText = true;
  ASSERT_TRUE(StartDownload(r));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  // The expected value converts the whole body in one call, so any difference at the worker's
  // piece boundaries shows up as a mismatch.
  const std::string expected = ConvertLegacyToUtf8(gLocaleNames[1], body);
  // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch does not print megabytes of text.
  EXPECT_TRUE(gVariables.GetString(3000005) == expected);
  gLegacyLocaleIndex = savedLocale;
}

// Every case ends with -1 and leaves no file and no temporary file. httpStatus still reports the
// server's answer, or -1 when no HTTP exchange took place (ftp, file, a 4 MiB URL).
TEST_F(Download, FailuresGiveMinusOneAndLeaveNothingBehind) {
  TestServer server([&](const Request& r, int fd) {
    if (r.path == "/missing.txt") Send(fd, Response("404 Not Found", "nothing here"));
    // The length says 5, the body is longer.
    if (r.path == "/liar.txt") Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n0123456789abcdef");
    // The connection closes before the announced length arrived.
    if (r.path == "/short.txt") Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\n0123");
    // A redirect to itself, so redirect following has to stop somewhere; the status left behind is
    // the last 302.
    if (r.path == "/loop.txt") Send(fd, Response("302 Found", "", "Location: /loop.txt\r\n"));
    // Announces 300000000 bytes, over 256 MiB, but sends only 3, with a string target.
    if (r.path == "/huge.txt") Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\nabc");
  });
  struct Case {
    std::string url;
    int target;
    int status;
  } cases[] = {
      {server.Url("/missing.txt"), 0, 404},
      {server.Url("/liar.txt"), 0, 200},
      {server.Url("/short.txt"), 0, 200},
      {server.Url("/loop.txt"), 0, 302},
      {server.Url("/huge.txt"), 3000001, 200},  // a text over 256 MiB is not kept
      {"ftp://127.0.0.1/x.txt", 0, -1},
      {"file:///etc/passwd", 0, -1},
      {"http://127.0.0.1/" + std::string(4 << 20, 'a') + "/x.txt", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 60));
    // StartDownload returns true even for the refused schemes; the failure arrives as the
    // published result.
    ASSERT_TRUE(StartDownload(Get(c.url, "out/", c.target)));
    WaitForEnd();
    EXPECT_EQ(gDownloadState.publishedResult, -1);
    EXPECT_EQ(gDownloadState.httpStatus, c.status);
    // The "out" folder may exist but must hold nothing.
    EXPECT_TRUE(!fs::exists(Path("out")) || fs::is_empty(Path("out")));
    EXPECT_TRUE(TempFolderEmpty());
  }
}

TEST_F(Download, PostSendsBothFormsAndARedirectIsFollowed) {
  TestServer server([&](const Request& r, int fd) {
    // POST to /form is redirected, so each POST is followed by a second request.
    if (r.path == "/form") Send(fd, Response("302 Found", "", "Location: /done.txt\r\n"));
    else Send(fd, Response("200 OK", "posted"));
  });
  DownloadRequest plain = Get(server.Url("/form"), "", 3000002);
  plain.usePost = true;
  plain.postText = "a=1&b=2";
  // The copy differs only in its post text.
  DownloadRequest typed = plain;
  typed.postText = "<<CONTENT>>application/json<<CONTENT_END>>{\"a\":1}";
  for (const DownloadRequest& r : {plain, typed}) {
    ASSERT_TRUE(StartDownload(r));
    WaitForEnd();
    EXPECT_EQ(gDownloadState.publishedResult, 1);
    EXPECT_EQ(gVariables.GetString(3000002), "posted");
  }
  std::vector<Request> seen = server.requests();
  // Four requests: each POST plus the request to its redirect target.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].body, "a=1&b=2");
  EXPECT_EQ(seen[1].path, "/done.txt");
  EXPECT_EQ(seen[2].contentType, "application/json");
  EXPECT_EQ(seen[2].body, "{\"a\":1}");
}

TEST_F(Download, TheProxySettingChoosesTheWay) {
  TestServer origin([](const Request&, int fd) { Send(fd, Response("200 OK", "direct")); });
  TestServer proxy([](const Request&, int fd) { Send(fd, Response("200 OK", "proxied")); });
  // The proxy's port is the text after the last ':' of its URL.
  const std::string proxyPort = proxy.Url("").substr(proxy.Url("").rfind(':') + 1);
  const std::string savedProxy = gGameSettings.proxy, savedPort = gGameSettings.proxyPort;
  // Variables that were set are saved so they can be put back at the end.
  std::vector<std::pair<const char*, std::string>> savedEnv;
  for (const char* name : {"http_proxy", "no_proxy", "NO_PROXY"})
    if (const char* value = std::getenv(name)) savedEnv.emplace_back(name, value);
  setenv("http_proxy", ("http://127.0.0.1:" + proxyPort).c_str(), 1);
  setenv("no_proxy", "", 1);
  unsetenv("NO_PROXY");
  struct Case {
    std::string proxy, port, url, text, proxyPath;
  } cases[] = {
      {"NO", "", origin.Url("/a.txt"), "direct", ""},
      {"127.0.0.1", proxyPort, "http://news.invalid/b.txt", "proxied", "http://news.invalid/b.txt"},
      {"", "", origin.Url("/c.txt"), "proxied", origin.Url("/c.txt")},  // the environment's proxy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    gGameSettings.proxy = c.proxy;
    gGameSettings.proxyPort = c.port;
    // Counting first lets each case check only its own traffic through the proxy.
    size_t before = proxy.requests().size();
    ASSERT_TRUE(StartDownload(Get(c.url, "", 3000005)));
    WaitForEnd();
    EXPECT_EQ(gVariables.GetString(3000005), c.text);
    if (c.proxyPath.empty()) {
      EXPECT_EQ(proxy.requests().size(), before);
    } else {
      ASSERT_EQ(proxy.requests().size(), before + 1);
      EXPECT_EQ(proxy.requests().back().path, c.proxyPath);
    }
  }
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  for (const auto& [name, value] : savedEnv) setenv(name, value.c_str(), 1);
  gGameSettings.proxy = savedProxy;
  gGameSettings.proxyPort = savedPort;
}

TEST_F(Download, SecondStartWhileBusyIsRefusedAndTheFirstCompletes) {
  TestServer server([&](const Request&, int fd) {
    // The response is held until the test releases the server.
    if (server.WaitForReleaseOrHangUp(fd)) Send(fd, Response("200 OK", "first"));
  });
  ASSERT_TRUE(StartDownload(Get(server.Url("/first.txt"), "", 3000003)));
  EXPECT_FALSE(StartDownload(Get(server.Url("/second.txt"), "", 3000004)));
  server.release = true;
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_EQ(gVariables.GetString(3000003), "first");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Download, CancelOnAStalledResponseEndsAtOnceWithoutATemporaryFile) {
  TestServer server([&](const Request&, int fd) {
    // Three of the 100 announced bytes, then the connection stalls.
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    server.WaitForReleaseOrHangUp(fd);
  });
  int waitFlag = 0;
  DownloadRequest request = Get(server.Url("/stall.bin"), "");
  request.waitFlag = &waitFlag;
  ASSERT_TRUE(StartDownload(request));
  PollUntil([] { return gDownloadState.publishedBytesRead >= 3; });
  ASSERT_EQ(gDownloadState.publishedBytesRead, 3);
  // While the body arrives, a temporary file sits in the work folder.
  EXPECT_FALSE(TempFolderEmpty());
  // No poll follows: the cancel alone publishes -1, clears busy and the caller's flag, and removes
  // the temporary file.
  CancelDownload();
  EXPECT_EQ(gDownloadState.publishedResult, -1);
  EXPECT_FALSE(gDownloadWorker.game.busy);
  EXPECT_EQ(waitFlag, 0);
  EXPECT_TRUE(TempFolderEmpty());
  EXPECT_FALSE(fs::exists(Path("stall.bin")));
}

TEST_F(Download, AStalledServerEndsWithMinusOneThroughTheLowSpeedAbort) {
  TestServer server([&](const Request&, int fd) {
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    server.WaitForReleaseOrHangUp(fd);
  });
  // One second, so the 3-byte stall trips the low-speed abort well within WaitForEnd's polling.
  gDownloadWorker.game.lowSpeedSeconds = 1;
  ASSERT_TRUE(StartDownload(Get(server.Url("/stall.bin"), "")));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, -1);
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(Download, AFolderTextNamingAFileSavesAsThatFileAndReplacesItWhole) {
  TestServer server([&](const Request&, int fd) { Send(fd, Response("200 OK", "new contents")); });
  fs::create_directories(Path("save"));
  std::ofstream(Path("save/data.txt")) << "old";
  // A folder text naming a file, here with a backslash, is saved as that file, replacing its old
  // contents; the URL's name is not used.
  ASSERT_TRUE(StartDownload(Get(server.Url("/remote.txt"), "save\\data.txt")));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_EQ(testsupport::ReadWholeFile(Path("save/data.txt")), "new contents");
  EXPECT_FALSE(fs::exists(Path("save/remote.txt")));
}

TEST_F(Download, RefusedStartsEndAtOnce) {
  struct Case {
    std::string url, folder;
  } cases[] = {
      {"http://127.0.0.1:9/a.txt", "../x/"},
      {"http://127.0.0.1:9/a.txt", "C:/x/"},
      {"http://127.0.0.1:9/a.txt", std::string(2560, 'f')},
      {"http://127.0.0.1:9/x\\..\\y", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.folder.substr(0, 20));
    int waitFlag = 0;
    DownloadRequest r = Get(c.url, c.folder);
    r.waitFlag = &waitFlag;
    // Even a refused start returns true, but it ends at once: no worker thread, -1 published, flag
    // back to 0.
    EXPECT_TRUE(StartDownload(r));
    EXPECT_FALSE(gDownloadWorker.game.busy);
    EXPECT_FALSE(gDownloadWorker.game.thread.joinable());
    EXPECT_EQ(gDownloadState.publishedResult, -1);
    EXPECT_EQ(waitFlag, 0);
  }
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(Download, NeitherAFileNorAnArchiveEntryLandsOnTheGamesOwnFiles) {
  // Writes the game's own files into exeFolder; Snapshot maps each name to its contents, so any
  // overwrite shows up.
  testsupport::GameFilesInFolder files(gStartup.exeFolder);
  auto expected = files.Snapshot();
  TestServer server([&](const Request& request, int fd) {
    // Every path but /pack.zip gets a plain body.
    if (request.path != "/pack.zip") return Send(fd, Response("200 OK", "downloaded"));
    std::vector<ZipEntrySpec> entries;
    // Entries named after each game file as well as ordinary names, all with the third field set.
    for (const char* name : testsupport::kGameFileNames) entries.push_back({name, "from the archive", true});
    for (const char* name : testsupport::kOrdinaryNames) entries.push_back({name, "from the archive", true});
    Send(fd, Response("200 OK", WriteStoredZip(entries)));
  });
  // The folder text names the file itself, or the address gives its name.
  for (const char* name : testsupport::kGameFileNames) {
    SCOPED_TRACE(name);
    // Two ways to aim at each game file: the folder text naming it, or the URL giving its file
    // name with its parent as the folder.
    for (const DownloadRequest& request : {Get(server.Url("/remote.txt"), name),
                                           Get(server.Url("/" + fs::path(name).filename().string()),
                                               fs::path(name).parent_path().string() + "/")}) {
      // A name with no parent folder gives the folder text "/", and the first request already
      // covers it.
      if (request.folderText == "/") continue;  // no folder: the first request covers it
      EXPECT_TRUE(StartDownload(request));
      EXPECT_FALSE(gDownloadWorker.game.busy) << "refused at once";
      EXPECT_EQ(gDownloadState.publishedResult, -1);
    }
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(files.Snapshot(), expected);
  // An archive's entries: the game's own names are skipped like entries that would leave.
  ASSERT_TRUE(StartDownload(Get(server.Url("/pack.zip"), "", -5)));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  for (const char* name : testsupport::kOrdinaryNames) expected[name] = "from the archive";
  EXPECT_EQ(files.Snapshot(), expected);
}

TEST_F(Download, AllTemporaryNamesTakenGivesMinusOne) {
  TestServer server([&](const Request&, int fd) { Send(fd, Response("200 OK", "body")); });
  fs::create_directories(Path("_NetDownloadData"));
  // Takes every temporary name: "t.txt_tmp" for i = 0, then "t.txt_tmp1" and upward.
  for (int i = 0; i < kTempNameTries; ++i)
    std::ofstream(Path("_NetDownloadData/t.txt_tmp" + (i ? std::to_string(i) : "")));
  ASSERT_TRUE(StartDownload(Get(server.Url("/t.txt"), "")));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, -1);
  EXPECT_FALSE(fs::exists(Path("t.txt")));
  // One name free: the download goes through it and leaves it removed.
  fs::remove(Path("_NetDownloadData/t.txt_tmp99"));
  // With t.txt_tmp99 removed, that single free name is used and removed again after the download.
  ASSERT_TRUE(StartDownload(Get(server.Url("/t.txt"), "")));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_FALSE(fs::exists(Path("_NetDownloadData/t.txt_tmp99")));
}

TEST_F(Download, RemoveDownloadFolderClearsLeftovers) {
  fs::create_directories(Path("_NetDownloadData/sub"));
  std::ofstream(Path("_NetDownloadData/sub/x_tmp")) << "x";
  // Removes the work folder with its subfolders and files.
  RemoveDownloadFolder();
  EXPECT_FALSE(fs::exists(Path("_NetDownloadData")));
}

using grux_test::PeakMemoryKiB;
using grux_test::ResetPeakMemory;

double ThreadCpuMicros() {
  timespec t{};
  // CPU time of the calling thread only, so neither the worker's work nor the 1 ms sleeps count
  // toward the poll's cost.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The poll's cost is printed, not limited: it depends on the build and the machine's load (the
// figure lives in bench/download_bench.cpp).
TEST_F(Download, ALargeBodyStreamsToDiskInConstantMemoryWhileThePollStaysCheap) {
  // 768 chunks of 64 KiB is 48 MiB.
  constexpr int kChunks = 768;  // 48 MiB
  const std::string chunk(64 << 10, 'z');
  TestServer server([&](const Request&, int fd) {
    // The length is announced first, then the body follows in chunks.
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size_t{kChunks} * chunk.size()) + "\r\n\r\n");
    for (int i = 0; i < kChunks; ++i) Send(fd, chunk);
  });
  ResetPeakMemory();
  long before = PeakMemoryKiB();
  ASSERT_TRUE(StartDownload(Get(server.Url("/big.bin"), "big/")));
  double pollMicros = 0;
  int polls = 0;
  // The test keeps its own deadline rather than using PollUntil, because each poll is timed.
  const auto until = std::chrono::steady_clock::now() + grux_test::HangDeadline(120);
  while (gDownloadWorker.game.busy && std::chrono::steady_clock::now() < until) {
    double start = ThreadCpuMicros();
    PollDownload();
    pollMicros += ThreadCpuMicros() - start;
    ++polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(gDownloadWorker.game.busy) << "the download never ended";
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_EQ(fs::file_size(Path("big/big.bin")), size_t{kChunks} * chunk.size());
  // Growth under 16 MiB for a 48 MiB body shows the body was not held in memory.
  EXPECT_LT(PeakMemoryKiB() - before, 16 * 1024);
  // The max keeps the average defined if the loop never polled.
  std::printf("%d polls, %.1f us of processor time each\n", polls, pollMicros / std::max(polls, 1));
}

class ZipExtraction : public Download {
 protected:
  void TearDown() override {
    // -1 restores the real free-space figure after tests that set one.
    platform::SetFreeDiskBytesForTests(-1);
    Download::TearDown();
  }
  bool Extract(const std::string& bytes) {
    std::ofstream(Path("in.zip"), std::ios::binary) << bytes;
    return ExtractZipToFolder(Path("in.zip"), Path("dest/"), ".932");
  }
  // Lists the whole temporary folder relative to its root, with folders ending in '/', sorted so
  // the comparison does not depend on iteration order.
  std::vector<std::string> Tree() const {
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(folder.path()))
      names.push_back(fs::relative(e.path(), folder.path()).string() + (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ZipExtraction, RecreatesFoldersAndSkipsEntriesThatWouldLeave) {
  std::string sjisName = "\x83\x65\x83\x58\x83\x67.txt";  // "テスト.txt" in code page 932
  // Third field marks a UTF-8 name; fourth marks a symbolic link.
  std::string zip = WriteStoredZip({
      {"a/", ""},
      {"a/b/c.txt", "deep"},
      {"d\\e.txt", "backslash"},
      {"\xC3\xBC.txt", "utf8", true},
      {sjisName, "legacy"},
      {"../evil.txt", "x"},
      {"a/../../evil2.txt", "x"},
      {"/abs.txt", "x"},
      {"\\abs2.txt", "x"},
      {"C:x.txt", "x"},
      {"link", "/etc/passwd", false, true},
      {"ok.txt", "fine"},
  });
  // Skipped entries do not fail the extraction.
  ASSERT_TRUE(Extract(zip));
  // Folders are recreated, a backslash acts as a separator, and the legacy name arrives converted.
  // Parent escapes, absolute paths, a drive letter and the link are all absent.
  EXPECT_EQ(Tree(), (std::vector<std::string>{"dest/", "dest/a/", "dest/a/b/", "dest/a/b/c.txt", "dest/d/",
                                               "dest/d/e.txt", "dest/ok.txt", "dest/\xC3\xBC.txt",
                                               "dest/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt", "in.zip"}));
  EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/a/b/c.txt")), "deep");
  EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/d/e.txt")), "backslash");
}

TEST_F(ZipExtraction, DamagedArchivesFailAndLeaveNoPartialFile) {
  std::string good = WriteStoredZip({{"one.txt", "first entry"}, {"two.txt", "second entry"}});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated in the directory", good.substr(0, good.size() - 30)},
      {"truncated in the data", good.substr(0, 40)},
      {"bad checksum", WriteStoredZip({{"one.txt", "first entry", false, false, true}})},
      {"no archive", "just text"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Extract(c.bytes));
    // Neither the entry nor its ".part" file may remain after a failure.
    EXPECT_FALSE(fs::exists(Path("dest/one.txt")));
    EXPECT_FALSE(fs::exists(Path("dest/one.txt.part")));
  }
  // An intact archive over an old file replaces it.
  fs::create_directories(Path("dest"));
  std::ofstream(Path("dest/one.txt")) << "old";
  // The same good archive replaces the old "one.txt".
  EXPECT_TRUE(Extract(good));
  EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/one.txt")), "first entry");
}

TEST_F(ZipExtraction, ACancelStopsBetweenEntriesAndLeavesNoPartialFile) {
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%03d.bin", i);
    // A hundred 16 KiB entries, enough that a cancel can arrive before the last one.
    entries.push_back({name, std::string(16384, static_cast<char>('a' + i % 26))});
  }
  const std::string zip = WriteStoredZip(entries);
  std::ofstream(Path("in.zip"), std::ios::binary) << zip;
  auto partFiles = [&] {
    int n = 0;
    for (auto& e : fs::recursive_directory_iterator(Path("dest")))
      n += e.path().extension() == ".part";
    return n;
  };
  // Cancelled before the first entry: nothing is written, from a file or from memory.
  std::atomic<bool> cancelled{true};
  // A flag already set ends both the file and the memory form before any entry is written.
  EXPECT_FALSE(ExtractZipToFolder(Path("in.zip"), Path("dest/"), ".932", &cancelled));
  EXPECT_FALSE(ExtractZipBytesToFolder(zip, Path("dest/"), ".932", &cancelled));
  EXPECT_FALSE(fs::exists(Path("dest")) && !fs::is_empty(Path("dest")));

  // Cancelled once the first entry is out: the extraction ends early and drops the entry it was on.
  std::atomic<bool> cancel{false};
  bool result = true;
  std::thread extraction([&] { result = ExtractZipToFolder(Path("in.zip"), Path("dest/"), ".932", &cancel); });
  // Polls every 100 µs for the first entry, then raises the flag at once.
  grux_test::WaitUntil([&] { return fs::exists(Path("dest/e000.bin")); }, 30, std::chrono::microseconds(100));
  cancel.store(true);
  extraction.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(fs::exists(Path("dest/e000.bin")));
  // The last entry never appears, so the extraction stopped early; the entry it was on leaves no
  // ".part" file.
  EXPECT_FALSE(fs::exists(Path("dest/e099.bin")));
  EXPECT_EQ(partFiles(), 0);
  // Without a cancel the same archive is extracted whole.
  EXPECT_TRUE(Extract(zip));
  EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/e099.bin")), entries.back().data);
}

// The archive with the uncompressed size of the entry `name` stated as `size`, in its local and
// its central header: a small archive that claims a huge entry, or a header that lies.
std::string WithStatedSize(std::string zip, const std::string& name, uint32_t size) {
  // Writes a little-endian 32-bit value, the ZIP byte order.
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(value >> (8 * i));
  };
  // Reads a little-endian 16-bit value.
  auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  // Every "PK" is examined; the signature and name comparisons pick out the headers of `name`.
  for (size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    // Local header: name length at offset 26, name at 30, uncompressed size at 22. Central header:
    // name length at 28, name at 46, uncompressed size at 24.
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, get16(at + 26), name) == 0) put32(at + 22, size);
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, get16(at + 28), name) == 0) put32(at + 24, size);
  }
  return zip;
}

TEST_F(ZipExtraction, AnArchiveThatWouldFillTheDiskIsRefusedBeforeAnythingIsWritten) {
  // The entries hold 1000 + 2000 = 3000 bytes, so the reserve plus 3000 is the least free space
  // that passes.
  const std::string zip = WriteStoredZip({{"a.txt", std::string(1000, 'a')}, {"b/b.txt", std::string(2000, 'b')}, {"c/", ""}});
  // Two small entries, one of which claims 1 GiB.
  const std::string bomb = WithStatedSize(WriteStoredZip({{"a.txt", "tiny"}, {"big.bin", "small"}}), "big.bin", 1u << 30);
  struct Case {
    const char* what;
    const std::string* bytes;
    int64_t free;
    bool extracted;
  } cases[] = {
      {"room for the entries and the reserve", &zip, kDiskReserveForSaves + 3000, true},
      {"one byte short of the reserve", &zip, kDiskReserveForSaves + 2999, false},
      {"less free than the reserve", &zip, kDiskReserveForSaves - 1, false},
      {"no free space at all", &zip, 0, false},
      {"a 1 GiB entry in a small archive", &bomb, int64_t{512} << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder with an old a.txt each time, so a refusal shows as "old" and nothing else
    // written.
    fs::remove_all(Path("dest"));
    fs::create_directories(Path("dest"));
    std::ofstream(Path("dest/a.txt")) << "old";
    platform::SetFreeDiskBytesForTests(c.free);
    EXPECT_EQ(Extract(*c.bytes), c.extracted);
    EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/a.txt")), c.extracted ? std::string(1000, 'a') : "old");
    if (!c.extracted) {
      EXPECT_EQ(Tree(), (std::vector<std::string>{"dest/", "dest/a.txt", "in.zip"}));
    }
  }
  // Downloaded, the bomb fails the download with -1 and leaves the old files; the next download works.
  platform::SetFreeDiskBytesForTests(int64_t{512} << 20);
  // /bomb.zip gets the bomb; every other path gets the good archive.
  TestServer server([&](const Request& request, int fd) {
    Send(fd, Response("200 OK", request.path == "/bomb.zip" ? bomb : zip));
  });
  ASSERT_TRUE(StartDownload(Get(server.Url("/bomb.zip"), "dest/", -5)));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, -1);
  EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/a.txt")), "old");
  EXPECT_FALSE(fs::exists(Path("dest/big.bin")));
  EXPECT_TRUE(TempFolderEmpty());
  // After the refused archive, a normal download into the same folder still succeeds.
  ASSERT_TRUE(StartDownload(Get(server.Url("/good.zip"), "dest/", -5)));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, 1);
  EXPECT_EQ(testsupport::ReadWholeFile(Path("dest/b/b.txt")), std::string(2000, 'b'));
}

TEST_F(ZipExtraction, AnEntryHoldingMoreThanItsHeaderStatesIsDropped) {
  const std::string liar =
      WithStatedSize(WriteStoredZip({{"first.txt", "whole"}, {"liar.bin", std::string(200000, 'x')}}), "liar.bin", 10);
  // The free-space check passes on the stated sizes, so dropping the entry must come while it is
  // written.
  platform::SetFreeDiskBytesForTests(kDiskReserveForSaves + 1000);  // room for what the headers state
  EXPECT_FALSE(Extract(liar));
  EXPECT_FALSE(fs::exists(Path("dest/liar.bin")));
  EXPECT_FALSE(fs::exists(Path("dest/liar.bin.part")));
  platform::SetFreeDiskBytesForTests(-1);
  EXPECT_FALSE(Extract(liar));  // with the real free space too
  EXPECT_FALSE(fs::exists(Path("dest/liar.bin")));
  EXPECT_FALSE(fs::exists(Path("dest/liar.bin.part")));
}

TEST_F(ZipExtraction, DownloadedArchivesAreExtractedFromFileOrMemory) {
  std::string zip = WriteStoredZip({{"pack/readme.txt", "inside"}});
  TestServer server([&](const Request&, int fd) { Send(fd, Response("200 OK", zip)); });
  for (bool memoryOnly : {false, true}) {
    SCOPED_TRACE(memoryOnly);
    fs::remove_all(Path("mods"));
    // Target -5 saves the archive and then extracts it; -2 together with memoryOnly extracts
    // straight from memory.
    DownloadRequest r = Get(server.Url("/pack.zip"), "mods/", memoryOnly ? -2 : -5);
    r.memoryOnly = memoryOnly;
    ASSERT_TRUE(StartDownload(r));
    WaitForEnd();
    EXPECT_EQ(gDownloadState.publishedResult, 1);
    EXPECT_EQ(testsupport::ReadWholeFile(Path("mods/pack/readme.txt")), "inside");
    // The archive itself is not kept in the destination.
    EXPECT_FALSE(fs::exists(Path("mods/pack.zip")));
    EXPECT_TRUE(TempFolderEmpty());
  }
  // A body that is no archive fails the download.
  TestServer bad([&](const Request&, int fd) { Send(fd, Response("200 OK", "not a zip")); });
  // A body that is not an archive fails with -1 even in memory.
  ASSERT_TRUE(StartDownload(Get(bad.Url("/bad.zip"), "mods/", -2)));
  WaitForEnd();
  EXPECT_EQ(gDownloadState.publishedResult, -1);
}

}  // namespace
