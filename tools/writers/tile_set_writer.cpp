/*
 * Writes the tile set records into the body, closes the body with 0xCF and wraps it in the data
 * file envelope with kind letter 'M'.
 */
#include "tools/writers/tile_set_writer.h"

#include "tools/writers/byte_writer.h"
#include "tools/writers/map_writer.h"

std::vector<uint8_t> WriteTileSetFile(const std::vector<TileSet>& tileSets, int revision,
                                      const EnvelopeOptions& envelope) {
  bool utf8 = envelope.utf8;
  ByteWriter body;
  // The version byte is 0xCF plus revision minus 1. Revision 1 gives 0xCF and revision 4 gives
  // 0xD2.
  body.Byte(static_cast<uint8_t>(0xCF + revision - 1));
  body.Int32(static_cast<int32_t>(tileSets.size()));
  for (const TileSet& t : tileSets) {
    WriteDataText(body, t.name, utf8);
    // The image count is 8, 16 or 32, depending on the revision. t.images must hold at least that
    // many entries.
    size_t imageCount = revision >= 4 ? 32 : revision == 3 ? 16 : 8;
    for (size_t i = 0; i < imageCount; ++i) WriteDataText(body, t.images[i], utf8);
    body.Byte(0xFF);
    body.Int32(static_cast<int32_t>(t.terrainTags.size()));
    body.Raw(t.terrainTags);
    body.Byte(0);
    body.Int32(static_cast<int32_t>(t.flags.size()));
    for (uint32_t word : t.flags) {
      // Revision 1 keeps only the low byte of each flag, so 0x1FF is written as 0xFF.
      if (revision == 1) body.Byte(static_cast<uint8_t>(word));
      else body.Int32(static_cast<int32_t>(word));
    }
  }
  body.Byte(0xCF);
  EnvelopeOptions options = envelope;
  options.kindLetter = 'M';
  return WrapDataFile(body.bytes, HeaderForm::DataFile, options);
}
