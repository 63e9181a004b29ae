// Writes "BasicData/TileSetData.dat" in each of its four revisions.
#pragma once
#include <cstdint>
#include <vector>

#include "data/tile_set.h"
#include "tools/writers/envelope_writer.h"

// Revision 1..4 (version bytes 0xCF..0xD2). The tag and flag lists are written as given (an
// older revision's lists are in its own index space); the images the revision does not store
// are left out; revision 1 writes each flag as one byte.
std::vector<uint8_t> WriteTileSetFile(const std::vector<TileSet>& tileSets, int revision = 4,
                                      const EnvelopeOptions& envelope = {});
