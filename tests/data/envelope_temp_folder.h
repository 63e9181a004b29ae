// A fresh folder per test, removed afterwards; files are written and read back as bytes.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// Path ends in a slash, so names append directly.
class TempFolder {
 public:
  const std::string& Path() const { return path_; }
  // Creates missing parent directories, writes the bytes and returns the full path for the code
  // under test to open.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string full = path_ + name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return full;
  }
  // Returns the whole file, or an empty vector when it cannot be opened.
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(path_ + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ + name); }

 private:
  // Declared before path_ so it is constructed first, letting path_ read its path.
  testsupport::TempFolder folder_{"grux_data"};
  std::string path_ = folder_.path() + "/";
};
