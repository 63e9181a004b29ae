// The one HTTP download: started on the main thread, run by a worker thread that streams the body
// into a temporary file (or memory for texts), and collected by the per-frame poll after a join.
#include "app/http_download.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/variable_store.h"
#include "platform/dx_file.h"
#include "platform/dx_system.h"
#include "platform/file_writer.h"
#include "platform/http_client.h"
#include "platform/system_services.h"
#include "platform/zip_reader.h"
#include "services/error_report.h"
#include "services/game_settings.h"
#include "services/path_utils.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"

DownloadWorker gDownloadWorker;

namespace {

constexpr char kDownloadFolder[] = "_NetDownloadData/";
constexpr char kUserAgent[] = "GRUX RPG EDITOR";
constexpr size_t kFieldLimit = 2559;  // longest file name or folder text a download takes
constexpr size_t kMaxUrl = 8192;
constexpr size_t kMaxZipName = 511;
constexpr char kContentBegin[] = "<<CONTENT>>";
constexpr char kContentEnd[] = "<<CONTENT_END>>";

std::string ExeFolder() { return gStartup.exeFolder.empty() ? platform::ExecutableFolder() : gStartup.exeFolder; }

std::string CollapseDoubleSlashes(std::string text) {
  size_t at;
  while ((at = text.find("//")) != std::string::npos) text.erase(at, 1);
  return text;
}

bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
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
  BodySink(DownloadWorker* worker, bool keepInMemory, platform::FileWriter* file)
      : worker_(worker), keepInMemory_(keepInMemory), file_(file) {}

  bool Begin(int status, int64_t contentLength) override {
    worker_->httpStatus.store(status, std::memory_order_relaxed);
    if (status != 200) return false;
    announced_ = contentLength;
    worker_->totalBytes.store(contentLength, std::memory_order_relaxed);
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
    worker_->bytesRead.store(received_, std::memory_order_relaxed);
    return true;
  }

  bool Cancelled() override { return worker_->cancel.load(std::memory_order_relaxed); }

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

  DownloadWorker* worker_;
  bool keepInMemory_;
  platform::FileWriter* file_;
  int64_t announced_ = -1;
  int64_t received_ = 0;
  std::string body_;
};

bool IsZipTarget(int target) { return target == -2 || target == -5; }

// A zip entry name as a path below the destination: "/" separated, UTF-8; "" for a name that
// could leave the destination or cannot be a file name here.
std::string SafeEntryPath(const platform::ZipEntryInfo& entry, const std::string& legacyLocale) {
  if (entry.isLink || entry.name.empty() || entry.name.size() > kMaxZipName) return "";
  std::string name = entry.utf8Name ? entry.name : ConvertLegacyToUtf8(legacyLocale, entry.name);
  if (!IsValidUtf8(name) || HasControlByte(name)) return "";
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name[0] == '/' || name.find(':') != std::string::npos) return "";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string_view part(name.data() + start, end - start);
    if (part == ".." || part == ".") return "";
    if (part.empty() && end != name.size()) return "";  // "a//b"
    start = end + 1;
  }
  return name;
}

