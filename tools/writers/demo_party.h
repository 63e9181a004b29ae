// The demo's cat (demo_party.cpp), on the grass below the path west of the start (reached along
// row 13, south of the showcases and the hedge that closes the path): talked to, it joins the party
// as the first follower and rolls out a rug, laid as a blue autotile whose edges take their shapes
// around it. Its basket stays behind; talked to, the cat leaves the party. Cat and basket stand as
// the other objects do (a player stops a whole tile short and is answered from every side), and the
// rug is walked on: it is laid where the player may stand.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/writers/archive_writer.h"

struct MapEventRecord;

namespace demo {

inline constexpr const char* kCatGraphic = "CharaChip/demo_cat$.png";
inline constexpr const char* kBasketGraphic = "CharaChip/demo_basket$.png";
// Tiles. Not below the position sign (5, 9): a standing object answers a player on the tile above
// it whichever way the player faces, so one between the two would wake the cat reading the sign.
constexpr int kCatX = 4, kCatY = 11;
// The rug: layer 3 (over the chip that stops a player below the cat), autotile 4, x 3..7, y 12..13.
// Its tiles leave passage to the layers below.
constexpr int kRugLayer = 3;
constexpr int kRugX = 3, kRugY = 12, kRugWidth = 5, kRugHeight = 2;
constexpr int kRugAutotile = 4;
inline constexpr const char* kRugImage = "MapChip/demo_rug.png";
// Normal variable 160: 1 while the cat follows.
constexpr int32_t kCatFollowsVariable = 2000160;

// The cat's event, with the id one past the largest in `existing`.
MapEventRecord CatEvent(const std::vector<MapEventRecord>& existing);
void AddDemoPartyImages(std::vector<ArchiveInputFile>& files);

}  // namespace demo
