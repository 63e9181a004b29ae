/*
 * Reads archives into an ArchiveState: from disk, from an owned copy of the file, or from caller
 * memory. Opening reads the header and the table, XORing it with the key and undoing the Huffman
 * and then the LZ stage unless the table is stored plain. Paths are resolved through directory
 * records to file entries, and a file's bytes pass through its own key, then Huffman, then LZ. A
 * process-wide manager keeps one reference-counted slot per open archive, maps a game path to an
 * archive named by a leading folder plus the configured extension, and serves the file layer's
 * size, load and find hooks. Slots whose count falls to zero stay open as a cache until
 * CloseUnreferenced runs.
 */
#include "data/archive_reader.h"
#include "data/archive_format.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "services/startup_facts.h"
#include "data/archive_compression.h"
#include "platform/path_layer.h"
#include "platform/system_services.h"

std::vector<std::string> gPreloadedArchives;

namespace {


// True when a + b <= limit, tested without forming a sum that could wrap; a = limit with b = 1
// fails.
bool AddFits(uint64_t a, uint64_t b, uint64_t limit) { return a <= limit && b <= limit - a; }

bool TableRange(const ArchiveState& s, uint64_t offset, uint64_t length) {
  // An empty range exactly at the end of the table is accepted.
  return AddFits(offset, length, s.table.size());
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string CappedKeyText(const char* keyText) {
  // A null key text means the default text. Only the first 63 bytes of a longer text take part in
  // the key.
  std::string text = keyText ? keyText : kDefaultArchiveKeyText;
  if (text.size() > kArchiveKeyTextLimit) text.resize(kArchiveKeyTextLimit);
  return text;
}

// Reads `length` bytes at `offset` of the archive, from its image or from disk.
bool ReadArchiveBytes(const ArchiveState& s, uint64_t offset, uint64_t length, std::vector<uint8_t>* out) {
  // The same bound applies to both sources; for disk reads fileSize is the size measured when the
  // archive was opened.
  if (!AddFits(offset, length, s.fileSize)) return false;
  if (s.image) {
    out->assign(s.image + offset, s.image + offset + length);
    return true;
  }
  return platform::ReadFileRange(s.path, offset, static_cast<size_t>(length), out);
}

// Header and table block: shared by every way of opening.
int ReadArchiveTables(ArchiveState& s, const char* keyText) {
  // The key is derived even for archives without a key; it is applied only when the state is
  // keyed.
  s.keyText = CappedKeyText(keyText);
  s.key = DeriveArchiveKey(s.keyText);
  std::vector<uint8_t> head;
  if (!ReadArchiveBytes(s, 0, kArchiveHeaderSize, &head)) return -1;
  if (!ParseArchiveHeader(head.data(), head.size(), &s.header)) return -1;
  if (s.header.magic != kArchiveMagic || s.header.version != kArchiveVersion) return -1;
  s.codePage = EffectiveArchiveCodePage(s.header.codePage);
  const ArchiveHeader& h = s.header;
  if (h.tableOffset > s.fileSize) return -1;
  if (h.PlainTable()) {
    if (!ReadArchiveBytes(s, h.tableOffset, h.tableSize, &s.table)) return -1;
    // A plain table is exactly tableSize bytes, XORed starting at key phase 0.
    if (s.Keyed()) ApplyArchiveKey(s.table.data(), s.table.size(), 0, s.key);
  } else {
    std::vector<uint8_t> stored;
    // A coded table runs to the end of the file; the Huffman decoder itself stops at the size its
    // stream stores.
    if (!ReadArchiveBytes(s, h.tableOffset, s.fileSize - h.tableOffset, &stored)) return -1;
    if (s.Keyed()) ApplyArchiveKey(stored.data(), stored.size(), 0, s.key);
    // The Huffman output is the LZ stream: at most 8 bytes per coded byte, and no larger than an
    // LZ stream of the table can be (every byte escaped, plus its header).
    int64_t lzSize = DecodeArchiveHuffman(stored.data(), stored.size(), nullptr, 0);
    // For a tableSize of 1000 and 100 stored bytes, lzSize must lie between 9 and 800 (the 2009
    // limit is not reached).
    if (lzSize < 9 || static_cast<uint64_t>(lzSize) > stored.size() * 8 ||
        static_cast<uint64_t>(lzSize) > uint64_t{h.tableSize} * 2 + 9)
      return -1;
    std::vector<uint8_t> lz(static_cast<size_t>(lzSize));
    // The second pass must produce exactly the size the header-only pass reported.
    if (DecodeArchiveHuffman(stored.data(), stored.size(), lz.data(), lz.size()) != lzSize) return -1;
    // The tokens must give the size the header declares before it is allocated.
    int64_t tableSize = DecodeArchiveLz(lz.data(), lz.size(), nullptr, 0);
    // Both the LZ header and a token count must equal the header's table size, so a forged size
    // cannot cause a large allocation.
    if (tableSize != static_cast<int64_t>(h.tableSize) || CountArchiveLzOutput(lz.data(), lz.size()) != tableSize)
      return -1;
    s.table.assign(static_cast<size_t>(tableSize), 0);
    if (DecodeArchiveLz(lz.data(), lz.size(), s.table.data(), s.table.size()) != tableSize) return -1;
  }
  // The root directory must exist for any lookup to make sense.
  if (!TableRange(s, h.fileTableOffset, 0) || !TableRange(s, h.directoryTableOffset, kArchiveDirectorySize))
    return -1;
  // Lookups start at the root, whose directory offset is 0.
  s.currentDirectory = 0;
  s.inUse = true;
  return 0;
}

// Sizes are checked against what the bytes really give, but an honest archive can still ask
// for more memory than there is: the archive then does not open.
int OpenArchiveCommon(ArchiveState& s, const char* keyText) {
  // Any other error still propagates; on -1 every caller resets the state.
  try {
    return ReadArchiveTables(s, keyText);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void ResetState(ArchiveState& s) { s = ArchiveState(); }

}  // namespace

int OpenArchiveFromFile(ArchiveState& s, const std::string& path, const char* keyText) {
  // An open state is never overwritten; on any failure the state is reset and can be reused.
  if (s.inUse) return -1;
  int64_t size = platform::FileSize(path);
  if (size < 0) return -1;
  s.path = path;
  s.fileSize = static_cast<uint64_t>(size);
  if (OpenArchiveCommon(s, keyText) != 0) {
    ResetState(s);
    return -1;
  }
  return 0;
}

int LoadArchiveIntoMemory(ArchiveState& s, const std::string& path, const char* keyText) {
  if (s.inUse) return -1;
  bool read = false;
  try {
    // A file too large to allocate counts as a failed read.
    read = platform::ReadWholeFile(path, &s.ownedImage);
  } catch (const std::bad_alloc&) {
  }
  if (!read) {
    ResetState(s);
    return -1;
  }
  s.path = path;
  // The pointer is taken only after the read, when the owned buffer has its final size.
  s.image = s.ownedImage.data();
  s.fileSize = s.ownedImage.size();
  s.memoryImage = true;
  if (OpenArchiveCommon(s, keyText) != 0) {
    ResetState(s);
    return -1;
  }
  // The owned copy is decrypted once, so later file reads see the decrypted flag and skip their
  // per-file XOR.
  DecryptArchiveImage(s);
  return 0;
}

int OpenArchiveFromMemory(ArchiveState& s, uint8_t* image, size_t size, bool copy, bool readOnly,
                          const char* keyText, const std::string& path) {
  if (s.inUse || !image) return -1;
  s.path = path;
  s.memoryImage = true;
  // With copy set the archive works on its own buffer; otherwise it uses the caller's buffer and,
  // unless read-only, decrypts it in place.
  if (copy) {
    s.ownedImage.assign(image, image + size);
    s.image = s.ownedImage.data();
  } else {
    s.image = image;
    s.callerImage = true;
    s.readOnlyImage = readOnly;
  }
  s.fileSize = size;
  if (OpenArchiveCommon(s, keyText) != 0) {
    ResetState(s);
    return -1;
  }
  // A read-only image keeps its encrypted bytes, so every file read XORs its own copy instead.
  if (!s.readOnlyImage) DecryptArchiveImage(s);
  return 0;
}

void CloseArchive(ArchiveState& s) {
  // A caller's image decrypted in place is given back as it came.
  if (s.inUse && s.callerImage && s.decrypted) DecryptArchiveImage(s);
  ResetState(s);
}

bool ReadArchiveFileEntry(const ArchiveState& s, uint64_t entryOffset, ArchiveFileEntry* e) {
  uint64_t at;
  // entryOffset is relative to the file table; the 72-byte record holds nine 64-bit fields in
  // sequence.
  if (!AddFits(s.header.fileTableOffset, entryOffset, s.table.size())) return false;
  at = s.header.fileTableOffset + entryOffset;
  if (!TableRange(s, at, kArchiveFileEntrySize)) return false;
  const uint8_t* p = s.table.data() + at;
  e->nameOffset = Get64(p);
  e->attributes = Get64(p + 8);
  e->creationTime = Get64(p + 16);
  e->accessTime = Get64(p + 24);
  e->writeTime = Get64(p + 32);
  e->dataOffset = Get64(p + 40);
  e->contentSize = Get64(p + 48);
  e->lzSize = Get64(p + 56);
  e->huffmanSize = Get64(p + 64);
  return true;
}

bool ReadArchiveDirectory(const ArchiveState& s, uint64_t directoryOffset, ArchiveDirectory* d) {
  // directoryOffset is relative to the directory table, where 0 is the root.
  if (!AddFits(s.header.directoryTableOffset, directoryOffset, s.table.size())) return false;
  uint64_t at = s.header.directoryTableOffset + directoryOffset;
  if (!TableRange(s, at, kArchiveDirectorySize)) return false;
  const uint8_t* p = s.table.data() + at;
  d->selfEntry = Get64(p);
  d->parent = Get64(p + 8);
  d->count = Get64(p + 16);
  d->firstEntry = Get64(p + 24);
  // The entries follow one another: all of them must lie in the table.
  uint64_t entriesAt;
  if (!AddFits(s.header.fileTableOffset, d->firstEntry, s.table.size())) return false;
  entriesAt = s.header.fileTableOffset + d->firstEntry;
  // Bounded by division, so count × 72 never overflows; with 720 table bytes left after the first
  // entry, at most 10 entries are allowed.
  return d->count <= (s.table.size() - entriesAt) / kArchiveFileEntrySize;
}

bool ReadArchiveEntryName(const ArchiveState& s, uint64_t nameOffset, std::string* written,
                          std::string* upperPadded, uint16_t* checkSum) {
  // A name record holds a 16-bit unit count and a 16-bit checksum, then the upper-cased padded
  // name, then the written name, each count × 4 bytes long; a count of 2 gives 4 + 8 + 8 = 20
  // bytes.
  if (!TableRange(s, nameOffset, 4)) return false;
  const uint8_t* p = s.table.data() + nameOffset;
  uint64_t bytes = uint64_t{Get16(p)} * 4;
  if (!TableRange(s, nameOffset + 4, bytes * 2)) return false;
  const char* upper = reinterpret_cast<const char*>(p + 4);
  if (checkSum) *checkSum = Get16(p + 2);
  if (upperPadded) upperPadded->assign(upper, static_cast<size_t>(bytes));
  if (written)
    written->assign(StripArchiveNamePadding(std::string_view(upper + bytes, static_cast<size_t>(bytes)), s.codePage));
  return true;
}

namespace {

// The entry of `dir` whose search name equals `name`, with the directory attribute as asked.
bool FindInDirectory(const ArchiveState& s, uint64_t dir, std::string_view encodedName, bool wantDirectory,
                     uint64_t* entryOut) {
  ArchiveDirectory d;
  if (!ReadArchiveDirectory(s, dir, &d)) return false;
  ArchiveSearchName search = MakeArchiveSearchName(encodedName, s.codePage);
  for (uint64_t i = 0; i < d.count; ++i) {
    uint64_t entryOffset = d.firstEntry + i * kArchiveFileEntrySize;
    ArchiveFileEntry e;
    if (!ReadArchiveFileEntry(s, entryOffset, &e) || e.IsDirectory() != wantDirectory) continue;
    std::string upper;
    uint16_t sum;
    if (!ReadArchiveEntryName(s, e.nameOffset, nullptr, &upper, &sum)) continue;
    if (sum == search.checkSum && upper == search.upper) {
      *entryOut = entryOffset;
      return true;
    }
  }
  return false;
}

// Both separators split, and empty parts are kept: "a//b" gives "a", "", "b" and "a/" gives "a",
// "".
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

// Returns a directory-table offset or -1. A leading separator starts from the root. Empty parts
// and "." are skipped, and ".." at the root fails.
int64_t ChangeArchiveDirectory(const ArchiveState& s, uint64_t from, std::string_view path) {
  uint64_t dir = from;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) dir = 0;
  for (std::string_view part : SplitPath(path)) {
    if (part.empty() || part == ".") continue;
    ArchiveDirectory d;
    if (!ReadArchiveDirectory(s, dir, &d)) return -1;
    if (part == "..") {
      if (d.parent == kArchiveNone) return -1;
      dir = d.parent;
      continue;
    }
    uint64_t entryOffset;
    if (!FindInDirectory(s, dir, EncodeArchiveName(part, s.codePage), true, &entryOffset)) return -1;
    ArchiveFileEntry e;
    if (!ReadArchiveFileEntry(s, entryOffset, &e)) return -1;
    // For a directory entry, dataOffset is the offset of its record in the directory table.
    dir = e.dataOffset;
  }
  ArchiveDirectory check;
  // Even a path with no parts, such as "", is checked, so only a readable directory offset is
  // returned.
  if (!ReadArchiveDirectory(s, dir, &check)) return -1;
  return static_cast<int64_t>(dir);
}

bool FindArchiveFileEntry(const ArchiveState& s, std::string_view path, ArchiveEntryRef* out) {
  // The directory part keeps its trailing separator, and the name after it must be non-empty;
  // "dir/" fails.
  size_t slash = path.find_last_of("/\\");
  uint64_t dir = s.currentDirectory;
  std::string_view name = path;
  if (slash != std::string_view::npos) {
    int64_t d = ChangeArchiveDirectory(s, dir, path.substr(0, slash + 1));
    if (d < 0) return false;
    dir = static_cast<uint64_t>(d);
    name = path.substr(slash + 1);
  }
  if (name.empty()) return false;
  uint64_t entry;
  // Only non-directory entries can match, so a directory name here is not found.
  if (!FindInDirectory(s, dir, EncodeArchiveName(name, s.codePage), false, &entry)) return false;
  out->entry = entry;
  out->directory = dir;
  return true;
}

// Builds the archive key text followed by the upper-cased names of the file and of each enclosing
// directory, innermost first. The root's name is not included. For "a/b/c.bin" the result is
// keyText + "C.BIN" + "B" + "A".
std::string BuildFileKeyText(const ArchiveState& s, const ArchiveEntryRef& ref) {
  std::string text = s.keyText;
  auto appendName = [&](uint64_t entryOffset) {
    ArchiveFileEntry e;
    std::string upper;
    if (!ReadArchiveFileEntry(s, entryOffset, &e) ||
        !ReadArchiveEntryName(s, e.nameOffset, nullptr, &upper, nullptr))
      return false;
    text += StripArchiveNamePadding(upper, s.codePage);
    return true;
  };
  appendName(ref.entry);
  // Up to the root; a cycle of parents cannot run longer than the directory table is.
  uint64_t dir = ref.directory;
  // Each step reads one directory record, so this bound also ends a parent chain that loops.
  uint64_t steps = s.table.size() / kArchiveDirectorySize + 1;
  ArchiveDirectory d;
  while (steps-- > 0 && text.size() < kArchiveFileKeyTextLimit && ReadArchiveDirectory(s, dir, &d) &&
         d.parent != kArchiveNone) {
    if (!appendName(d.selfEntry)) break;
    dir = d.parent;
  }
  // Names are appended whole, so the text can pass the limit before the loop stops; it is cut to
  // 2040 bytes.
  if (text.size() > kArchiveFileKeyTextLimit) text.resize(kArchiveFileKeyTextLimit);
  return text;
}

bool ArchiveStoredSize(const ArchiveState& s, const ArchiveFileEntry& e, uint64_t* out) {
  // The stage below the Huffman layer is the LZ stream when there is one, otherwise the content
  // itself.
  bool lz = e.lzSize != kArchiveNone;
  uint64_t staged = lz ? e.lzSize : e.contentSize;
  if (e.huffmanSize == kArchiveNone) {
    *out = staged;
    return true;
  }
  // A partial Huffman stage codes the head and the tail; the raw middle follows its block.
  uint64_t t = s.header.huffmanKb;
  // A value of 255 means the whole stage is coded. With huffmanKb 1 and a 5000-byte stage, head
  // and tail take 2048 bytes and the raw middle 2952, so the stored size is huffmanSize + 2952.
  uint64_t middle = (t != 255 && staged > 2 * t * 1024) ? staged - 2 * t * 1024 : 0;
  // The sum must stay below the "none" value.
  if (!AddFits(e.huffmanSize, middle, kArchiveNone - 1)) return false;
  *out = e.huffmanSize + middle;
  return true;
}

namespace {

// First bounds the whole stored range inside the archive, then reads it and removes the per-file
// key unless the image is already decrypted. Then it rebuilds the stage from the Huffman block,
// and finally undoes LZ into exactly contentSize bytes.
bool DecodeArchiveFile(const ArchiveState& s, const ArchiveEntryRef& ref, std::vector<uint8_t>* out) {
  ArchiveFileEntry e;
  if (!ReadArchiveFileEntry(s, ref.entry, &e) || e.IsDirectory()) return false;
  uint64_t storedSize, at;
  if (!ArchiveStoredSize(s, e, &storedSize)) return false;
  if (!AddFits(s.header.dataStart, e.dataOffset, s.fileSize)) return false;
  at = s.header.dataStart + e.dataOffset;
  if (!AddFits(at, storedSize, s.fileSize)) return false;

  bool lz = e.lzSize != kArchiveNone, huff = e.huffmanSize != kArchiveNone;
  if (!lz && !huff) {
    if (!ReadArchiveBytes(s, at, storedSize, out)) return false;
    if (s.Keyed() && !s.decrypted)
      ApplyArchiveKey(out->data(), out->size(), e.contentSize, DeriveArchiveKey(BuildFileKeyText(s, ref)));
    return true;
  }

  std::vector<uint8_t> stored;
  if (!ReadArchiveBytes(s, at, storedSize, &stored)) return false;
  if (s.Keyed() && !s.decrypted)
    ApplyArchiveKey(stored.data(), stored.size(), e.contentSize, DeriveArchiveKey(BuildFileKeyText(s, ref)));

  uint64_t staged = lz ? e.lzSize : e.contentSize;
  std::vector<uint8_t> stage;
  if (huff) {
    uint64_t t = s.header.huffmanKb;
    bool partial = t != 255 && staged > 2 * t * 1024;
    // In the example above, coded is 2048.
    uint64_t coded = partial ? 2 * t * 1024 : staged;
    const uint8_t* block = stored.data();
    size_t blockSize = static_cast<size_t>(e.huffmanSize);
    int64_t declared = DecodeArchiveHuffman(block, blockSize, nullptr, 0);
    // Each coded byte gives at most 8 bytes: the sizes are checked before anything is allocated.
    if (declared < 0 || static_cast<uint64_t>(declared) != coded || coded > uint64_t{blockSize} * 8) return false;
    stage.assign(static_cast<size_t>(staged), 0);
    if (!partial) {
      if (DecodeArchiveHuffman(block, blockSize, stage.data(), stage.size()) != declared) return false;
    } else {
      std::vector<uint8_t> ends(static_cast<size_t>(coded));
      if (DecodeArchiveHuffman(block, blockSize, ends.data(), ends.size()) != declared) return false;
      size_t half = static_cast<size_t>(t * 1024);
      size_t middle = static_cast<size_t>(staged) - 2 * half;
      // With a head and tail of 0 KB the coded part is empty: copy nothing from its buffer.
      if (half > 0) {
        std::memcpy(stage.data(), ends.data(), half);
        // The tail lands after the head and the raw middle; with half 1024 and middle 2952 it
        // starts at 3976.
        std::memcpy(stage.data() + half + middle, ends.data() + half, half);
      }
      // The raw middle is stored directly after the Huffman block.
      if (middle > 0) std::memcpy(stage.data() + half, stored.data() + blockSize, middle);
    }
  } else {
    stage = std::move(stored);
  }
  if (!lz) {
    *out = std::move(stage);
    // Without LZ, the stage itself is the content and must have exactly contentSize bytes.
    return out->size() == e.contentSize;
  }
  int64_t declared = DecodeArchiveLz(stage.data(), stage.size(), nullptr, 0);
  // As with the table, the declared size and the token count must both match before the output is
  // allocated.
  if (declared < 0 || static_cast<uint64_t>(declared) != e.contentSize ||
      CountArchiveLzOutput(stage.data(), stage.size()) != declared)
    return false;
  out->assign(static_cast<size_t>(e.contentSize), 0);
  return DecodeArchiveLz(stage.data(), stage.size(), out->data(), out->size()) == declared;
}

}  // namespace

bool ArchiveFileInitialize(const ArchiveState& s, const ArchiveEntryRef& ref, std::vector<uint8_t>* out) {
  try {
    return DecodeArchiveFile(s, ref, out);
  } catch (const std::bad_alloc&) {
    // On failure the output is cleared.
    out->clear();
    return false;
  }
}

// Each call XORs every reachable file with its own key, so calls alternate between decrypting and
// re-encrypting. Opening makes the first call and CloseArchive the second, for caller images.
// Entries that cannot be read or bounded are skipped.
void DecryptArchiveImage(ArchiveState& s) {
  if (!s.image || !s.Keyed()) return;
  // Walk every directory once from the root; each file's bytes are XORed once, so a damaged
  // table cannot loop or undo its own work.
  std::unordered_set<uint64_t> seenDirectories, seenFiles;
  std::vector<uint64_t> pending{0};
  while (!pending.empty()) {
    uint64_t dir = pending.back();
    pending.pop_back();
    // A directory that is reached again is skipped.
    if (!seenDirectories.insert(dir).second) continue;
    ArchiveDirectory d;
    if (!ReadArchiveDirectory(s, dir, &d)) continue;
    for (uint64_t i = 0; i < d.count; ++i) {
      uint64_t entryOffset = d.firstEntry + i * kArchiveFileEntrySize;
      ArchiveFileEntry e;
      if (!ReadArchiveFileEntry(s, entryOffset, &e)) continue;
      if (e.IsDirectory()) {
        pending.push_back(e.dataOffset);
        continue;
      }
      if (!seenFiles.insert(entryOffset).second) continue;
      uint64_t storedSize, at;
      if (!ArchiveStoredSize(s, e, &storedSize) || !AddFits(s.header.dataStart, e.dataOffset, s.fileSize))
        continue;
      at = s.header.dataStart + e.dataOffset;
      if (!AddFits(at, storedSize, s.fileSize)) continue;
      // The directory being walked is passed as the entry's parent, so the key text matches the
      // one that file reads build.
      ApplyArchiveKey(s.image + at, static_cast<size_t>(storedSize), e.contentSize,
                      DeriveArchiveKey(BuildFileKeyText(s, ArchiveEntryRef{entryOffset, dir})));
    }
  }
  // The flag toggles even when nothing was XORed, which keeps it paired with the next call.
  s.decrypted = !s.decrypted;
}

bool ArchiveFindFiles(const ArchiveState& s, std::string_view pattern, std::vector<DxFindData>* out) {
  // ':' also splits, so a drive-style prefix is never matched as part of a name.
  size_t split = pattern.find_last_of("/\\:");
  std::string_view namePattern = split == std::string_view::npos ? pattern : pattern.substr(split + 1);
  int64_t dir = static_cast<int64_t>(s.currentDirectory);
  if (split != std::string_view::npos) dir = ChangeArchiveDirectory(s, s.currentDirectory, pattern.substr(0, split + 1));
  if (dir < 0) return false;
  ArchiveDirectory d;
  if (!ReadArchiveDirectory(s, static_cast<uint64_t>(dir), &d)) return false;
  out->clear();
  for (uint64_t i = 0; i < d.count; ++i) {
    ArchiveFileEntry e;
    std::string written;
    if (!ReadArchiveFileEntry(s, d.firstEntry + i * kArchiveFileEntrySize, &e) ||
        !ReadArchiveEntryName(s, e.nameOffset, &written, nullptr, nullptr))
      continue;
    // Names are decoded to UTF-8 before matching, so the pattern is UTF-8 as well.
    std::string name = DecodeArchiveName(written, s.codePage);
    if (!MatchArchiveWildcard(namePattern, name)) continue;
    DxFindData f;
    f.name = name;
    f.isDirectory = e.IsDirectory();
    // Directories report size 0; file sizes are capped at INT64_MAX.
    f.size = f.isDirectory ? 0 : static_cast<int64_t>(std::min<uint64_t>(e.contentSize, INT64_MAX));
    out->push_back(f);
  }
  for (const char* dots : {".", ".."}) {
    // "." is listed in every directory that matches the pattern; ".." is listed everywhere except
    // the root.
    if (std::strcmp(dots, "..") == 0 && d.parent == kArchiveNone) continue;
    if (!MatchArchiveWildcard(namePattern, dots)) continue;
    DxFindData f;
    f.name = dots;
    f.isDirectory = true;
    out->push_back(f);
  }
  return true;
}

// --- Registry and settings -------------------------------------------------------------------

namespace {

// A slot is free when state is null. registeredPath is the lookup key, and refCount counts the
// users who have not yet released it.
struct ArchiveTableSlot {
  int refCount = 0;
  std::unique_ptr<ArchiveState> state;
  std::string registeredPath;
};

// hasKeyText separates "no key text set" (the default text at open) from a set text. A non-zero
// order lets existing plain files win. The cache fields remember the last archive folder matched
// by FindArchiveForPath.
struct ArchiveManager {
  std::vector<ArchiveTableSlot> slots;
  bool use = false;
  std::string extension = "DXA";
  bool hasKeyText = false;
  std::string keyText;
  int order = 0;
  std::string cachePrefix;  // upper-cased, without the extension
  int cacheSlot = -1;
};

ArchiveManager& Manager() {
  // Built on first use.
  static ArchiveManager manager;
  return manager;
}

// Closes every slot that has no users but keeps the entries, so slot numbers stay stable; a cache
// that points to a closed slot is dropped.
void CloseUnreferenced() {
  ArchiveManager& m = Manager();
  for (size_t i = 0; i < m.slots.size(); ++i) {
    ArchiveTableSlot& slot = m.slots[i];
    if (slot.state && slot.refCount <= 0) {
      CloseArchive(*slot.state);
      slot.state.reset();
      slot.registeredPath.clear();
      slot.refCount = 0;
      if (m.cacheSlot == static_cast<int>(i)) m.cacheSlot = -1;
    }
  }
}

int FindRegistered(const std::string& path) {
  auto& slots = Manager().slots;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].state && slots[i].registeredPath == path) return static_cast<int>(i);
  return -1;
}

std::string ExeFolderWithSlash() {
  // Falls back to the platform's executable folder when start-up did not record one; the result
  // uses '/' and ends with '/'.
  std::string folder = gStartup.exeFolder.empty() ? platform::ExecutableFolder() : gStartup.exeFolder;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The path made absolute against the executable folder, "." and ".." resolved, "/" separators.
std::string AbsolutePath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  // A path that does not start with '/' is taken relative to the executable folder, not the
  // current directory.
  if (p.empty() || p[0] != '/') p = ExeFolderWithSlash() + p;
  return platform::NormalizePath(p);
}

bool PlainFileWins(const char* path) {
  // With order 0 archives are always tried first; otherwise a path that exists on disk bypasses
  // them.
  return Manager().order != 0 && platform::FileExists(path);
}

}  // namespace

void InitArchiveManager() {
  ArchiveManager& m = Manager();
  m.slots.clear();
  m.cachePrefix.clear();
  m.cacheSlot = -1;
}

void EndArchiveManager() {
  ArchiveManager& m = Manager();
  // Closing re-encrypts caller images before the slots are dropped.
  for (auto& slot : m.slots)
    if (slot.state) CloseArchive(*slot.state);
  m.slots.clear();
  m.cachePrefix.clear();
  m.cacheSlot = -1;
  gPreloadedArchives.clear();
}

void SetArchiveUse(bool on) {
  Manager().use = on;
  // The hooks route the file layer's size, load and find calls here; turning use off removes them.
  if (on) {
    FileLookupHook hook;
    hook.Size = ArchiveHookSize;
    hook.Load = ArchiveHookLoad;
    hook.Find = ArchiveHookFind;
    DxSetFileLookupHook(&hook);
  } else {
    DxSetFileLookupHook(nullptr);
  }
}

void SetArchiveFileExtension(const std::string& extension) {
  // Counted in characters as the editor counts them; UTF-8 continuation bytes are not characters.
  size_t characters = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx).
  for (char c : extension) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  // Between 1 and 63 characters is accepted; "" or a longer text falls back to "DXA".
  Manager().extension = characters >= 1 && characters <= 63 ? extension : "DXA";
  // The cached slot was found under the old extension, so it is dropped.
  Manager().cacheSlot = -1;
}

