/*
 * Tests the archive reader against archives made by the writer and against one laid out byte by
 * byte from the format. It covers key derivation and XOR, header fields and probe classification,
 * search names and wildcards, path resolution, lookup order, preload and release, key files and
 * kind key texts, and the refusal of cut or damaged images. The ArchiveTest fixture points
 * gStartup's folders at a temporary folder and starts the archive manager with the "grux"
 * extension and a fixed key text; TearDown ends it. Tests that loop over variants call SetUp and
 * TearDown themselves each round, so every archive is opened fresh.
 */
#include <gtest/gtest.h>

#include <random>

#include "services/startup_facts.h"
#include "data/archive_key_texts.h"
#include "data/archive_probe_file.h"
#include "data/archive_reader.h"
#include "data/basic_data.h"
#include "tests/data/archive_hand_coding.h"
#include "tests/data/envelope_temp_folder.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/basic_data_writer.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<ArchiveInputFile> SampleFiles() {
  std::mt19937 rng(9);
  std::vector<uint8_t> big(9000);
  // In each 97-byte period the first 40 bytes are random and the rest repeat every 13, so the file
  // is partly compressible.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 97 < 40 ? rng() : i % 13);
  // Nested folders, an empty file and a UTF-8 accented name cover the cases the path and name code
  // must handle.
  return {{"BasicData/Game.dat", Bytes("game data")},
          {"BasicData/DataBase.dat", big},
          {"MapData/Sub/Deep/Map001.mps", Bytes(std::string(3000, 'm'))},
          {"Empty.txt", {}},
          {"Picture/\xC3\xA9t\xC3\xA9.png", Bytes("accented")}};
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStartup.exeFolder = dir.Path();
    gStartup.gameFolder = "Data/";
    // The data root is the executable folder plus "Data/", and the tests write Data.grux beside it
    // to serve that folder's paths.
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    InitArchiveManager();
    SetArchiveUse(true);
    SetArchiveFileExtension("grux");
    SetArchiveKeyText(kKey);
    // Order 0 serves a path from the archive before the folder, as
    // LookupOrderAndTheGameFolderBoundary shows.
    SetArchiveLookupOrder(0);
  }
  void TearDown() override {
    EndArchiveManager();
    SetArchiveUse(false);
    SetArchiveKeyText(nullptr);
    gStartup.exeFolder.clear();
  }
  ArchivePackOptions Options() {
    ArchivePackOptions o;
    o.keyText = kKey;
    return o;
  }
  std::vector<uint8_t> Load(const std::string& relative) {
    std::vector<uint8_t> out;
    // A refusal is turned into a marker, so it differs from a served empty file such as Empty.txt.
    if (!ArchiveHookLoad((dir.Path() + relative).c_str(), &out)) out = Bytes("<not served>");
    return out;
  }

  static constexpr const char* kKey = "TestKeyText";
  TempFolder dir;
};

TEST(ArchiveKey, KnownDerivationAndXor) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 0xCBF43926 is the standard CRC-32 check value of "123456789".
  EXPECT_EQ(ComputeCrc32(check, 9), 0xCBF43926u);
  ArchiveKey expected = {0xC6, 0xB7, 0x41, 0xDF, 0x75, 0xBC, 0x24};
  EXPECT_EQ(DeriveArchiveKey("QOPLENTM"), expected);
  // An empty key text and "QOPLENTM" derive the same key, and "abc" matches "abcQOPLENTM" while
  // "abcd" does not.
  EXPECT_EQ(DeriveArchiveKey(""), expected);
  EXPECT_EQ(DeriveArchiveKey("abc"), DeriveArchiveKey("abcQOPLENTM"));
  EXPECT_NE(DeriveArchiveKey("abcd"), DeriveArchiveKey("abcdQOPLENTM"));

  // Byte p of a file whose content size is 10 takes key byte (10 + p) mod 7.
  std::vector<uint8_t> bytes(130, 0);
  // A content size of 10 starts at key byte 3: byte 0 takes key[3], byte 4 takes key[0], and byte
  // 129 takes key[139 % 7] = key[6].
  ApplyArchiveKey(bytes.data(), bytes.size(), 10, expected);
  for (size_t p = 0; p < bytes.size(); ++p) EXPECT_EQ(bytes[p], expected[(10 + p) % 7]) << p;
}

