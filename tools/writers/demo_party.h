// The demo's cat (demo_party.cpp), on the grass below the path west of the start (reached along
// row 11, south of the hedge that closes the path): talked to, it
// joins the party as the first follower and rolls out a rug, laid as a water-blue autotile whose
// edges take their shapes around it. Its basket stays behind; talked to, the cat leaves the party.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/writers/archive_writer.h"

struct MapEventRecord;

namespace demo {

inline constexpr const char* kCatGraphic = "CharaChip/demo_cat$.png";
inline constexpr const char* kBasketGraphic = "CharaChip/demo_basket$.png";
constexpr int kCatX = 5, kCatY = 11;  // tiles; the player talks to it from the east
// The rug: layer 2, autotile 2 (the water image), x 3..7, y 12..13.
constexpr int kRugLayer = 2;
constexpr int kRugX = 3, kRugY = 12, kRugWidth = 5, kRugHeight = 2;
constexpr int kRugAutotile = 2;
// Normal variable 160: 1 while the cat follows.
constexpr int32_t kCatFollowsVariable = 2000160;

// The cat's event, with the id one past the largest in `existing`.
MapEventRecord CatEvent(const std::vector<MapEventRecord>& existing);
void AddDemoPartyImages(std::vector<ArchiveInputFile>& files);

}  // namespace demo