void SetArchiveKeyText(const char* keyText) {
  ArchiveManager& m = Manager();
  m.hasKeyText = keyText != nullptr;
  // Applies only to archives opened after this call.
  m.keyText = keyText ? CappedKeyText(keyText) : std::string();
}

void SetArchiveLookupOrder(int order) { Manager().order = order; }

// path is the registry key and openPath, when set, is the file that is actually opened. A path
// already registered only gains a reference, whatever the current key or settings. A free slot is
// reused first, then the list grows up to kArchiveSlotLimit, then unreferenced archives are closed
// to make room.
int RegisterArchive(const std::string& path, uint8_t* image, size_t imageSize, bool loadIntoMemory,
                    bool, const std::string& openPath) {
  ArchiveManager& m = Manager();
  int existing = FindRegistered(path);
  if (existing >= 0) {
    ++m.slots[static_cast<size_t>(existing)].refCount;
    return existing;
  }
  auto freeSlot = [&]() -> int {
    for (size_t i = 0; i < m.slots.size(); ++i)
      if (!m.slots[i].state) return static_cast<int>(i);
    if (m.slots.size() < kArchiveSlotLimit) {
      m.slots.emplace_back();
      return static_cast<int>(m.slots.size() - 1);
    }
    return -1;
  };
  int slot = freeSlot();
  if (slot < 0) {
    CloseUnreferenced();
    slot = freeSlot();
    if (slot < 0) return -1;
  }
  auto state = std::make_unique<ArchiveState>();
  const char* key = m.hasKeyText ? m.keyText.c_str() : nullptr;
  const std::string& source = openPath.empty() ? path : openPath;
  // A caller image is used and decrypted in place; loadIntoMemory reads an owned copy; otherwise
  // bytes are read from disk on each request.
  int result = image ? OpenArchiveFromMemory(*state, image, imageSize, false, false, key, source)
               : loadIntoMemory ? LoadArchiveIntoMemory(*state, source, key)
                                : OpenArchiveFromFile(*state, source, key);
  // On failure the chosen slot stays free, including one just added to the list.
  if (result != 0) return -1;
  ArchiveTableSlot& s = m.slots[static_cast<size_t>(slot)];
  s.state = std::move(state);
  s.registeredPath = path;
  s.refCount = 1;
  return slot;
}

