#include "tools/writers/save_writer.h"

#include "app/save_image.h"
#include "data/save_files.h"
#include "data/save_stream.h"

namespace {

template <typename F>
std::vector<uint8_t> TwoPasses(F&& produce) {
  SaveStream s;
  s.BeginMeasure();
  produce(s);
  s.BeginWrite();
  produce(s);
  return std::vector<uint8_t>(s.Buffer().begin(), s.Buffer().begin() + s.Position());
}

}  // namespace

std::vector<uint8_t> WriteSaveBodyBytes(SaveImage& image) {
  return TwoPasses([&](SaveStream& s) { WriteSaveBody(image, s); });
}

std::vector<uint8_t> WriteSaveFileBytes(SaveImage& image, const std::string& title, uint32_t timeSeed) {
  std::vector<uint8_t> bytes = TwoPasses([&](SaveStream& s) {
    for (size_t i = 0; i < kSaveHeaderSize; ++i) s.WriteByte(0);
    s.WriteByte(kSaveMarker);
    s.WriteShortText(title);
    s.WriteInt16(SaveStream::kWriteVersion);
    WriteSaveBody(image, s);
    s.WriteByte(kSaveMarker);
  });
  SealSaveFile(bytes, timeSeed);
  return bytes;
}
