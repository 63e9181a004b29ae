// TEMPORARY stand-ins for the platform operations the application shell needs, so that Game
// links and runs headless before the window, drawing and font side lands. No window is opened;
// SIGINT and SIGTERM count as a window close.
#include "platform/platform_stubs_for_app.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {
std::atomic<bool> gClosed{false};
DxClock gClock;
void OnSignal(int) { gClosed = true; }
int64_t RealMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void DxSetClock(const DxClock* clock) { gClock = clock ? *clock : DxClock(); }

int DxStartLibrary() {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  return 0;
}
int DxShutdownLibrary() { return 0; }
int DxPumpMessages() { return gClosed ? 1 : 0; }
int DxIsWindowClosing() { return gClosed ? 1 : 0; }
int DxSetWindowCaption(const char*) { return 0; }
int DxSetScreenMode(int, int, int, int) { return 0; }
int DxChangeWindowMode(int) { return 0; }
int DxAllowWindowResize(int, int) { return 0; }
int DxSetScreenScaleFilter(int, int) { return 0; }
int DxCountDisplays() { return 1; }
int DxSelectDisplay(int) { return 0; }
int DxSetRunWhileInactive(int) { return 0; }
int DxDesktopColourBits() { return 32; }
int DxEnableLogFile(int) { return 0; }
int DxLogWrite(const char*) { return 0; }
int DxSelectVolumeCurve(int) { return 0; }

int64_t DxMicroCount() { return gClock.microNow ? gClock.microNow() : RealMicros(); }
int DxTickCountMs() { return static_cast<int>(DxMicroCount() / 1000); }
int DxSleepPumping(int ms) {
  if (ms <= 0) return 0;
  if (gClock.sleepMs) {
    gClock.sleepMs(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return 0;
}

int DxPresentScreen() { return 0; }
int DxClearDrawTargetRect(int) { return 0; }
int DxClearDrawTarget() { return 0; }
int DxSelectDrawTarget(int) { return 0; }
int DxSetBlendMode(int, int) { return 0; }
int DxSetBrightness(int, int, int) { return 0; }
int DxSetSamplingMode(int) { return 0; }
unsigned DxColorValue(int r, int g, int b) {
  return 0xFF000000u | (static_cast<unsigned>(r & 255) << 16) | (static_cast<unsigned>(g & 255) << 8) |
         static_cast<unsigned>(b & 255);
}
int DxDrawRectangle(int, int, int, int, unsigned, int) { return 0; }
int DxLoadImage(const char*) { return -1; }
int DxGetImageSize(int, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  return -1;
}
int DxDeleteImage(int) { return 0; }
int DxDrawImageStretched(int, int, int, int, int, int) { return 0; }
int DxDrawImagePart(int, int, int, int, int, int, int, int, int, int) { return 0; }
int DxDeleteAllImages(int) { return 0; }
int DxDeleteAllSoftImages() { return 0; }
int DxDeleteAllFonts() { return 0; }
int DxDeleteAllSounds(int) { return 0; }
int DxCreateMaskLayer() { return 0; }
int DxEnableMaskLayer(int) { return 0; }
int DxDeleteMaskLayer() { return 0; }
int DxImageHandleCount() { return 0; }
int DxSetDefaultFontFace(const char*) { return 0; }
int DxSetDefaultFontSize(int) { return 0; }
int DxSetDefaultFontKind(int) { return 0; }
int DxSetDefaultFontWeight(int) { return 0; }
int DxDrawTextDefault(int, int, const char*, unsigned) { return 0; }
int DxTextWidthDefault(const char* text) {
  int n = 0;
  for (const char* p = text; p && *p; ++p) n += 8;
  return n;
}

// --- File layer, system services and code pages (until their own files land) -----------------
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "platform/dx_file.h"
#include "platform/system_services.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {
std::string Slashes(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}
struct OpenFile {
  std::vector<unsigned char> bytes;
  size_t pos = 0;
};
std::map<int, OpenFile> gOpenFiles;
int gNextFile = 1;
FileLookupHook gHook;
bool gHasHook = false;
std::vector<std::string> gArgs;
}  // namespace

int DxFileOpen(const char* path, int) {
  OpenFile f;
  if (!(gHasHook && gHook.Load && gHook.Load(path, &f.bytes)) &&
      !platform::ReadWholeFile(path, &f.bytes))
    return 0;
  int h = gNextFile++;
  gOpenFiles[h] = std::move(f);
  return h;
}
int64_t DxFileSize(const char* path) {
  if (gHasHook && gHook.Size) {
    int64_t s = gHook.Size(path);
    if (s >= 0) return s;
  }
  std::error_code ec;
  auto s = fs::file_size(platform::ResolvePath(path), ec);
  return ec ? -1 : static_cast<int64_t>(s);
}
int64_t DxFileHandleSize(int handle) {
  auto it = gOpenFiles.find(handle);
  return it == gOpenFiles.end() ? -1 : static_cast<int64_t>(it->second.bytes.size());
}
int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  auto it = gOpenFiles.find(handle);
  if (it == gOpenFiles.end() || size < 0) return -1;
  size_t n = std::min<size_t>(static_cast<size_t>(size), it->second.bytes.size() - it->second.pos);
  std::copy_n(it->second.bytes.data() + it->second.pos, n, static_cast<unsigned char*>(buffer));
  it->second.pos += n;
  return static_cast<int64_t>(n);
}
int DxDeleteHandle(int handle) {
  gOpenFiles.erase(handle);
  return 0;
}
int DxFindFirst(const char*, DxFindData*) { return -1; }
int DxFindNext(int, DxFindData*) { return -1; }
int DxFindClose(int) { return 0; }
void DxSetFileLookupHook(const FileLookupHook* hook) {
  gHasHook = hook != nullptr;
  if (hook) gHook = *hook;
}