TEST(ArchiveHeaderLayout, WriterFieldsAndProbeClassification) {
  ArchivePackOptions o;
  o.kind = 300;
  o.keyed = false;
  o.compressTable = false;
  o.huffmanKb = 3;
  o.codePage = 1200;
  auto file = PackArchive(SampleFiles(), o);
  EXPECT_EQ(file[0], 'D');
  EXPECT_EQ(file[1], 'X');
  EXPECT_EQ(file[2], 8);
  EXPECT_EQ(file[8], 64);  // data start
  EXPECT_EQ(file[40] | (file[41] << 8), 1200);
  EXPECT_EQ(file[44], 3);  // no key, plain table
  EXPECT_EQ(file[46] | (file[47] << 8), 300);
  EXPECT_EQ(file[48], 3);
  // Kind 300 with version 8 classifies as 11; the cases below pin the other results.
  EXPECT_EQ(ClassifyArchiveHeader(file.data(), file.size()), 11);

  struct Case {
    uint16_t version;
    uint32_t kind;
    size_t size;
    int result;
  } cases[] = {{8, 0, 64, 10}, {8, 314, 64, 12}, {8, 7, 64, -3}, {7, 0, 64, 9}, {8, 0, 63, -2}};
  for (const Case& c : cases) {
    ArchiveHeader h;
    h.version = c.version;
    // The kind lives in the high 16 bits of the flags, as in the hand-made header below.
    h.flags = c.kind << 16;
    uint8_t bytes[64];
    SerializeArchiveHeader(h, bytes);
    EXPECT_EQ(ClassifyArchiveHeader(bytes, c.size), c.result) << c.version << " " << c.kind;
  }
  // A buffer without the "DX" signature is refused like a short one.
  uint8_t notArchive[64] = {'M', 'Z'};
  EXPECT_EQ(ClassifyArchiveHeader(notArchive, 64), -2);

  TempFolder dir;
  ArchiveProbeFile probe;
  EXPECT_EQ(probe.Probe(dir.Path() + "missing.grux"), -1);
  // A file shorter than the 64-byte header is refused with -2, and a missing file gives -1.
  EXPECT_EQ(probe.Probe(dir.Write("short.grux", {'D', 'X', 8, 0})), -2);  // shorter than the header
  EXPECT_EQ(probe.Probe(dir.Write("a.grux", file)), 11);
}

// An archive laid out by hand from the format: name entries, 72-byte file entries and 32-byte
// directory records, every file keyed with its own key text.
struct HandArchive {
  // The name, file and directory areas are joined into the table in that order; data holds the
  // stored file bytes that follow the header.
  std::vector<uint8_t> names, files, dirs, data;
  // Writes v little-endian in the given number of bytes.
  static void Put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Returns the entry's offset: a 2-byte unit count, the 2-byte sum of the upper-cased bytes, then
  // the upper-cased and original names, each padded to units × 4 bytes.
  uint64_t Name(const std::string& name) {
    uint64_t at = names.size();
    std::string upper = name;
    uint16_t sum = 0;
    for (char& c : upper) {
      // Only ASCII letters are upper-cased.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
    }
    // size / 4 + 1 always leaves at least one zero byte: "Sub" takes 1 unit (4 bytes) and
    // "File.txt" takes 3 (12 bytes).
    size_t units = name.size() / 4 + 1;
    Put(names, units, 2);
    Put(names, sum, 2);
    for (size_t i = 0; i < units * 4; ++i) names.push_back(i < upper.size() ? static_cast<uint8_t>(upper[i]) : 0);
    for (size_t i = 0; i < units * 4; ++i) names.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    return at;
  }
  // Nine 8-byte fields make the 72-byte entry: name offset, attributes, three zero fields, data
  // offset, decoded size, LZ size and Huffman size.
  void Entry(uint64_t nameAt, uint64_t attributes, uint64_t offset, uint64_t size, uint64_t lz, uint64_t huff) {
    for (uint64_t v : {nameAt, attributes, uint64_t{0}, uint64_t{0}, uint64_t{0}, offset, size, lz, huff})
      Put(files, v, 8);
  }
  // Four 8-byte fields make the 32-byte record: the folder's own file-entry offset, its parent's,
  // its entry count and its first entry's offset.
  void Directory(uint64_t self, uint64_t parent, uint64_t count, uint64_t first) {
    for (uint64_t v : {self, parent, count, first}) Put(dirs, v, 8);
  }
  // Appends a file's stored bytes, XORed with the key of `fileKeyText` from (content size mod 7).
  uint64_t Store(std::vector<uint8_t> stored, uint64_t contentSize, const std::string& fileKeyText) {
    uint64_t at = data.size();
    ArchiveKey key = DeriveArchiveKey(fileKeyText);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] ^= key[(contentSize + i) % 7];
    data.insert(data.end(), stored.begin(), stored.end());
    return at;
  }
};

