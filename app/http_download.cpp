// The one HTTP download: started on the game thread, run by a worker thread that streams the body
// into a temporary file (or memory for texts), and collected by the per-frame poll after a join.
#include "app/http_download.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/zip_extraction.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/variable_store.h"
#include "platform/dx_file.h"
#include "platform/dx_system.h"
#include "platform/file_writer.h"
#include "platform/http_client.h"
#include "platform/system_services.h"
#include "services/error_report.h"
#include "services/game_settings.h"
#include "services/path_utils.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"

DownloadWorker gDownloadWorker;

namespace {

constexpr char kDownloadFolder[] = "_NetDownloadData/";
constexpr char kUserAgent[] = "GRUX RPG EDITOR";
constexpr size_t kFieldLimit = 2559;  // longest folder text a download takes, and of a URL shown
constexpr size_t kMaxUrl = 8192;
constexpr char kContentBegin[] = "<<CONTENT>>";
constexpr char kContentEnd[] = "<<CONTENT_END>>";

std::string ExeFolder() { return gStartup.exeFolder.empty() ? platform::ExecutableFolder() : gStartup.exeFolder; }

std::string CollapseDoubleSlashes(std::string text) {
  size_t at;
  while ((at = text.find("//")) != std::string::npos) text.erase(at, 1);
  return text;
}

// A message in the player's language; a text the dictionary lacks is shown as written.
std::string Message(std::string_view key) {
  std::string text = LookupMessage(key);
  return text == kMessageNotFound ? std::string(key) : text;
}

void ClearWaitFlag() {
  if (gDownloadState.waitFlag) *gDownloadState.waitFlag = 0;
  gDownloadState.waitFlag = nullptr;
}


// The body's way to the worker's memory and temporary file.
class BodySink final : public platform::HttpSink {
 public:
  BodySink(DownloadProgress* progress, bool keepInMemory, platform::FileWriter* file)
      : progress_(progress), keepInMemory_(keepInMemory), file_(file) {}

  bool Begin(int status, int64_t contentLength) override {
    progress_->httpStatus.store(status, std::memory_order_relaxed);
    if (status != 200) return false;
    announced_ = contentLength;
    progress_->totalBytes.store(contentLength, std::memory_order_relaxed);
    if (keepInMemory_ && contentLength > kMaxMemoryBody) return false;
    // The announced length is reserved at once (address space only: a lying length costs no
    // memory until data fills it); without one the buffer doubles as the data comes.
    if (keepInMemory_ && contentLength > 0 && !Reserve(static_cast<size_t>(contentLength))) return false;
    return true;
  }

  bool Write(const void* data, size_t size) override {
    received_ += static_cast<int64_t>(size);
    if (announced_ >= 0 && received_ > announced_) return false;
    if (keepInMemory_) {
      if (received_ > kMaxMemoryBody) return false;
      const size_t needed = static_cast<size_t>(received_);
      if (needed > body_.capacity() &&
          !Reserve(std::min(std::max(needed, body_.capacity() * 2), static_cast<size_t>(kMaxMemoryBody))))
        return false;
      body_.append(static_cast<const char*>(data), size);
    }
    if (file_ && !file_->Write(data, size)) return false;
    progress_->bytesRead.store(received_, std::memory_order_relaxed);
    return true;
  }

  bool Cancelled() override { return progress_->cancel.load(std::memory_order_relaxed); }

  std::string& body() { return body_; }