bool CancelRequested(const std::atomic<bool>* cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

// The bytes an extraction may still write: the entries' stated sizes, checked against the free
// space before the first entry.
struct ExtractionBudget {
  uint64_t left = 0;
};

// Writes the current entry beside its target and renames it in place once it is whole; a cancel
// seen between chunks, or an entry that writes more than it stated or than the budget holds,
// drops the partial file. The entry's data is not waited for on the disk (see ExtractEntries).
bool ExtractEntry(platform::ZipReader& zip, const std::string& target, uint64_t statedSize,
                  ExtractionBudget* budget, const std::atomic<bool>* cancel) {
  if (!zip.OpenEntry()) return false;
  std::string temp = target + ".part";
  platform::FileWriter out;
  if (!out.Create(temp)) {
    platform::DeleteFile(temp);  // a leftover of an earlier, interrupted extraction
    if (!out.Create(temp)) return false;
  }
  static thread_local std::vector<unsigned char> chunk(1 << 16);
  uint64_t written = 0;
  bool ok = true;
  while (ok) {
    if (CancelRequested(cancel)) {
      ok = false;
      break;
    }
    int64_t n = zip.Read(chunk.data(), chunk.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    written += static_cast<uint64_t>(n);
    // A header that states less than the data holds must not fill the disk past the check.
    if (written > statedSize || static_cast<uint64_t>(n) > budget->left) {
      ok = false;
      break;
    }
    budget->left -= static_cast<uint64_t>(n);
    ok = out.Write(chunk.data(), static_cast<size_t>(n));
  }
  ok = zip.CloseEntry() && ok;
  ok = out.FinishUnsynced() && ok;
  ok = ok && platform::MoveFileReplacing(temp, target);
  if (!ok) platform::DeleteFile(temp);
  return ok;
}

// The sum of the stated sizes of the entries an extraction writes (saturating); false for a
// damaged directory.
bool StatedExtractionSize(platform::ZipReader& zip, const std::string& legacyLocale, uint64_t* total) {
  *total = 0;
  int step = zip.First();
  for (; step == 1; step = zip.Next()) {
    platform::ZipEntryInfo entry;
    if (!zip.Current(&entry)) return false;
    std::string name = SafeEntryPath(entry, legacyLocale);
    if (name.empty() || name.back() == '/') continue;
    *total = entry.size > UINT64_MAX - *total ? UINT64_MAX : *total + entry.size;
  }
  return step == 0;
}

bool ExtractEntries(platform::ZipReader& zip, const std::string& prefix, const std::string& legacyLocale,
                    const std::atomic<bool>* cancel) {
  // An archive whose entries would leave the disk without room for saves is refused whole,
  // before anything is written (a small archive can state gigabytes).
  uint64_t stated = 0;
  if (!StatedExtractionSize(zip, legacyLocale, &stated)) return false;
  const int64_t free = platform::FreeDiskBytes(prefix);
  if (free >= 0 && stated > 0 &&
      (free < kDiskReserveForSaves || stated > static_cast<uint64_t>(free - kDiskReserveForSaves)))
    return false;
  ExtractionBudget budget{stated};
  std::vector<std::string> written;
  int step = zip.First();
  while (step == 1) {
    // A cancelled download must not make its caller wait for the rest of a large archive.
    if (CancelRequested(cancel)) return false;
    platform::ZipEntryInfo entry;
    if (!zip.Current(&entry)) return false;
    std::string name = SafeEntryPath(entry, legacyLocale);
    if (!name.empty()) {
      std::string path = prefix + name;
      if (!CreateDirectoriesForPath(path)) return false;
      if (name.back() != '/') {
        if (!ExtractEntry(zip, path, entry.size, &budget, cancel)) return false;
        written.push_back(std::move(path));
      }
    }
    step = zip.Next();
  }
  // The files need not reach the disk one by one: all of them at once, after the last one.
  return step == 0 && platform::SyncFiles(written);
}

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
  if (!CreateDirectoriesForPath(job.tempFolder)) return "";
  std::string base = job.tempFolder + job.fileName + "_tmp";
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string path = i == 0 ? base : base + std::to_string(i);
    if (file->Create(path)) return path;
  }
  return "";
}

void StopWorker() {
  if (!gDownloadWorker.thread.joinable()) return;
  gDownloadWorker.cancel.store(true, std::memory_order_relaxed);
  gDownloadWorker.thread.join();
  FinishDownload();
}

[[maybe_unused]] const bool kWorkerInstalled = [] {
  SetDownloadStartHandler(&StartDownload);
  SetDownloadCancelHandler(&StopWorker);
  return true;
}();

}  // namespace