TEST_F(ArchiveTest, ReadsAnArchiveLaidOutByHand) {
  std::vector<uint8_t> part(2148);
  for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<uint8_t>(i * 7 % 251);
  for (bool plainTable : {true, false})
    for (bool preload : {false, true}) {
      SetUp();
      HandArchive a;
      uint64_t rootName = a.Name(""), subName = a.Name("Sub"), lzName = a.Name("Lz.bin");
      uint64_t partName = a.Name("Part.bin"), fileName = a.Name("File.txt");
      // File.txt in Sub: stored; its key text runs from the file's name up through its folders.
      uint64_t fileAt = a.Store(Bytes("hello"), 5, std::string(kKey) + "FILE.TXT" + "SUB");
      // Lz.bin: "ab" and a match of 6 at distance 2.
      std::vector<uint8_t> lz = HandLzStream(8, 0xF0, {'a', 'b', 0xF0, 2 << 3, 1});
      // Lz.bin sits at the top, so its key text has no folder part.
      uint64_t lzAt = a.Store(lz, 8, std::string(kKey) + "LZ.BIN");
      // Part.bin with Huffman KB 1: the first and last 1024 bytes Huffman-coded, the middle raw.
      std::vector<uint8_t> ends(part.begin(), part.begin() + 1024);
      // With Huffman KB 1 the first and last 1024 bytes are coded and the middle 2148 − 2048 = 100
      // bytes stay raw.
      ends.insert(ends.end(), part.end() - 1024, part.end());
      std::vector<uint8_t> huffman = EqualWeightHuffman(ends);
      std::vector<uint8_t> stored = huffman;
      stored.insert(stored.end(), part.begin() + 1024, part.end() - 1024);
      // The key offset uses the decoded size 2148, not the stored length.
      uint64_t partAt = a.Store(stored, part.size(), std::string(kKey) + "PART.BIN");

      // File entries land at offsets 0, 72, 144, 216 and 288. Sub's data offset 32 points at its
      // directory record, and 0x10 marks the two folders here while 0x20 marks the files.
      a.Entry(rootName, 0x10, 0, 0, kArchiveNone, kArchiveNone);
      a.Entry(subName, 0x10, 32, 0, kArchiveNone, kArchiveNone);
      a.Entry(lzName, 0x20, lzAt, 8, lz.size(), kArchiveNone);
      a.Entry(partName, 0x20, partAt, part.size(), kArchiveNone, huffman.size());
      a.Entry(fileName, 0x20, fileAt, 5, kArchiveNone, kArchiveNone);
      // The root record covers three entries starting at offset 72: Sub, Lz.bin and Part.bin.
      a.Directory(0, kArchiveNone, 3, 72);
      // Sub's record is its own entry at 72 with parent 0 and one entry, File.txt at 288.
      a.Directory(72, 0, 1, 288);

      std::vector<uint8_t> table = a.names;
      table.insert(table.end(), a.files.begin(), a.files.end());
      table.insert(table.end(), a.dirs.begin(), a.dirs.end());
      std::vector<uint8_t> storedTable =
          plainTable ? table : EqualWeightHuffman(LiteralLzStream(table, 0x00));
      ArchiveKey key = DeriveArchiveKey(kKey);
      // The table's key starts at byte 0 (i % 7), unlike file data, which starts at its content
      // size.
      for (size_t i = 0; i < storedTable.size(); ++i) storedTable[i] ^= key[i % 7];

      std::vector<uint8_t> file;
      // 0x5844 little-endian writes the 'D', 'X' signature.
      HandArchive::Put(file, 0x5844, 2);
      HandArchive::Put(file, 8, 2);
      // The header holds the plain table size even when the stored table is compressed.
      HandArchive::Put(file, table.size(), 4);
      HandArchive::Put(file, 64, 8);                       // data start
      HandArchive::Put(file, 64 + a.data.size(), 8);       // table offset
      HandArchive::Put(file, a.names.size(), 8);           // file table
      HandArchive::Put(file, a.names.size() + a.files.size(), 8);  // directory table
      HandArchive::Put(file, 65001, 4);
      // Value 2 marks a plain table; leaving out value 1 keeps the archive keyed, and 314 in the
      // high half gives class 12.
      HandArchive::Put(file, (plainTable ? 2u : 0u) | (314u << 16), 4);
      file.push_back(1);  // Huffman KB
      file.resize(64, 0);
      file.insert(file.end(), a.data.begin(), a.data.end());
      file.insert(file.end(), storedTable.begin(), storedTable.end());
      ASSERT_EQ(ClassifyArchiveHeader(file.data(), file.size()), 12);

      std::string path = dir.Write("Data.grux", file);
      if (preload) {
        ASSERT_EQ(PreloadArchive(path, false), 0);
      }
      // Mixed case in folder and file names resolves through the ASCII folding of search names.
      EXPECT_EQ(Load("Data/sub/FILE.txt"), Bytes("hello")) << plainTable << preload;
      EXPECT_EQ(Load("Data/Lz.bin"), Bytes("abababab")) << plainTable << preload;
      EXPECT_EQ(Load("Data/Part.bin"), part) << plainTable << preload;
      std::vector<DxFindData> found;
      ASSERT_TRUE(ArchiveHookFind((dir.Path() + "Data/*").c_str(), &found));
      // The three root entries plus the trailing "." entry.
      ASSERT_EQ(found.size(), 4u);
      EXPECT_EQ(found[0].name, "Sub");
      EXPECT_TRUE(found[0].isDirectory);
      EXPECT_EQ(found[2].name, "Part.bin");
      EXPECT_EQ(found[2].size, 2148);
      TearDown();
    }
}