void ReleaseArchiveReference(int slot) {
  auto& slots = Manager().slots;
  // Never falls below zero; the archive stays open until CloseUnreferenced runs.
  if (slot >= 0 && static_cast<size_t>(slot) < slots.size() && slots[static_cast<size_t>(slot)].refCount > 0)
    --slots[static_cast<size_t>(slot)].refCount;
}

ArchiveState* ArchiveInSlot(int slot) {
  auto& slots = Manager().slots;
  // Null for a free slot or an out-of-range number.
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return nullptr;
  return slots[static_cast<size_t>(slot)].state.get();
}

int PreloadArchive(const std::string& path, bool async) {
  // The registry key is the absolute upper-cased path; the file is opened as it is named.
  std::string absolute = AbsolutePath(path);
  std::string key = Upper(absolute);
  int existing = FindRegistered(key);
  if (existing >= 0) {
    ArchiveTableSlot& slot = Manager().slots[static_cast<size_t>(existing)];
    // An unused archive opened from disk is closed, so the call below reopens it in memory. One
    // still in use only gains a reference.
    if (slot.refCount == 0 && !slot.state->memoryImage) {
      CloseArchive(*slot.state);  // only cached from disk so far: reopen it in memory
      slot.state.reset();
      // The cache pointed to the state that was just closed.
      if (Manager().cacheSlot == existing) Manager().cacheSlot = -1;
    }
  }
  return RegisterArchive(key, nullptr, 0, true, async, absolute) >= 0 ? 0 : -1;
}