 private:
  // A memory limit (ulimit -v) fails the download instead of ending the process.
  bool Reserve(size_t bytes) {
    try {
      body_.reserve(bytes);
      platform::AdviseLargePages(body_.data(), body_.capacity());
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  DownloadProgress* progress_;
  bool keepInMemory_;
  platform::FileWriter* file_;
  int64_t announced_ = -1;
  int64_t received_ = 0;
  std::string body_;
};

bool IsZipTarget(int target) { return target == -2 || target == -5; }

// A received text in UTF-8, converted in pieces so that the conversion's own copies stay small
// and the memory of each converted piece goes back at once (the received bytes are consumed).
// A piece ends after a byte below 0x80: no legacy code page uses such a byte as the first byte of
// a character of two, and in UTF-8 it is a character of its own, so each piece converts as it
// would within the whole text.
std::string ConvertReceivedText(const std::string& locale, std::string& bytes) {
  constexpr size_t kPiece = size_t{1} << 20;
  std::string out;
  out.reserve(bytes.size());
  platform::AdviseLargePages(out.data(), out.capacity());
  // Released a few megabytes at a time: each release splits the large pages it touches.
  constexpr size_t kReleaseStep = size_t{4} << 20;
  size_t released = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = std::min(bytes.size(), start + kPiece);
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end - 1]) >= 0x80) ++end;
    out += ConvertLegacyToUtf8(locale, std::string_view(bytes).substr(start, end - start));
    if (end - released >= kReleaseStep) {
      platform::ReleasePages(bytes.data() + released, end - released);
      released = end;
    }
    start = end;
  }
  std::string().swap(bytes);
  return out;
}

void SplitPostText(const std::string& text, std::string* contentType, std::string* body) {
  *contentType = "application/x-www-form-urlencoded";
  *body = text;
  size_t begin = text.find(kContentBegin);
  if (begin == std::string::npos) return;
  size_t typeStart = begin + sizeof kContentBegin - 1;
  size_t end = text.find(kContentEnd, typeStart);
  if (end == std::string::npos) return;
  *contentType = text.substr(typeStart, end - typeStart);
  *body = text.substr(end + sizeof kContentEnd - 1);
}

// The first temporary name of the job's file that can be created; "" when none of them can.
std::string CreateTempFile(const DownloadJob& job, platform::FileWriter* file) {
  if (!platform::CreateParentDirectories(job.tempFolder)) return "";
  std::string base = job.tempFolder + job.fileName + "_tmp";
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string path = i == 0 ? base : base + std::to_string(i);
    if (file->Create(path)) return path;
  }
  return "";
}

// The worker thread's body: everything it reads is its own job and everything it reports goes
// through `progress` while it runs and the returned result at its end.
DownloadResult RunDownload(const DownloadJob& job, DownloadProgress* progress) {
  DownloadResult result;
  progress->httpStatus.store(-1, std::memory_order_relaxed);
  if (job.url.size() > kMaxUrl) return result;
  platform::FileWriter file;
  std::string tempPath;
  if (!job.memoryOnly) {
    tempPath = CreateTempFile(job, &file);
    if (tempPath.empty()) {
      result.message1 = Message("ネット接続エラー：一時ファイルが作成できませんでした");
      result.message2 = Message("アクセス制限などの設定をご確認ください");
      result.message3 = job.tempFolder + job.fileName + "_tmp";
      return result;
    }
  }
  platform::HttpRequest request;
  request.url = job.url;
  request.userAgent = kUserAgent;
  request.connectTimeoutSeconds = job.connectTimeoutSeconds;
  request.lowSpeedSeconds = job.lowSpeedSeconds;
  if (job.proxy == "NO") {
    request.proxyMode = platform::HttpProxyMode::Direct;
  } else if (!job.proxy.empty()) {
    request.proxyMode = platform::HttpProxyMode::Given;
    request.proxy = job.proxy + ":" + job.proxyPort;
  }
  if (job.usePost) {
    request.post = true;
    SplitPostText(job.postText, &request.contentType, &request.body);
  }
  bool keepInMemory = job.memoryOnly || job.target > 0;
  BodySink sink(progress, keepInMemory, job.memoryOnly ? nullptr : &file);
  platform::HttpOutcome outcome = platform::HttpFetch(request, &sink);
  progress->httpStatus.store(outcome.status, std::memory_order_relaxed);
  // An archive is read back at once and then deleted: it need not wait for the disk.
  bool ok = outcome.ok && (job.memoryOnly || (IsZipTarget(job.target) ? file.FinishUnsynced() : file.Finish()));
  file.Close();
  if (ok && job.target > 0) {
    if (job.convertText) {
      result.receivedText = ConvertReceivedText(job.legacyLocale, sink.body());
    } else {
      result.receivedText = std::move(sink.body());
    }
  }
  std::string destination = job.targetFolder;
  if (destination.empty() || destination.back() == '/') destination += job.fileName;
  if (ok && IsZipTarget(job.target)) {
    std::string prefix = job.targetFolder;
    if (prefix.back() != '/') prefix += '/';
    ok = job.memoryOnly ? ExtractZipBytesToFolder(sink.body(), prefix, job.legacyLocale, &progress->cancel)
                        : ExtractZipToFolder(tempPath, prefix, job.legacyLocale, &progress->cancel);
  } else if (ok && !job.memoryOnly) {
    ok = platform::MoveFileReplacing(tempPath, destination);
    if (!ok) {
      result.message1 = Message(
          "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。");
      result.message2 = destination;
    }
  }
  if (!tempPath.empty() && platform::FileExists(tempPath)) platform::DeleteFile(tempPath);
  result.ok = ok;
  return result;
}

