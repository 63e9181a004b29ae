// Writes save files and save bodies for tests, seeds and the demo, through the game's own
// writers: the body of a save image, and a complete sealed file around it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/save_stream.h"

struct SaveImage;

// The seven blocks of the image, as a save of the current version holds them.
std::vector<uint8_t> WriteSaveBodyBytes(SaveImage& image);
// A complete save file: header, title block with `title` and `version`, the body in the layout
// of `version` (older layouts for the reader's sake), the closing marker; sealed with seeds
// drawn from `timeSeed`.
std::vector<uint8_t> WriteSaveFileBytes(SaveImage& image, const std::string& title, uint32_t timeSeed,
                                        int16_t version = SaveStream::kWriteVersion);
