/*
 * Builds a default BasicDataFile and serializes one into Game.dat. The body is settings, texts,
 * values, then a hidden text whose bytes are located through two tables of 16-bit offset parts.
 * Offsets are absolute in the final file, so they start from EnvelopeBodyStart with the same
 * options later passed to WrapDataFile.
 */
#include "tools/writers/basic_data_writer.h"

#include <stdexcept>

#include "tools/writers/byte_writer.h"

BasicDataFile DefaultBasicDataFile() {
  BasicDataFile d;
  d.settings = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                0,  1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  d.texts.assign(13, std::string());
  d.texts[0] = "Game";
  d.values.assign(22, 0);
  // Fills the pairs at indexes 1–14 with 1, 1, 2, 2 and so on up to 64, 64.
  for (int s = 0; s < 7; ++s) d.values[1 + 2 * s] = d.values[2 + 2 * s] = static_cast<int16_t>(1 << s);
  d.values[15] = 10000;
  d.values[16] = 640;
  d.values[17] = 480;
  d.values[18] = 314;
  return d;
}

std::vector<uint8_t> WriteGameDat(const BasicDataFile& data, const EnvelopeOptions& options) {
  size_t bodyStart = EnvelopeBodyStart(HeaderForm::GameDat, options);
  ByteWriter w;
  w.Int32(static_cast<int32_t>(data.settings.size()));
  for (int8_t b : data.settings) w.Byte(static_cast<uint8_t>(b));
  w.Int32(static_cast<int32_t>(data.texts.size()));
  for (const auto& t : data.texts) w.String(t);
  size_t m = data.hiddenText.size();
  // Layout after the texts: T, m, values, X, Y, table X, table Y, format byte, hidden bytes.
  size_t afterTexts = bodyStart + w.Size();
  // Adds 8 for the T and m fields, 4 for the value count, 2 per value, and 8 for the two table
  // offsets.
  size_t tableX = afterTexts + 8 + 4 + 2 * data.values.size() + 8;
  size_t tableY = tableX + 2 * m;
  size_t formatAt = tableY + 2 * m;
  size_t hiddenAt = formatAt + 1;
  // Every hidden byte must be reachable with a 16-bit offset.
  if (hiddenAt + m > 0x10000) throw std::length_error("hidden text beyond 16-bit offsets");
  w.Int32(static_cast<int32_t>(formatAt));
  w.Int32(static_cast<int32_t>(m));
  w.Int32(static_cast<int32_t>(data.values.size()));
  for (int16_t v : data.values) w.Int16(v);
  w.Int32(static_cast<int32_t>(tableX));
  w.Int32(static_cast<int32_t>(tableY));
  // Each offset is split into two parts whose 16-bit sum points at the byte.
  std::vector<uint16_t> b(m), c(m);
  for (size_t i = 0; i < m; ++i) {
    b[i] = static_cast<uint16_t>((i * 40503u + 977u) & 0xFFFF);
    // c is chosen so that b + c wraps to hiddenAt + i. Example: with b = 977 and hiddenAt = 1200,
    // c = 223.
    c[i] = static_cast<uint16_t>(hiddenAt + i - b[i]);
  }
  for (size_t i = 0; i < m; ++i) w.Int16(static_cast<int16_t>(b[i]));
  for (size_t i = 0; i < m; ++i) w.Int16(static_cast<int16_t>(c[i]));
  w.Byte(data.formatByte);
  w.Raw(data.hiddenText);
  return WrapDataFile(w.bytes, HeaderForm::GameDat, options);
}
