// Support of the data-reader tests: a throw-away game folder (sets gStartup.exeFolder and gStartup.dataRoot to a
// fresh temporary folder and writes files into it), byte patches and the save forms of records.
#pragma once
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/save_stream.h"
#include "tools/writers/map_writer.h"

class TempGameFolder {
 public:
  TempGameFolder() {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("grux_data2_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Data" / "BasicData");
    gStartup.exeFolder = root_.string() + "/";
    gStartup.gameFolder = "Data/";
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
  }
  ~TempGameFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Writes a file below the data folder.
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    WriteGameDataBytes(gStartup.dataRoot + relative, bytes);
  }
  std::string DataPath(const std::string& relative) const { return gStartup.dataRoot + relative; }

 private:
  std::filesystem::path root_;
};

inline void PatchInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

inline int32_t PeekInt32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[offset + i];
  return static_cast<int32_t>(v);
}

// The save form of a record with a Write(SaveStream&) method: both passes of the stream, as a
// save is written.
template <class Record>
std::vector<uint8_t> SavedBytes(const Record& record) {
  SaveStream stream;
  stream.BeginMeasure();
  record.Write(stream);
  stream.BeginWrite();
  record.Write(stream);
  return std::vector<uint8_t>(stream.Buffer().begin(), stream.Buffer().begin() + stream.Position());
}

// Every cut of a save form, read into a fresh Record by `read` (record, stream), must fail and
// set the overrun flag.
template <class Record, class Reader>
void ExpectEveryCutOverruns(const std::vector<uint8_t>& saved, Reader read) {
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    SaveStream stream;
    stream.BeginRead(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut)));
    Record record;
    EXPECT_FALSE(read(record, stream)) << "cut at " << cut;
    EXPECT_TRUE(stream.overrun) << "cut at " << cut;
  }
}