namespace platform {

std::string ResolvePath(const std::string& path) {
  std::string p = Slashes(path);
  if (fs::exists(p)) return p;
  // Case-insensitive match component by component.
  std::string out = p.size() && p[0] == '/' ? "/" : "";
  size_t start = out.size();
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      std::string folder = out.empty() ? "." : out;
      std::string chosen = part;
      std::error_code ec;
      if (!fs::exists(out + part)) {
        for (auto& e : fs::directory_iterator(folder, ec)) {
          std::string n = e.path().filename().string();
          if (n.size() == part.size() &&
              std::equal(n.begin(), n.end(), part.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              })) {
            chosen = n;
            break;
          }
        }
      }
      out += chosen;
    }
    if (slash == std::string::npos) break;
    out += "/";
    start = slash + 1;
  }
  return out;
}
bool FileExists(const std::string& path) { return fs::is_regular_file(ResolvePath(path)); }
bool DirectoryExists(const std::string& path) { return fs::is_directory(ResolvePath(path)); }
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  if (!fs::is_regular_file(ResolvePath(path))) return false;
  std::ifstream in(ResolvePath(path), std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string target = ResolvePath(path);
  if (fs::is_directory(target)) return false;
  std::string temp = target + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}
bool AppendToFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(ResolvePath(path), std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (fs::exists(ResolvePath(to))) return false;
  std::error_code ec;
  fs::rename(ResolvePath(from), ResolvePath(to), ec);
  return !ec;
}
bool DeleteFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(ResolvePath(path), ec);
}
bool CreateDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(Slashes(path), ec);
  return fs::is_directory(Slashes(path));
}
bool DeleteDirectoryTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(ResolvePath(path), ec);
  return !fs::exists(ResolvePath(path));
}
bool CopyFile(const std::string& from, const std::string& to, bool overwrite) {
  std::error_code ec;
  fs::copy_file(ResolvePath(from), ResolvePath(to),
                overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  return !ec;
}
std::vector<DxFindData> ListDirectory(const std::string& path) {
  std::vector<DxFindData> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(ResolvePath(path), ec)) {
    DxFindData d;
    d.name = e.path().filename().string();
    d.isDirectory = e.is_directory();
    d.size = d.isDirectory ? 0 : static_cast<int64_t>(e.file_size(ec));
    out.push_back(d);
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::sort(out.begin(), out.end(), [&](const DxFindData& a, const DxFindData& b) {
    return lower(a.name) < lower(b.name);
  });
  return out;
}
const std::string& ExecutableFolder() {
  static const std::string folder = [] {
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    return dir.empty() ? std::string("./") : dir;
  }();
  return folder;
}

MessageBoxResult ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxButtons buttons) {
  std::cerr << "[" << caption << "] " << text << std::endl;
  return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}
void WriteStderr(std::string_view text) { std::cerr << text; }
void ExitProcessNow(int code) { std::_Exit(code); }
void RestartProgram() { std::_Exit(0); }
void SetCommandLine(int argc, char** argv) {
  gArgs.clear();
  for (int i = 1; i < argc; ++i) gArgs.emplace_back(argv[i]);
}
const std::vector<std::string>& CommandLineArguments() { return gArgs; }
bool SystemLanguageIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return std::string(v).rfind("ja", 0) == 0;
  }
  return false;
}
int64_t AvailableMemoryBytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  int64_t value;
  std::string unit;
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") return value * 1024;
  return -1;
}
int64_t FreeDiskBytes(const std::string& path) {
  std::error_code ec;
  auto s = fs::space(path, ec);
  return ec ? -1 : static_cast<int64_t>(s.available);
}
bool ShellOpen(const std::string&) { return false; }
namespace {
std::string gClipboard;
}
bool SetClipboardText(const std::string& utf8) {
  gClipboard = utf8;
  return true;
}
std::string GetClipboardText() { return gClipboard; }

namespace {
std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  std::string input(in);
  char* src = input.data();
  size_t left = input.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back('?');  // an unmappable or damaged byte
      ++src;
      --left;
    }
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv_close(cd);
  return out;
}
std::string CodePageName(int codePage) { return "CP" + std::to_string(codePage); }
bool Known(int cp) {
  return cp == 932 || cp == 936 || cp == 949 || cp == 950 || (cp >= 1250 && cp <= 1258);
}
}  // namespace
std::string LegacyToUtf8(std::string_view bytes, int codePage) {
  if (!Known(codePage)) return std::string(bytes);
  return Convert(bytes, "UTF-8", CodePageName(codePage).c_str());
}
std::string Utf8ToLegacy(std::string_view utf8, int codePage) {
  if (!Known(codePage)) return std::string(utf8);
  return Convert(utf8, CodePageName(codePage).c_str(), "UTF-8");
}

}  // namespace platform

int DxAddFontFile(const char*) { return 0; }
int DxRemoveFontFile(const char*) { return 0; }

#include "platform/dx_input.h"
int DxMousePosition(int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  return 0;
}
