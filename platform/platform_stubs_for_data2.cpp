// TEMPORARY: minimal platform functions so the data-reader tests link before the platform
// layer is merged. Delete at merge.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/dx_file.h"
#include "platform/system_services.h"
#include "platform/text_codec.h"

namespace {
// Maps each handle to the file's bytes and its read position. Handles start at 1 so that 0 can
// mean a failed open.
std::map<int, std::pair<std::vector<unsigned char>, size_t>> gOpenFiles;
int gNextHandle = 1;
}  // namespace

// The whole file is read at open; later reads copy from memory.
int DxFileOpen(const char* path, int) {
  std::vector<unsigned char> bytes;
  if (!platform::ReadWholeFile(path, &bytes)) return 0;
  int handle = gNextHandle++;
  gOpenFiles[handle] = {std::move(bytes), 0};
  return handle;
}

int64_t DxFileSize(const char* path) {
  std::error_code ec;
  // The path is used as given, with no separator conversion, and -1 is returned on any error.
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

int64_t DxFileHandleSize(int handle) {
  auto it = gOpenFiles.find(handle);
  return it == gOpenFiles.end() ? -1 : static_cast<int64_t>(it->second.first.size());
}

int64_t DxFileRead(void* buffer, int64_t size, int handle) {
  auto it = gOpenFiles.find(handle);
  if (it == gOpenFiles.end() || size < 0) return -1;
  auto& [bytes, pos] = it->second;
  // Clamped to what remains: 10 bytes at position 8 with a request for 5 gives 2.
  size_t n = std::min(static_cast<size_t>(size), bytes.size() - pos);
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
            bytes.begin() + static_cast<std::ptrdiff_t>(pos + n), static_cast<unsigned char*>(buffer));
  pos += n;
  return static_cast<int64_t>(n);
}

int DxDeleteHandle(int handle) {
  gOpenFiles.erase(handle);
  return 0;
}

namespace platform {

// False when the file cannot be opened or is a folder.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // False when the target already exists; rename errors come back through ec.
  if (std::filesystem::exists(to)) return false;
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

bool AppendToFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

MessageBoxResult ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxButtons buttons) {
  std::cerr << "[" << caption << "] " << text << "\n";
  return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

void WriteStderr(std::string_view text) { std::cerr << text; }

// Exits at once, with no stream flush, atexit handlers or destructors.
void ExitProcessNow(int code) { std::_Exit(code); }

// When iconv_open fails, the text comes back unchanged.
static std::string Convert(std::string_view bytes, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  // The output buffer allows 4 bytes per input byte plus 4, so 10 input bytes get 44.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // On a conversion failure with room left, one input byte is skipped and "?" is written for it.
    // With no room left, the loop stops and the text so far is kept.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
      if (outLeft == 0) break;
      ++in;
      --inLeft;
      *o++ = '?';
      --outLeft;
    }
  }
  iconv_close(cd);
  // Trimmed to the bytes actually written.
  out.resize(out.size() - outLeft);
  return out;
}

std::string LegacyToUtf8(std::string_view bytes, int codePage) {
  // Code pages 65001 and 0 pass the bytes through. Any other number n becomes the iconv name "CP"
  // followed by n, so 1252 gives "CP1252".
  if (codePage == 65001 || codePage == 0) return std::string(bytes);
  return Convert(bytes, "UTF-8", ("CP" + std::to_string(codePage)).c_str());
}

std::string Utf8ToLegacy(std::string_view utf8, int codePage) {
  if (codePage == 65001 || codePage == 0) return std::string(utf8);
  // The reverse of LegacyToUtf8, from UTF-8 to the named code page.
  return Convert(utf8, ("CP" + std::to_string(codePage)).c_str(), "UTF-8");
}

}  // namespace platform