void ReleasePreloadedArchive(const std::string& path) {
  std::string absolute = AbsolutePath(path);
  int slot = FindRegistered(Upper(absolute));
  if (slot < 0) return;
  ReleaseArchiveReference(slot);
  // Closes every unreferenced archive, not only this one.
  CloseUnreferenced();
}

// On success one reference is added to the slot, and the caller must release it. The inner path
// keeps the caller's case, while matching uses upper case.
bool FindArchiveForPath(const std::string& path, int* slotOut, std::string* inner) {
  ArchiveManager& m = Manager();
  if (path.size() > kArchivePathLimit) return false;
  std::string absolute = AbsolutePath(path);
  std::string exe = AbsolutePath(ExeFolderWithSlash());
  // Only paths below the executable folder are looked up; nothing outside the game shadows it.
  std::string upper = Upper(absolute), upperExe = Upper(exe);
  if (upper.compare(0, upperExe.size(), upperExe) != 0 || upper.size() <= upperExe.size())
    return false;
  if (m.cacheSlot >= 0 && ArchiveInSlot(m.cacheSlot) && upper.size() > m.cachePrefix.size() &&
      upper.compare(0, m.cachePrefix.size(), m.cachePrefix) == 0 && upper[m.cachePrefix.size()] == '/') {
    ++m.slots[static_cast<size_t>(m.cacheSlot)].refCount;
    *slotOut = m.cacheSlot;
    *inner = absolute.substr(m.cachePrefix.size() + 1);
    return true;
  }
  // Each leading folder below the executable folder, shortest first, names a candidate archive.
  for (size_t at = upperExe.size(); at < absolute.size(); ++at) {
    if (absolute[at] != '/') continue;
    std::string prefix = absolute.substr(0, at);
    std::string candidate = prefix + "." + m.extension;
    // A preloaded archive serves from memory even when its file is gone.
    if (FindRegistered(Upper(candidate)) < 0 && !platform::FileExists(candidate)) continue;
    // The key has the same form as the one PreloadArchive uses, so a preloaded archive is found
    // here and gains a reference.
    int slot = RegisterArchive(Upper(candidate), nullptr, 0, false, false, candidate);
    // A candidate that fails to open leaves the search free to try a longer prefix.
    if (slot < 0) continue;
    // The next path under the same folder takes the cache route above without any file checks.
    m.cachePrefix = Upper(prefix);
    m.cacheSlot = slot;
    *slotOut = slot;
    *inner = absolute.substr(at + 1);
    return true;
  }
  return false;
}

