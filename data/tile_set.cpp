/*
 * Reads the tile-set data file into the global list. LoadTileSets opens the file, checks its
 * envelope, turns the version byte into a revision in gTileSetRevision, then has ReadTileSet read
 * each record. ReadTileSet reads that global, so the revision must be set before any record is
 * read. Each record is built in a local TileSet and moved into the list only once it has been
 * fully read. The chip-index and autotile helpers at the end do not touch the file.
 */
#include "data/tile_set.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "data/data_file_cursor.h"
#include "data/data_file_envelope.h"
#include "dict/message_dictionary.h"
#include "platform/system_services.h"

TileSetList gTileSets;
// Stays 4 until LoadTileSets stores the revision of the file it opens.
int gTileSetRevision = 4;

namespace {

constexpr size_t kTileSetBoundedTextBytes = 1023;
// The byte that must follow the last record.
constexpr uint8_t kTrailing = 0xCF;
// Smallest tile set: name, 8 images, separator, two counts, the skipped byte.
constexpr int64_t kMinTileSetBytes = 4 + 8 * 4 + 1 + 4 + 1 + 4;

// Inserts `count` zero entries at `at`, first padding a shorter list with zeros up to `at`.
template <class T>
void InsertZeros(std::vector<T>& list, size_t at, size_t count) {
  // Example: a list of 5 entries with `at` 8 and `count` 8 first grows to 8, then to 16.
  if (list.size() < at) list.resize(at, 0);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), count, T{0});
}

}  // namespace

// Tags start as their own index (0..31) and flags as 32 zeros.
TileSet::TileSet() : terrainTags(32), flags(32, 0) {
  for (size_t i = 0; i < terrainTags.size(); ++i) terrainTags[i] = static_cast<uint8_t>(i);
}

void TileSet::Destroy() {
  name.clear();
  for (auto& image : images) image.clear();
  terrainTags.clear();
  flags.clear();
}

uint8_t TileSet::TerrainTag(int64_t index) const {
  return index >= 0 && static_cast<uint64_t>(index) < terrainTags.size() ? terrainTags[static_cast<size_t>(index)] : 0;
}

uint32_t TileSet::Flags(int64_t index) const {
  return index >= 0 && static_cast<uint64_t>(index) < flags.size() ? flags[static_cast<size_t>(index)] : 0;
}

bool ReadTileSet(TileSet& target, DataFileCursor& cursor) {
  // Read aside: a damaged record leaves the tile set as it was, its lists of equal length.
  TileSet tileSet;
  int revision = gTileSetRevision;
  tileSet.name = cursor.ReadString(kTileSetBoundedTextBytes);
  for (size_t i = 0; i < 32; ++i) {
    // Revisions 1 and 2 store the first 8 images, revision 3 the first 16, and revision 4 all 32;
    // the rest stay empty.
    bool stored = i < 8 || (i < 16 && revision >= 3) || revision >= 4;
    tileSet.images[i] = stored ? cursor.ReadString(kTileSetBoundedTextBytes) : std::string();
  }
  uint8_t separator = cursor.ReadByte();
  if (cursor.Failed()) return false;
  // A wrong separator only shows a warning; reading goes on.
  if (separator != 0xFF)
    platform::ShowMessageBox(LookupMessage("タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "",
                             platform::MessageBoxButtons::Ok);
  int32_t n = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(n, 1)) return false;
  tileSet.terrainTags.assign(static_cast<size_t>(n), 0);
  for (auto& tag : tileSet.terrainTags) tag = cursor.ReadByte();
  // One byte between the two lists is read and dropped.
  cursor.ReadByte();
  int32_t m = cursor.ReadInt32();
  // Revision 1 stores each flag word as a single byte, so the count check uses 1 byte per item.
  int64_t wordBytes = revision == 1 ? 1 : 4;
  if (cursor.Failed() || !cursor.CheckCount(m, wordBytes)) return false;
  tileSet.flags.assign(static_cast<size_t>(m), 0);
  for (auto& word : tileSet.flags)
    word = revision == 1 ? cursor.ReadByte() : static_cast<uint32_t>(cursor.ReadInt32());
  if (cursor.Failed()) return false;
  // Older files get the index space of the newest: their entries after the 8 (or 16) autotile
  // slots move to where the newest revision has them.
  if (revision <= 2) {
    // Example for revision 2 with 24 entries: 8 zeros at 8 give 32 entries, and the step below
    // adds 16 zeros at 16, giving 48.
    InsertZeros(tileSet.terrainTags, 8, 8);
    InsertZeros(tileSet.flags, 8, 8);
    // Every word with bit 0x10 or 0x100 set also gets 0x200.
    for (auto& word : tileSet.flags)
      if (word & 0x110) word |= 0x200;
  }
  if (revision <= 3) {
    InsertZeros(tileSet.terrainTags, 16, 16);
    InsertZeros(tileSet.flags, 16, 16);
  }
  // Tags and flags are stored with separate counts; both lists take the longer length so an
  // index valid for one is valid for the other.
  size_t length = std::max(tileSet.terrainTags.size(), tileSet.flags.size());
  tileSet.terrainTags.resize(length, 0);
  tileSet.flags.resize(length, 0);
  target = std::move(tileSet);
  return true;
}

