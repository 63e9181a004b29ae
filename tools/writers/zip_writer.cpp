/*
 * Each entry's local header, name and data are appended to out, while its central directory record
 * is collected separately and points back to the local header's offset. Once all entries are
 * written, the central directory is appended, followed by the end record.
 */
#include "tools/writers/zip_writer.h"

namespace {

// Values are written little-endian: 0x0A0B comes out as 0B 0A.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

uint32_t ZipCrc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // This is the bitwise reflected CRC-32. The expression 0u - (crc & 1) gives all ones when the
    // low bit is set, so the polynomial is XORed in only then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string WriteStoredZip(const std::vector<ZipEntrySpec>& entries) {
  std::string out, central;
  for (const ZipEntrySpec& e : entries) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    // A fixed nonzero pattern is XORed into the checksum, so the stored value never equals the
    // real CRC.
    uint32_t crc = ZipCrc32(e.data) ^ (e.badCrc ? 0x5A5A5A5Au : 0u);
    uint32_t flags = e.utf8Flag ? 1u << 11 : 0u;
    uint32_t size = static_cast<uint32_t>(e.data.size());
    Put32(out, 0x04034B50);
    Put16(out, 10);  // version needed
    Put16(out, flags);
    Put16(out, 0);  // stored
    Put16(out, 0);  // time
    Put16(out, 0x21);  // date
    Put32(out, crc);
    // The compressed and uncompressed sizes are equal because the data is stored.
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += e.data;

    Put32(central, 0x02014B50);
    // A link entry gives Unix (3) in the high byte with version 30, and other entries give 20.
    Put16(central, e.unixLink ? (3u << 8) | 30u : 20u);  // made by
    Put16(central, 10);
    Put16(central, flags);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, static_cast<uint32_t>(e.name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    // The Unix mode goes in the upper 16 bits, and 0120777 is a symbolic link with all permissions
    // set.
    Put32(central, e.unixLink ? 0120777u << 16 : 0u);
    Put32(central, offset);
    central += e.name;
  }
  // The central directory begins right after the last entry's data.
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}
