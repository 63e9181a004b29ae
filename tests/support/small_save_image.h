// A small game's save image, the seed of the save fuzzers: a 5 x 4 map with three events (the last
// with a graphic), a step history and a follower track, two string variables and one changeable
// database type.
#pragma once
#include "app/save_image.h"
#include "tools/writers/database_writer.h"

namespace testsupport {

inline SaveImage SmallSaveImage() {
  SaveImage image;
  image.map.mapId = 1;
  image.map.mapData.header.width = 5;
  image.map.mapData.header.height = 4;
  image.map.mapData.ResetTiles();
  image.map.events.resize(3);
  image.map.events[2].SetGraphic("e.png");
  image.map.tileFlags.assign(20, 1);
  image.player.stepHistory = {2, 4};
  image.player.followerTrackX = {1};
  image.player.followerTrackY = {2};
  image.variables.stringVariables = {"a", "b"};
  AddDatabaseType(image.changeable, "t", {1, 2}, 3);
  return image;
}

}  // namespace testsupport
