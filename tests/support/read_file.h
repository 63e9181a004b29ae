// A whole file the test or the game wrote, as bytes (empty when it cannot be read).
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// In one read: a character at a time through a stream iterator, a saved frame (0.9 MB) cost more
// than the game took to draw it in the sanitized build, and the frame tests fell behind the game.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace testsupport