std::string DownloadFileName(const std::string& url) {
  std::string path = url.substr(0, url.find('?'));
  if (!path.empty() && path.back() == '/') return "index.htm";
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos || slash == 0 ? path : path.substr(slash + 1);
  if (name.size() > kFieldLimit || HasControlByte(name) || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos || name.find("..") != std::string::npos)
    return "";
  return name;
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
  if (w.busy) return false;
  // A worker that ended but was not collected yet (no poll between) is joined first.
  if (w.thread.joinable()) w.thread.join();
  w.busy = true;
  gDownloadState.waitFlag = request.waitFlag;
  if (request.waitFlag) *request.waitFlag = 1;
  std::string folder = request.folderText;
  if (folder.size() > kFieldLimit || !IsSafeRelativePath(folder, true)) {
    if (gStartup.testPlay)
      FinishDownload(Message("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                     Message("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                     DescribeProcessingPoint());
    else
      FinishDownload();
    return true;
  }
  std::replace(folder.begin(), folder.end(), '\\', '/');
  std::string fileName = DownloadFileName(request.url);
  if (fileName.empty()) {
    FinishDownload(Message("URLにファイル名が指定されていません"),
                   FormatText("URL : %s", {request.url.substr(0, kFieldLimit)}));
    return true;
  }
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
  job.connectTimeoutSeconds = w.job.connectTimeoutSeconds;
  job.lowSpeedSeconds = w.job.lowSpeedSeconds;
  if (!CreateDirectoriesForPath(job.targetFolder)) {
    FinishDownload();
    return true;
  }
  w.job = job;
  w.startTick = DxTickCountMs();
  w.bytesRead.store(0);
  w.totalBytes.store(-1);
  w.done.store(false);
  w.cancel.store(false);
  w.result = 0;
  w.receivedText.clear();
  w.message1.clear();
  w.message2.clear();
  w.message3.clear();
  gDownloadState.publishedBytesRead = 0;
  gDownloadState.publishedTotalBytes = 0;
  gDownloadState.publishedBytesPerSecond = 0;
  gDownloadState.publishedElapsedSeconds = 0;
  gDownloadState.publishedRemainingSeconds = 0;
  gDownloadState.publishedResult = 0;
  try {
    w.thread = std::thread(DownloadThreadProc, &w);
  } catch (const std::system_error&) {
    FinishDownload();  // no thread to be had: the download fails like any other
  }
  return true;
}

int DownloadThreadProc(DownloadWorker* worker) {
  // The job is the worker's own copy: the main thread may start the next one after the join.
  DownloadJob job = worker->job;
  RunDownload(job, worker);
  worker->done.store(true, std::memory_order_release);
  return 0;
}

void RunDownload(const DownloadJob& job, DownloadWorker* worker) {
  worker->result = -1;
  worker->httpStatus.store(-1, std::memory_order_relaxed);
  if (job.url.size() > kMaxUrl) return;
  platform::FileWriter file;
  std::string tempPath;
  if (!job.memoryOnly) {
    tempPath = CreateTempFile(job, &file);
    if (tempPath.empty()) {
      worker->message1 = Message("ネット接続エラー：一時ファイルが作成できませんでした");
      worker->message2 = Message("アクセス制限などの設定をご確認ください");
      worker->message3 = job.tempFolder + job.fileName + "_tmp";
      return;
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
  BodySink sink(worker, keepInMemory, job.memoryOnly ? nullptr : &file);
  platform::HttpOutcome outcome = platform::HttpFetch(request, &sink);
  worker->httpStatus.store(outcome.status, std::memory_order_relaxed);
  // An archive is read back at once and then deleted: it need not wait for the disk.
  bool ok = outcome.ok && (job.memoryOnly || (IsZipTarget(job.target) ? file.FinishUnsynced() : file.Finish()));
  file.Close();
  if (ok && job.target > 0) {
    if (job.convertText) {
      worker->receivedText = ConvertReceivedText(job.legacyLocale, sink.body());
    } else {
      worker->receivedText = std::move(sink.body());
    }
  }
  std::string destination = job.targetFolder;
  if (destination.empty() || destination.back() == '/') destination += job.fileName;
  if (ok && IsZipTarget(job.target)) {
    std::string prefix = job.targetFolder;
    if (prefix.back() != '/') prefix += '/';
    ok = job.memoryOnly ? ExtractZipBytesToFolder(sink.body(), prefix, job.legacyLocale, &worker->cancel)
                        : ExtractZipToFolder(tempPath, prefix, job.legacyLocale, &worker->cancel);
  } else if (ok && !job.memoryOnly) {
    ok = platform::MoveFileReplacing(tempPath, destination);
    if (!ok) {
      worker->message1 = Message(
          "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。");
      worker->message2 = destination;
    }
  }
  if (!tempPath.empty() && platform::FileExists(tempPath)) platform::DeleteFile(tempPath);
  worker->result = ok ? 1 : -1;
}

void PollDownload() {
  DownloadWorker& w = gDownloadWorker;
  gDownloadState.httpStatus = w.httpStatus.load(std::memory_order_relaxed);
  if (!w.busy) return;
  // Read before the progress, so a finished worker's last bytes are the ones published.
  const bool finished = w.done.load(std::memory_order_acquire);
  int64_t read = w.bytesRead.load(std::memory_order_relaxed);
  int64_t total = w.totalBytes.load(std::memory_order_relaxed);
  int elapsed = std::max(0, (DxTickCountMs() - w.startTick) / 1000);
  int64_t perSecond = read / std::max(elapsed, 1);
  gDownloadState.publishedBytesRead = static_cast<int>(std::min<int64_t>(read, INT_MAX));
  gDownloadState.publishedTotalBytes = static_cast<int>(std::min<int64_t>(total, INT_MAX));
  gDownloadState.publishedBytesPerSecond = static_cast<int>(std::min<int64_t>(perSecond, INT_MAX));
  gDownloadState.publishedElapsedSeconds = elapsed;
  gDownloadState.publishedRemainingSeconds =
      total >= 0 ? static_cast<int>(std::min<int64_t>(std::max<int64_t>(total - read, 0) / std::max<int64_t>(perSecond, 1), INT_MAX))
                 : 0;
  if (!finished) return;
  w.thread.join();
  if (w.result != 1) {
    FinishDownload(w.message1, w.message2, w.message3);
    return;
  }
  // A string variable takes the text without a copy: a body of many megabytes would otherwise be
  // copied within one frame and held twice.
  if (w.job.target > 0) gVariables.SetString(w.job.target, std::move(w.receivedText));
  w.receivedText.clear();
  w.receivedText.shrink_to_fit();
  w.busy = false;
  gDownloadState.publishedResult = 1;
  ClearWaitFlag();
}

void FinishDownload(const std::string& message1, const std::string& message2, const std::string& message3) {
  DownloadWorker& w = gDownloadWorker;
  if (!message1.empty() || !message2.empty() || !message3.empty()) {
    ShowErrorOverlay(true, message1, message2, message3);
  }
  w.receivedText.clear();
  w.receivedText.shrink_to_fit();
  w.busy = false;
  w.result = -1;
  gDownloadState.publishedTotalBytes = -1;
  gDownloadState.publishedBytesRead = -1;
  gDownloadState.publishedResult = -1;
  ClearWaitFlag();
}

bool ExtractZipToFolder(const std::string& zipPath, const std::string& prefix, const std::string& legacyLocale,
                        const std::atomic<bool>* cancel) {
  platform::ZipReader zip;
  return zip.OpenFile(zipPath) && ExtractEntries(zip, prefix, legacyLocale, cancel);
}

bool ExtractZipBytesToFolder(const std::string& bytes, const std::string& prefix, const std::string& legacyLocale,
                             const std::atomic<bool>* cancel) {
  platform::ZipReader zip;
  return zip.OpenMemory(bytes.data(), bytes.size()) && ExtractEntries(zip, prefix, legacyLocale, cancel);
}

bool CreateDirectoriesForPath(const std::string& path) {
  // Split on "/" only: every byte of a UTF-8 sequence is 0x80 or above, so none is a separator.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (folder.empty() || folder.back() == '/' || platform::DirectoryExists(folder)) continue;
    if (!platform::CreateDirectories(folder)) return false;
  }
  return true;
}

bool FileExists(const std::string& path) { return platform::FileExists(path) || platform::DirectoryExists(path); }
