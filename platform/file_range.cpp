// Plain-file size and ranged reads: the archive reader reads an archive's entries from disk
// without holding the whole archive in memory.
#include <filesystem>
#include <fstream>

#include "platform/dx_file.h"

namespace platform {

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  std::filesystem::path resolved = ResolvePath(path);
  if (!std::filesystem::is_regular_file(resolved, ec)) return -1;
  auto size = std::filesystem::file_size(resolved, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

bool ReadFileRange(const std::string& path, uint64_t offset, size_t size,
                   std::vector<unsigned char>* out) {
  int64_t total = FileSize(path);
  if (total < 0 || offset > static_cast<uint64_t>(total) ||
      size > static_cast<uint64_t>(total) - offset)
    return false;
  std::ifstream in(ResolvePath(path), std::ios::binary);
  if (!in) return false;
  out->resize(size);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
  return static_cast<size_t>(in.gcount()) == size;
}

}  // namespace platform