TEST_F(ArchiveTest, FileKeyTextsAreCutAt2040Bytes) {
  // Twenty-two folders of 95 letters: the key text of the file inside passes 2040 bytes.
  std::string inner;
  for (int i = 0; i < 22; ++i) inner += std::string(95, static_cast<char>('a' + i)) + "/";
  inner += "Deep.dat";
  std::vector<ArchiveInputFile> files = {{inner, Bytes(std::string(500, 'd'))}, {"Top.dat", Bytes("top")}};
  // The nested path's key text passes 2040 bytes, so the round trip shows the writer and the
  // reader cut it the same way.
  auto image = PackArchive(files, Options());
  ArchiveProbeFile probe;
  ASSERT_TRUE(probe.OpenImage(image.data(), image.size(), kKey));
  std::vector<uint8_t> out;
  ASSERT_TRUE(probe.ReadFile(inner, &out));
  EXPECT_EQ(out, files[0].bytes);
}

TEST(ArchiveNames, SearchNamesAndWildcards) {
  ArchiveSearchName n = MakeArchiveSearchName("Map01.mps", 65001);
  EXPECT_EQ(n.upper, std::string("MAP01.MPS\0\0\0", 12));
  // Nine characters take 9 / 4 + 1 = 3 units, padded with zeros to 12 bytes.
  EXPECT_EQ(n.units, 3);
  uint16_t sum = 0;
  for (char c : std::string("MAP01.MPS")) sum = static_cast<uint16_t>(sum + c);
  EXPECT_EQ(n.checkSum, sum);
  EXPECT_EQ(MakeArchiveSearchName("abcd", 65001).units, 2);  // at least one zero byte
  // A double-byte character whose trail byte is a lower-case letter stays as it is.
  EXPECT_EQ(MakeArchiveSearchName("\x83\x61x", 932).upper.substr(0, 3), "\x83\x61X");

  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*", "anything", true},        {"*.dat", "Game.DAT", true}, {"*.dat", "Game.mps", false},
               {"G?me.*", "game.dat", true},   {"???", "ab", false},        {"a*c", "abcabc", false},
               {"*", ".", true},               {"Map*.mps", "MAP001.MPS", true}};
  for (const Case& c : cases) EXPECT_EQ(MatchArchiveWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(ArchiveTest, RoundTripsEveryCodingKeyAndTableForm) {
  auto files = SampleFiles();
  // 4 codings × 2 key states × 2 table forms × 2 KB values × 2 load modes make 64 fresh archives.
  for (ArchiveCoding coding : {ArchiveCoding::Stored, ArchiveCoding::Lz, ArchiveCoding::Huffman, ArchiveCoding::LzHuffman})
    for (bool keyed : {true, false})
      for (bool compressTable : {true, false})
        for (uint8_t kb : {uint8_t{255}, uint8_t{1}})
          for (bool preload : {false, true}) {
            SetUp();
            ArchivePackOptions o = Options();
            o.files = coding;
            o.keyed = keyed;
            o.compressTable = compressTable;
            o.huffmanKb = kb;
            std::string archive = dir.Write("Data.grux", PackArchive(files, o));
            if (preload) {
              ASSERT_EQ(PreloadArchive(archive, false), 0);
            }
            for (const auto& f : files)
              EXPECT_EQ(Load("Data/" + f.path), f.bytes)
                  << f.path << " coding " << static_cast<int>(coding) << " keyed " << keyed << " table "
                  << compressTable << " kb " << int{kb} << " preload " << preload;
            // The size query reports the decoded size whatever the coding.
            EXPECT_EQ(ArchiveHookSize((dir.Path() + "Data/BasicData/DataBase.dat").c_str()), 9000);
            TearDown();
          }
}

TEST_F(ArchiveTest, CodePagesOfNames) {
  for (uint32_t codePage : {65001u, 1200u, 1201u, 32766u, 32767u}) {
    ArchivePackOptions o = Options();
    o.codePage = codePage;
    dir.Write("Data.grux", PackArchive(SampleFiles(), o));
    // Each code page still resolves ASCII-folded names, while é keeps its case.
    EXPECT_EQ(Load("Data/picture/\xC3\xA9t\xC3\xA9.PNG"), Bytes("accented")) << codePage;
    EXPECT_EQ(Load("Data/mapdata/SUB/deep/map001.mps").size(), 3000u) << codePage;
    // Ending the manager makes the next round reopen the newly written archive.
    EndArchiveManager();
  }
}

TEST_F(ArchiveTest, PathsResolveLikeTheDataFolder) {
  dir.Write("Data.grux", PackArchive(SampleFiles(), Options()));
  EXPECT_EQ(Load("Data/basicdata/game.dat"), Bytes("game data"));
  // Backslashes and "." or ".." parts resolve like the folder's own paths.
  EXPECT_EQ(Load("Data\\BasicData\\Game.dat"), Bytes("game data"));
  EXPECT_EQ(Load("Data/./BasicData/../BasicData/Game.dat"), Bytes("game data"));
  // Only ASCII letters fold: an accented capital is another name.
  EXPECT_EQ(Load("Data/Picture/\xC3\x89t\xC3\xA9.png"), Bytes("<not served>"));
  EXPECT_EQ(Load("Data/BasicData"), Bytes("<not served>"));  // a directory is no file
  EXPECT_EQ(Load("Data/Nothing.dat"), Bytes("<not served>"));

  int slot;
  std::string inner;
  // Gives the slot of the archive holding the path and the path inside it; the reference it takes
  // is released below.
  ASSERT_TRUE(FindArchiveForPath(dir.Path() + "Data/BasicData/Game.dat", &slot, &inner));
  EXPECT_EQ(inner, "BasicData/Game.dat");
  ArchiveState& s = *ArchiveInSlot(slot);
  // ".." at the root fails with -1, while "." stays at the root.
  EXPECT_EQ(ChangeArchiveDirectory(s, 0, ".."), -1);
  EXPECT_EQ(ChangeArchiveDirectory(s, 0, "."), 0);
  int64_t sub = ChangeArchiveDirectory(s, 0, "MapData/Sub");
  ASSERT_GT(sub, 0);
  // From Sub, "../Sub/./Deep/../.." walks back to MapData.
  EXPECT_EQ(ChangeArchiveDirectory(s, static_cast<uint64_t>(sub), "../Sub/./Deep/../.."),
            ChangeArchiveDirectory(s, 0, "MapData"));
  EXPECT_EQ(ChangeArchiveDirectory(s, static_cast<uint64_t>(sub), "/"), 0);
  ReleaseArchiveReference(slot);

  // Stored sizes with a partial Huffman stage: KB 2 and an LZ stream of 5000 bytes leave 904 raw.
  ArchiveFileEntry e;
  e.lzSize = 5000;
  e.huffmanSize = 1234;
  s.header.huffmanKb = 2;
  uint64_t stored;
  ASSERT_TRUE(ArchiveStoredSize(s, e, &stored));
  // KB 2 codes 2048 bytes at each end, so 5000 − 4096 = 904 bytes stay raw after the Huffman part.
  EXPECT_EQ(stored, 1234u + 904u);
}

TEST_F(ArchiveTest, LookupOrderAndTheGameFolderBoundary) {
  dir.Write("Data.grux", PackArchive(SampleFiles(), Options()));
  dir.Write("Data/BasicData/Game.dat", Bytes("folder copy"));
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("game data"));  // archive first
  SetArchiveLookupOrder(1);
  // Order 1 leaves the folder's own file to the normal loader, but archive-only files are still
  // served.
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("<not served>"));  // the folder's file serves
  EXPECT_EQ(Load("Data/BasicData/DataBase.dat").size(), 9000u);      // only in the archive
  SetArchiveLookupOrder(0);

  // The executable folder is a subfolder: an archive above it never shadows the game's data.
  TempFolder outer;
  outer.Write("Data.grux", PackArchive(SampleFiles(), Options()));
  outer.Write("game/keep.txt", Bytes("x"));
  EndArchiveManager();
  // The executable folder moves into outer/game/, so outer's Data.grux lies above it.
  gStartup.exeFolder = outer.Path() + "game/";
  std::vector<uint8_t> out;
  EXPECT_FALSE(ArchiveHookLoad((outer.Path() + "Data/BasicData/Game.dat").c_str(), &out));
  EXPECT_FALSE(ArchiveHookLoad((gStartup.exeFolder + "../Data/BasicData/Game.dat").c_str(), &out));
  // Paths outside the executable folder, whether direct, through "..", or absolute, are refused.
  EXPECT_FALSE(ArchiveHookLoad("/Data/BasicData/Game.dat", &out));
}