namespace {

// Runs `use` on the archive entry that serves `path`; false when no archive holds it.
template <typename Use>
bool WithArchiveEntry(const char* path, Use use) {
  // Returns false without taking a reference when archives are off, the path is null, or a plain
  // file wins.
  if (!Manager().use || !path || PlainFileWins(path)) return false;
  int slot;
  std::string inner;
  if (!FindArchiveForPath(path, &slot, &inner)) return false;
  ArchiveState* state = ArchiveInSlot(slot);
  ArchiveEntryRef ref;
  bool found = state && FindArchiveFileEntry(*state, inner, &ref) && use(*state, ref);
  // The reference from FindArchiveForPath is released whether or not the entry was found.
  ReleaseArchiveReference(slot);
  return found;
}

}  // namespace

bool GetArchiveFileInfo(const std::string& path, uint64_t* position, uint64_t* size) {
  return WithArchiveEntry(path.c_str(), [&](const ArchiveState& s, const ArchiveEntryRef& ref) {
    ArchiveFileEntry e;
    // position is where the stored bytes start in the archive file; for keyed or coded entries
    // those bytes are not the content itself.
    if (!ReadArchiveFileEntry(s, ref.entry, &e) || !AddFits(s.header.dataStart, e.dataOffset, s.fileSize))
      return false;
    *position = s.header.dataStart + e.dataOffset;
    *size = e.contentSize;
    return true;
  });
}

