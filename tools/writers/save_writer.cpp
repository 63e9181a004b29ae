/*
 * Produces save bytes by running one writer twice over a single SaveStream: a measuring pass, then
 * a writing pass, after which bytes up to the final position are copied out. WriteSaveFileBytes
 * wraps the body in a zeroed header area, marker, title, version and closing marker. It then hands
 * the finished vector to SealSaveFile with the time seed.
 */
#include "tools/writers/save_writer.h"

#include "app/save_image.h"
#include "data/save_files.h"
#include "data/save_stream.h"

namespace {

template <typename F>
std::vector<uint8_t> TwoPasses(F&& produce, int16_t version = SaveStream::kWriteVersion) {
  // Each pass starts at the current version; older layouts are asked for after it.
  SaveStream s;
  s.BeginMeasure();
  s.version = version;
  produce(s);
  s.BeginWrite();
  s.version = version;
  produce(s);
  return std::vector<uint8_t>(s.Buffer().begin(), s.Buffer().begin() + s.Position());
}

}  // namespace

std::vector<uint8_t> WriteSaveBodyBytes(SaveImage& image) {
  return TwoPasses([&](SaveStream& s) { WriteSaveBody(image, s); });
}

std::vector<uint8_t> WriteSaveFileBytes(SaveImage& image, const std::string& title, uint32_t timeSeed,
                                        int16_t version) {
  std::vector<uint8_t> bytes = TwoPasses([&](SaveStream& s) {
    // The header area is left as zeros here; SealSaveFile gets the whole vector afterwards.
    for (size_t i = 0; i < kSaveHeaderSize; ++i) s.WriteByte(0);
    s.WriteByte(kSaveMarker);
    s.WriteShortText(title);
    s.WriteInt16(version);
    WriteSaveBody(image, s);
    s.WriteByte(kSaveMarker);
  }, version);
  SealSaveFile(bytes, timeSeed);
  return bytes;
}