TEST_F(ArchiveTest, FindListsArchiveFolders) {
  dir.Write("Data.grux", PackArchive(SampleFiles(), Options()));
  std::vector<DxFindData> found;
  ASSERT_TRUE(ArchiveHookFind((dir.Path() + "Data/BasicData/*.dat").c_str(), &found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Game.dat");
  // Matches come in packing order, and sizes are decoded sizes.
  EXPECT_EQ(found[1].name, "DataBase.dat");
  EXPECT_EQ(found[1].size, 9000);
  ASSERT_TRUE(ArchiveHookFind((dir.Path() + "Data/*").c_str(), &found));
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.name + (f.isDirectory ? "/" : ""));
  // Folders are flagged, and the root listing ends with ".".
  EXPECT_EQ(names, (std::vector<std::string>{"BasicData/", "MapData/", "Empty.txt", "Picture/", "./"}));
  ASSERT_TRUE(ArchiveHookFind((dir.Path() + "Data/MapData/*").c_str(), &found));
  // A subfolder listing ends with "..".
  EXPECT_EQ(found.back().name, "..");
  EXPECT_FALSE(ArchiveHookFind((dir.Path() + "Data/NoFolder/*").c_str(), &found));
}

TEST_F(ArchiveTest, DataFileReadersReadThroughTheArchive) {
  BasicDataFile d = DefaultBasicDataFile();
  d.texts[0] = "Packed";
  dir.Write("Data.grux", PackArchive({{"BasicData/Game.dat", WriteGameDat(d)}}, Options()));
  gBasicData.SetDefaults();
  // The basic-data loader reads through the archive hook with no archive code of its own.
  ASSERT_TRUE(LoadBasicData(gStartup.dataRoot + "BasicData/Game.dat", false));
  EXPECT_EQ(gBasicData.Text(0), "Packed");
}

TEST_F(ArchiveTest, PreloadAndRelease) {
  std::string path = dir.Write("Data.grux", PackArchive(SampleFiles(), Options()));
  // The registry key is upper-cased, the file opened is the one named: never this sibling.
  dir.Write("DATA.GRUX", PackArchive({{"BasicData/Game.dat", Bytes("sibling")}}, Options()));
  ASSERT_EQ(PreloadArchive(path, false), 0);
  // Both files are removed, so only the preloaded image can serve the path.
  std::filesystem::remove(path);  // served from memory now
  std::filesystem::remove(dir.Path() + "DATA.GRUX");
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("game data"));
  ReleasePreloadedArchive(path);
  // After release the image is gone and nothing serves the path.
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("<not served>"));
  EXPECT_EQ(PreloadArchive(dir.Path() + "Missing.grux", false), -1);
}

