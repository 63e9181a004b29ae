/*
 * Checks LoadTileSets against files built by WriteTileSetFile at revisions 1 to 4, in plain,
 * scrambled and protected envelopes. Older revisions are moved into the current layout on load.
 * Revisions 1 and 2 keep 8 images and insert 24 blank entries at index 8, revision 3 keeps 16
 * images and adds 16 entries, and revision 4 keeps all 32 images and leaves entries in place. Each
 * test writes the file into a temporary game folder and loads it into the fixture's one list.
 * Truncated files, an unknown version, bad counts, a changed last byte or a missing file must make
 * the load return false.
 */
#include <gtest/gtest.h>

#include "data/tile_set.h"
#include "tests/data/map_test_support.h"
#include "tools/writers/tile_set_writer.h"

namespace {

const char* kTileSetPath = "BasicData/TileSetData.dat";

// Tag i + 1 makes each loaded tag show which stored entry landed there, while 0 marks an inserted
// blank. Every entry shares one flag value.
TileSet StoredSet(size_t entries, uint32_t flag) {
  TileSet t;
  t.name = "set";
  for (size_t i = 0; i < 32; ++i) t.images[i] = "img" + std::to_string(i);
  t.terrainTags.resize(entries);
  t.flags.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    t.terrainTags[i] = static_cast<uint8_t>(i + 1);
    t.flags[i] = flag;
  }
  return t;
}

class TileSetTest : public ::testing::Test {
 protected:
  // Overwrites the same path and reloads into the same list, so later loads in a test also check
  // that the list is replaced.
  bool Load(const std::vector<uint8_t>& bytes) {
    folder.Write(kTileSetPath, bytes);
    return LoadTileSets(list);
  }
  TempGameFolder folder;
  TileSetList list;
};

TEST_F(TileSetTest, RevisionOneMovesOldEntriesIntoTheNewIndexSpace) {
  ASSERT_TRUE(Load(WriteTileSetFile({StoredSet(40, 0x10)}, 1)));
  const TileSet& t = list[0];
  ASSERT_EQ(t.terrainTags.size(), 64u);
  ASSERT_EQ(t.flags.size(), 64u);
  // Stored entries 0–7 stay, 8–31 are blank, and stored 8–39 land at 32–63. For example, index 32
  // holds tag 9, the tag of stored entry 8.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(t.terrainTags[i], i + 1);
  for (size_t i = 8; i < 32; ++i) {
    EXPECT_EQ(t.terrainTags[i], 0);
    EXPECT_EQ(t.flags[i], 0u);
  }
  for (size_t i = 32; i < 64; ++i) EXPECT_EQ(t.terrainTags[i], i - 32 + 9);
  // Before revision 3, a flag with bit 0x10 gains 0x200 (0x10 → 0x210, 0x110 → 0x310). The 0x04
  // and 0x80 used later lack that bit and stay.
  EXPECT_EQ(t.flags[0], 0x210u);
  EXPECT_EQ(t.images[7], "img7");
  EXPECT_EQ(t.images[8], "");
}

TEST_F(TileSetTest, FlagUpgradeOnlyBeforeRevisionThree) {
  ASSERT_TRUE(Load(WriteTileSetFile({StoredSet(20, 0x110)}, 2)));
  EXPECT_EQ(list[0].flags[0], 0x310u);
  ASSERT_TRUE(Load(WriteTileSetFile({StoredSet(20, 0x110)}, 3)));
  EXPECT_EQ(list[0].flags[0], 0x110u);
  EXPECT_EQ(list[0].images[15], "img15");
  EXPECT_EQ(list[0].images[16], "");
  // 20 stored entries plus the 16 that revision 3 adds.
  EXPECT_EQ(list[0].terrainTags.size(), 36u);
}

TEST_F(TileSetTest, RevisionFourRoundTripAndCounts) {
  EnvelopeOptions scrambled;
  scrambled.kind = EnvelopeKind::Scrambled;
  scrambled.seeds[0] = 8;
  scrambled.utf8 = false;
  TileSet named = StoredSet(50, 7);
  named.name = "タイル";
  ASSERT_TRUE(Load(WriteTileSetFile({named, StoredSet(3, 1), StoredSet(0, 0)}, 4, scrambled)));
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list[0].name, "タイル");
  EXPECT_EQ(list[0].images[31], "img31");
  EXPECT_EQ(list[0].flags.size(), 50u);
  // Indexes past the end or below zero read as 0.
  EXPECT_EQ(list[1].TerrainTag(2), 3);
  EXPECT_EQ(list[1].TerrainTag(3), 0);
  EXPECT_EQ(list[1].Flags(-1), 0u);
  ASSERT_TRUE(Load(WriteTileSetFile({StoredSet(3, 1)})));
  EXPECT_EQ(list.GetCount(), 1);  // a reload with fewer sets shortens the list
  ASSERT_TRUE(Load(WriteTileSetFile({})));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Find(0), nullptr);
}

