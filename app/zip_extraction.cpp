// Zip extraction: every entry whose name stays below the destination is written beside its
// target and renamed in place once whole; the files reach the disk together at the end.
#include "app/zip_extraction.h"

#include <algorithm>
#include <vector>

#include "platform/dx_file.h"
#include "platform/file_writer.h"
#include "platform/system_services.h"
#include "platform/zip_reader.h"
#include "services/path_utils.h"
#include "services/text_utils.h"

namespace {

constexpr size_t kMaxZipName = 511;  // longest stored entry name taken

// A zip entry name as a path below the destination `prefix`: "/" separated, UTF-8; "" for a
// link, a name that could leave the destination, one that cannot be a file name here, or one
// that would land on one of the game's own files.
std::string SafeEntryPath(const platform::ZipEntryInfo& entry, const std::string& prefix, const std::string& legacyLocale) {
  if (entry.isLink || entry.name.empty() || entry.name.size() > kMaxZipName) return "";
  std::string name = entry.utf8Name ? entry.name : ConvertLegacyToUtf8(legacyLocale, entry.name);
  if (!IsSafeRelativePath(name, kArchiveEntryRule)) return "";
  std::replace(name.begin(), name.end(), '\\', '/');
  if (IsGameFile(prefix + name)) return "";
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
bool StatedExtractionSize(platform::ZipReader& zip, const std::string& prefix, const std::string& legacyLocale,
                          uint64_t* total) {
  *total = 0;
  int step = zip.First();
  for (; step == 1; step = zip.Next()) {
    platform::ZipEntryInfo entry;
    if (!zip.Current(&entry)) return false;
    std::string name = SafeEntryPath(entry, prefix, legacyLocale);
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
  if (!StatedExtractionSize(zip, prefix, legacyLocale, &stated)) return false;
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
    std::string name = SafeEntryPath(entry, prefix, legacyLocale);
    if (!name.empty()) {
      std::string path = prefix + name;
      if (!platform::CreateParentDirectories(path)) return false;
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

}  // namespace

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