TEST_F(ArchiveTest, WrongKeyTextOpensNothingUsable) {
  ArchivePackOptions o = Options();
  o.keyText = "another key";
  dir.Write("Data.grux", PackArchive(SampleFiles(), o));
  // A wrong key text yields nothing usable, so the load is refused.
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("<not served>"));
}

TEST_F(ArchiveTest, DamagedArchivesAreRefusedNeverOverread) {
  for (bool compressTable : {true, false})
    for (ArchiveCoding coding : {ArchiveCoding::LzHuffman, ArchiveCoding::Stored}) {
      ArchivePackOptions o = Options();
      o.compressTable = compressTable;
      o.files = coding;
      o.huffmanKb = 1;
      auto files = SampleFiles();
      // Three files, one cut to 2500 bytes, keep the loops short.
      files.resize(3);
      files[1].bytes.resize(2500);
      auto good = PackArchive(files, o);
      auto loadAll = [&](const std::vector<uint8_t>& image) {
        EndArchiveManager();
        dir.Write("Data.grux", image);
        for (const auto& f : files) Load("Data/" + f.path);
        std::vector<DxFindData> found;
        ArchiveHookFind((dir.Path() + "Data/*").c_str(), &found);
        // The same image in memory: the in-place decryption walk sees the damage too.
        std::vector<uint8_t> copy = image;
        ArchiveProbeFile probe;
        if (probe.OpenImage(copy.data(), copy.size(), kKey)) {
          std::vector<uint8_t> out;
          probe.ReadFile(files[0].path, &out);
        }
      };
      // Every 23rd length of the cut image and every 29th flipped byte are loaded; the loop checks
      // no values, only that nothing fails or reads out of bounds.
      for (size_t n = 0; n < good.size(); n += 23) loadAll(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
      for (size_t p = 0; p < good.size(); p += 29) {
        auto bad = good;
        bad[p] ^= static_cast<uint8_t>(0x41 + p);
        loadAll(bad);
      }
    }
  // A plain table whose header declares a size beyond the file, and a table-size mismatch.
  ArchivePackOptions o = Options();
  o.compressTable = false;
  auto file = PackArchive(SampleFiles(), o);
  // Byte 6 lies in the table-size field (bytes 4–7), so the size goes far past the file.
  file[6] = 0x7F;
  dir.Write("Data.grux", file);
  EndArchiveManager();
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("<not served>"));
  o.compressTable = true;
  file = PackArchive(SampleFiles(), o);
  // Flipping the low bit makes the declared size differ from the decompressed table.
  file[4] ^= 1;
  dir.Write("Data.grux", file);
  EndArchiveManager();
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("<not served>"));
}