bool LoadTileSets(TileSetList& list) {
  std::string path = gStartup.dataRoot + "BasicData/TileSetData.dat";
  DataFileCursor cursor;
  if (!cursor.Open(path)) return false;
  auto failed = [] {
    platform::ShowMessageBox(LookupMessage("タイルセットデータの読み込みに失敗しました"),
                             LookupMessage("ファイル読み込みエラー"), platform::MessageBoxButtons::OkCancel);
    return false;
  };
  EnvelopeInfo info;
  if (!OpenEnvelope(cursor, HeaderForm::DataFile, 'M', &info)) return false;
  uint8_t version = cursor.ReadByte();
  // A version outside 0xCF..0xD2 fails without a message box, unlike the failures after it.
  if (cursor.Failed() || version < 0xCF || version > 0xD2) return false;
  // 0xCF gives revision 1 and 0xD2 gives revision 4.
  gTileSetRevision = version - 0xCF + 1;
  int32_t count = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(count, kMinTileSetBytes)) return failed();
  // Records are read in place, so a failure part-way leaves the sets read before it already
  // replaced.
  list.Resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    if (!ReadTileSet(list[static_cast<size_t>(i)], cursor)) return failed();
  uint8_t trailing = cursor.ReadByte();
  if (cursor.Failed() || trailing != kTrailing) return failed();
  VerifyEnvelope(cursor, info, path);
  return true;
}

int32_t ConvertChipIndex(int32_t n, int32_t direction) {
  // Data of version 230 or later in UTF-8 uses the same numbers for both, so n is returned
  // unchanged.
  if (gBasicData.DataVersion() >= 230 && gBasicData.IsUtf8() == 1) return n;
  int64_t r = n;
  if (direction == 1 && n >= 16) r = int64_t{n} + 16;
  // Example: index 36 gives script number 20, and index 20 gives -1.
  if (direction == -1 && n >= 16) r = n <= 31 ? -1 : int64_t{n} - 16;
  return r > INT32_MAX ? -1 : static_cast<int32_t>(r);
}

// Example: v and h joined without d gives 3; h alone gives 2.
int ClassifyAutotileCorner(bool v, bool h, bool d) { return v ? (h ? (d ? 4 : 3) : 1) : (h ? 2 : 0); }

int ComputeAutotilePattern(const uint8_t j[9]) {
  const int ul = ClassifyAutotileCorner(j[1], j[3], j[0]);
  const int ur = ClassifyAutotileCorner(j[1], j[5], j[2]);
  const int ll = ClassifyAutotileCorner(j[7], j[3], j[6]);
  const int lr = ClassifyAutotileCorner(j[7], j[5], j[8]);
  // Example: all eight neighbours joined gives 4444; none joined gives 0.
  return ul * 1000 + ur * 100 + ll * 10 + lr;
}
