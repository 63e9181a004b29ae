// The demo's news board (demo_news_board.cpp), north of the start row east of the stone (the
// walks along that row and up beside the stone keep their way): talked to, it
// downloads "news.txt" from a server on this machine into a string variable, waiting for it,
// and shows the news, or the result and HTTP status when nothing answers. tools/serve_folder
// serves the demo's "Data/News/" folder on that port.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/writers/archive_writer.h"

struct MapEventRecord;

namespace demo {

constexpr int kNewsBoardX = 23, kNewsBoardY = 8;  // tiles; the player stands below, on the start row
inline constexpr const char* kNewsUrl = "http://127.0.0.1:18931/news.txt";
constexpr int kNewsPort = 18931;
inline constexpr const char* kNewsFile = "News/news.txt";  // in the data folder, for the server
inline constexpr const char* kNewsText = "Harvest fair on Sunday!\nThe ferry runs again.";
// String variable 50 receives the news; normal variables 140 and 141 the result and status.
constexpr int32_t kNewsVariable = 3000050;
constexpr int32_t kNewsResultVariable = 2000140;
constexpr int32_t kNewsStatusVariable = 2000141;

// The board's event, with the id one past the largest in `existing`.
MapEventRecord NewsBoardEvent(const std::vector<MapEventRecord>& existing);
// The news file the local server hands out.
void AddNewsFiles(std::vector<ArchiveInputFile>& files);

}  // namespace demo