TEST_F(ArchiveTest, ProbeFileDecryptsInPlaceAndGivesTheImageBack) {
  auto image = PackArchive(SampleFiles(), Options());
  auto copy = image;
  ArchiveProbeFile probe;
  ASSERT_TRUE(probe.OpenImage(copy.data(), copy.size(), kKey));
  // Opening decrypts the caller's buffer in place, so it no longer matches the image.
  EXPECT_NE(copy, image);
  std::vector<uint8_t> out;
  ASSERT_TRUE(probe.ReadFile("BasicData/DataBase.dat", &out));
  EXPECT_EQ(out, SampleFiles()[1].bytes);
  probe.Destroy();
  // Destroy puts the buffer back to the original bytes.
  EXPECT_EQ(copy, image);
}

TEST_F(ArchiveTest, KeyFileAndKindKeyTexts) {
  std::string extension = ".grux";
  // With no key file present, nothing is found.
  EXPECT_EQ(LocateArchiveKeyFile(0, &extension), "");
  dir.Write("Data/List.data", WriteArchiveKeyFile("second", 0, 3));
  dir.Write("Data/Game.pak", WriteArchiveKeyFile("The key text of this game", 2, 0xA5));
  EXPECT_EQ(LocateArchiveKeyFile(0, &extension), "The key text of this game");
  EXPECT_EQ(extension, ".pak");
  EXPECT_EQ(LocateArchiveKeyFile(-1, &extension), "");  // nothing beside the executable
  EXPECT_EQ(LocateArchiveKeyFile(3, &extension), "");
  auto damaged = WriteArchiveKeyFile("The key text of this game", 2, 0xA5);
  // One changed check byte makes the key file refused, and so does a file cut to 100 bytes.
  damaged[kKeyFileCheckOffset] ^= 0x20;
  dir.Write("Data/Game.pak", damaged);
  EXPECT_EQ(LocateArchiveKeyFile(0, &extension), "");
  dir.Write("Data/Game.pak", std::vector<uint8_t>(damaged.begin(), damaged.begin() + 100));
  EXPECT_EQ(LocateArchiveKeyFile(0, &extension), "");

  std::string k0 = BuildArchiveKindKeyText(10), k1 = BuildArchiveKindKeyText(11), k2 = BuildArchiveKindKeyText(12);
  EXPECT_FALSE(k0.empty());
  // Kind key texts are non-empty, at most 63 bytes and distinct, and a negative kind gives none.
  EXPECT_LE(k0.size(), 63u);
  EXPECT_NE(k0, k1);
  EXPECT_NE(k1, k2);
  EXPECT_EQ(BuildArchiveKindKeyText(-3), "");
  // An archive packed with a kind's key text opens with it.
  SetArchiveKeyText(k2.c_str());
  ArchivePackOptions o;
  o.keyText = k2;
  o.kind = 314;
  dir.Write("Data.grux", PackArchive(SampleFiles(), o));
  EXPECT_EQ(Load("Data/BasicData/Game.dat"), Bytes("game data"));
}

}  // namespace