TEST_F(TileSetTest, EveryRevisionReadsBackInEveryEnvelope) {
  // Where stored entry 0 and the last stored entry land, and how many images each revision keeps.
  struct Case {
    int revision;
    size_t lastIndex;
    size_t images;
  };
  // With 40 stored entries, the last lands at 39 + 24 for revisions 1 and 2, at 39 + 16 for
  // revision 3, and in place for revision 4.
  const Case cases[] = {{1, 63, 8}, {2, 63, 8}, {3, 55, 16}, {4, 39, 32}};
  for (EnvelopeKind kind : {EnvelopeKind::Plain, EnvelopeKind::Scrambled, EnvelopeKind::Protected})
    for (const Case& c : cases) {
      EnvelopeOptions envelope;
      envelope.kind = kind;
      if (kind != EnvelopeKind::Plain) envelope.seeds[1] = 0x33;
      TileSet stored = StoredSet(40, 0x04);
      stored.flags[39] = 0x80;
      ASSERT_TRUE(Load(WriteTileSetFile({stored}, c.revision, envelope))) << c.revision;
      const TileSet& t = list[0];
      EXPECT_EQ(t.name, "set");
      EXPECT_EQ(t.images[c.images - 1], "img" + std::to_string(c.images - 1)) << c.revision;
      if (c.images < 32) {
        EXPECT_EQ(t.images[c.images], "") << c.revision;
      }
      EXPECT_EQ(t.terrainTags[0], 1) << c.revision;
      EXPECT_EQ(t.flags[0], 0x04u) << c.revision;
      ASSERT_EQ(t.terrainTags.size(), c.lastIndex + 1) << c.revision;
      EXPECT_EQ(t.terrainTags[c.lastIndex], 40) << c.revision;
      EXPECT_EQ(t.flags[c.lastIndex], 0x80u) << c.revision;
    }
}

TEST_F(TileSetTest, TagAndFlagListsShareOneLength) {
  TileSet uneven = StoredSet(10, 1);
  // Tags 10 long and flags 40 long load as two lists of 40.
  uneven.flags.resize(40, 2);
  ASSERT_TRUE(Load(WriteTileSetFile({uneven})));
  EXPECT_EQ(list[0].terrainTags.size(), 40u);
  EXPECT_EQ(list[0].flags.size(), 40u);
  // A short revision-2 list is padded up to the insert positions.
  ASSERT_TRUE(Load(WriteTileSetFile({StoredSet(3, 1)}, 2)));
  EXPECT_EQ(list[0].terrainTags.size(), 32u);
  EXPECT_EQ(list[0].flags.size(), 32u);
}

TEST_F(TileSetTest, DamagedFilesAreRefused) {
  std::vector<uint8_t> full = WriteTileSetFile({StoredSet(5, 1), StoredSet(5, 1)});
  for (size_t cut = 0; cut < full.size(); ++cut)
    EXPECT_FALSE(Load(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut))))
        << "cut at " << cut;
  std::vector<uint8_t> bytes = full;
  bytes[10] = 0xD3;  // unknown version
  EXPECT_FALSE(Load(bytes));
  // Offset 11 is the set count, after the 10-byte header and the version byte. Both a negative and
  // a huge count are refused.
  for (int32_t count : {-1, 1 << 24}) {
    bytes = full;
    PatchInt32(bytes, 11, count);
    EXPECT_FALSE(Load(bytes));
  }
  bytes = full;
  bytes.back() = 0xD0;  // trailing byte
  EXPECT_FALSE(Load(bytes));
  // Tag count of the first set: header, version, count, name, 32 images, separator.
  size_t tagCount = 10 + 1 + 4 + (4 + 4);
  for (int i = 0; i < 32; ++i) tagCount += 4 + std::string("img" + std::to_string(i)).size() + 1;
  tagCount += 1;
  // img0–img9 take 4 + 4 + 1 = 9 bytes each and img10–img31 take 10, so the images fill 310 bytes.
  // The first set's count of 5 therefore sits at 10 + 1 + 4 + 8 + 310 + 1 = 334.
  ASSERT_EQ(PeekInt32(full, tagCount), 5);
  bytes = full;
  PatchInt32(bytes, tagCount, 0x7FFFFFF0);
  EXPECT_FALSE(Load(bytes));
  // A wrong separator only warns.
  bytes = full;
  // The byte just before the tag count is the separator.
  bytes[tagCount - 1] = 0x00;
  EXPECT_TRUE(Load(bytes));
}

TEST_F(TileSetTest, MissingFileFailsQuietly) { EXPECT_FALSE(LoadTileSets(list)); }

}  // namespace