void StopWorker() {
  DownloadWorker& w = gDownloadWorker;
  if (!w.game.thread.joinable()) return;
  w.progress.cancel.store(true, std::memory_order_relaxed);
  w.game.thread.join();
  w.result = DownloadResult();  // a text that was complete is dropped with the download
  FinishDownload();
}

}  // namespace

void InstallDownloadWorker() {
  SetDownloadStartHandler(&StartDownload);
  SetDownloadCancelHandler(&StopWorker);
}

std::string DownloadFileName(const std::string& url) {
  std::string path = url.substr(0, url.find('?'));
  if (!path.empty() && path.back() == '/') return "index.htm";
  std::string name = path.substr(path.rfind('/') + 1);  // the whole path when it has no "/"
  return IsSafeRelativePath(name, kDownloadNameRule) ? name : "";
}

void RemoveDownloadFolder() {
  for (const std::string& root : {gStartup.dataRoot, ExeFolder()}) {
    if (root.empty()) continue;
    std::string folder = root + kDownloadFolder;
    if (platform::DirectoryExists(folder)) platform::DeleteDirectoryTree(folder);
  }
}

bool StartDownload(const DownloadRequest& request) {
  DownloadWorker& w = gDownloadWorker;
  if (w.game.busy) return false;
  // A worker that ended but was not collected yet (no poll between) is joined first.
  if (w.game.thread.joinable()) {
    w.game.thread.join();
    w.result = DownloadResult();
  }
  w.game.busy = true;
  gDownloadState.waitFlag = request.waitFlag;
  if (request.waitFlag) *request.waitFlag = 1;
  // A refused place to write is reported in test play only.
  auto refuse = [] {
    if (gStartup.testPlay)
      FinishDownload(Message("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                     Message("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                     DescribeProcessingPoint());
    else
      FinishDownload();
    return true;
  };
  std::string folder;
  if (request.folderText.size() > kFieldLimit || !DownloadFolderFromText(request.folderText, &folder)) return refuse();
  std::string fileName = DownloadFileName(request.url);
  if (fileName.empty()) {
    FinishDownload(Message("URLにファイル名が指定されていません"),
                   FormatText("URL : %s", {request.url.substr(0, kFieldLimit)}));
    return true;
  }
  // The file a plain download replaces (a folder text without a trailing "/" names the file);
  // an archive's entries are checked one by one as they are extracted.
  const std::string destination = folder.empty() || folder.back() == '/' ? folder + fileName : folder;
  if (!request.memoryOnly && !IsZipTarget(request.target) && IsGameFile(destination)) return refuse();
  DownloadJob job;
  job.url = request.url;
  job.fileName = fileName;
  job.folderText = folder;
  job.baseFolder = ExeFolder();
  job.targetFolder = CollapseDoubleSlashes(job.baseFolder + folder);
  job.tempFolder = job.baseFolder + kDownloadFolder;
  job.target = request.target;
  job.memoryOnly = request.memoryOnly;
  job.usePost = request.usePost;
  job.postText = request.postText;
  job.convertText = request.convertText;
  if (gLegacyLocaleIndex >= 0 && gLegacyLocaleIndex < 10) job.legacyLocale = gLocaleNames[gLegacyLocaleIndex];
  job.proxy = gGameSettings.proxy;
  job.proxyPort = gGameSettings.proxyPort;
  job.connectTimeoutSeconds = w.game.connectTimeoutSeconds;
  job.lowSpeedSeconds = w.game.lowSpeedSeconds;
  if (!platform::CreateParentDirectories(job.targetFolder)) {
    FinishDownload();
    return true;
  }
  w.game.target = job.target;
  w.game.startTick = DxTickCountMs();
  // No worker runs here: the shared and the worker's parts are set up before it starts.
  w.progress.bytesRead.store(0);
  w.progress.totalBytes.store(-1);
  w.progress.done.store(false);
  w.progress.cancel.store(false);
  w.result = DownloadResult();
  gDownloadState.publishedBytesRead = 0;
  gDownloadState.publishedTotalBytes = 0;
  gDownloadState.publishedBytesPerSecond = 0;
  gDownloadState.publishedElapsedSeconds = 0;
  gDownloadState.publishedRemainingSeconds = 0;
  gDownloadState.publishedResult = 0;
  try {
    // The job is copied into the thread: the worker reads nothing of the game thread's.
    w.game.thread = std::thread([job = std::move(job), worker = &w] {
      worker->result = RunDownload(job, &worker->progress);
      worker->progress.done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    FinishDownload();  // no thread to be had: the download fails like any other
  }
  return true;
}

void PollDownload() {
  DownloadWorker& w = gDownloadWorker;
  gDownloadState.httpStatus = w.progress.httpStatus.load(std::memory_order_relaxed);
  if (!w.game.busy) return;
  // Read before the progress, so a finished worker's last bytes are the ones published.
  const bool finished = w.progress.done.load(std::memory_order_acquire);
  int64_t read = w.progress.bytesRead.load(std::memory_order_relaxed);
  int64_t total = w.progress.totalBytes.load(std::memory_order_relaxed);
  int elapsed = std::max(0, (DxTickCountMs() - w.game.startTick) / 1000);
  int64_t perSecond = read / std::max(elapsed, 1);
  gDownloadState.publishedBytesRead = static_cast<int>(std::min<int64_t>(read, INT_MAX));
  gDownloadState.publishedTotalBytes = static_cast<int>(std::min<int64_t>(total, INT_MAX));
  gDownloadState.publishedBytesPerSecond = static_cast<int>(std::min<int64_t>(perSecond, INT_MAX));
  gDownloadState.publishedElapsedSeconds = elapsed;
  gDownloadState.publishedRemainingSeconds =
      total >= 0 ? static_cast<int>(std::min<int64_t>(std::max<int64_t>(total - read, 0) / std::max<int64_t>(perSecond, 1), INT_MAX))
                 : 0;
  if (!finished) return;
  w.game.thread.join();
  // The worker is gone: its result is the game thread's now, and leaves the record at once.
  DownloadResult result = std::exchange(w.result, DownloadResult());
  if (!result.ok) {
    FinishDownload(result.message1, result.message2, result.message3);
    return;
  }
  // A string variable takes the text without a copy: a body of many megabytes would otherwise be
  // copied within one frame and held twice.
  if (w.game.target > 0) gVariables.SetString(w.game.target, std::move(result.receivedText));
  w.game.busy = false;
  gDownloadState.publishedResult = 1;
  ClearWaitFlag();
}

void FinishDownload(const std::string& message1, const std::string& message2, const std::string& message3) {
  if (!message1.empty() || !message2.empty() || !message3.empty()) {
    ShowErrorOverlay(true, message1, message2, message3);
  }
  gDownloadWorker.game.busy = false;
  gDownloadState.publishedTotalBytes = -1;
  gDownloadState.publishedBytesRead = -1;
  gDownloadState.publishedResult = -1;
  ClearWaitFlag();
}