int64_t ArchiveHookSize(const char* path) {
  int64_t size = -1;
  WithArchiveEntry(path, [&](const ArchiveState& s, const ArchiveEntryRef& ref) {
    ArchiveFileEntry e;
    // -1 remains when no archive serves the path or the size does not fit in int64_t.
    if (!ReadArchiveFileEntry(s, ref.entry, &e) || e.contentSize > static_cast<uint64_t>(INT64_MAX)) return false;
    size = static_cast<int64_t>(e.contentSize);
    return true;
  });
  return size;
}

bool ArchiveHookLoad(const char* path, std::vector<unsigned char>* out) {
  return WithArchiveEntry(path, [&](const ArchiveState& s, const ArchiveEntryRef& ref) {
    // Decodes the whole file into out.
    return ArchiveFileInitialize(s, ref, out);
  });
}

bool ArchiveHookFind(const char* pattern, std::vector<DxFindData>* out) {
  if (!Manager().use || !pattern) return false;
  std::string p = pattern;
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t slash = p.rfind('/');
  // With a non-zero order, a folder that exists on disk is listed by the file layer instead; a
  // pattern without '/' is always passed to the archive.
  if (Manager().order != 0 && slash != std::string::npos && platform::DirectoryExists(p.substr(0, slash)))
    return false;
  int slot;
  std::string inner;
  if (!FindArchiveForPath(p, &slot, &inner)) return false;
  ArchiveState* state = ArchiveInSlot(slot);
  bool found = state && ArchiveFindFiles(*state, inner, out);
  ReleaseArchiveReference(slot);
  return found;
}
