// Image decoders: PNG (libpng), JPEG (libjpeg), TIFF (libtiff), and our own BMP, TGA and DDS
// readers. Every reader checks its sizes before allocating; damaged input gives nullptr.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include "platform/jpeg_error.h"
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/graphics_internal.h"

namespace platform::gfx {

namespace {

// Scales each colour channel by a / 255 with rounding to nearest, so no channel ends above alpha.
// For example, a = 128 and r = 255 gives (255 × 128 + 127) / 255 = 128. Fully opaque pixels skip
// the arithmetic, and fully transparent ones become 0 whatever their colour.
inline uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  return (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
}

// Bounds-checked little-endian reads.
struct Bytes {
  const uint8_t* data;
  size_t size;
  // The check compares n with size - offset only after offset <= size holds, so offset + n is
  // never formed and cannot wrap. When offset equals size, only n = 0 passes.
  bool Has(size_t offset, size_t n) const { return offset <= size && n <= size - offset; }
  // Every reader returns 0 for a range that is not wholly inside the buffer rather than reading
  // past it.
  uint32_t U8(size_t o) const { return Has(o, 1) ? data[o] : 0; }
  uint32_t U16(size_t o) const { return Has(o, 2) ? data[o] | (data[o + 1] << 8) : 0; }
  uint32_t U32(size_t o) const {
    // The top byte is widened to uint32_t before the shift, because a uint8_t promotes to int and
    // 255 << 24 would overflow it.
    return Has(o, 4) ? data[o] | (data[o + 1] << 8) | (data[o + 2] << 16) | (uint32_t{data[o + 3]} << 24) : 0;
  }
};

// ---------------------------------------------------------------------------------------- PNG
std::shared_ptr<PixelStore> DecodePng(const uint8_t* data, size_t size, bool* hasAlpha) {
  png_image image;
  // The simplified libpng API needs a zeroed png_image whose version field is set before
  // begin_read.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  // Sizes are checked before any allocation, and each early return frees the libpng state that
  // begin_read created.
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return nullptr;
  }
  *hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0 || image.colormap_entries != 0;
  // BGRA puts bytes B, G, R, A in memory, which a little-endian uint32_t reads as 0xAARRGGBB, the
  // layout the rest of this file packs.
  image.format = PNG_FORMAT_BGRA;
  auto store = AllocatePixels(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!store) {
    png_image_free(&image);
    return nullptr;
  }
  // The row stride passed is stride × 4, four components per BGRA pixel.
  if (!png_image_finish_read(&image, nullptr, store->pixels, store->stride * 4, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  size_t n = static_cast<size_t>(store->width) * store->height;
  // libpng delivers straight alpha, so each pixel is premultiplied in place after the read.
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = store->pixels[i];
    store->pixels[i] = Premultiply(c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  return store;
}

// --------------------------------------------------------------------------------------- JPEG
// Warnings (level -1) mean corrupt or missing data, which libjpeg would paint grey: refuse.
void JpegSilence(j_common_ptr info, int level) {
  // libjpeg reports warnings with level -1. The flag only marks the image, and the check after
  // jpeg_finish_decompress discards it.
  if (level < 0) reinterpret_cast<JpegError*>(info->err)->damaged = true;
}
// Dropping the text keeps libjpeg from printing anything.
void JpegNoOutput(j_common_ptr) {}

// Kept out of the function with setjmp so that no object with a destructor lives across it.
bool DecodeJpegInto(const uint8_t* data, size_t size, std::shared_ptr<PixelStore>* out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegErrorExit;
  error.mgr.emit_message = JpegSilence;
  error.mgr.output_message = JpegNoOutput;
  error.damaged = false;
  // The scanline buffer is static and thread-local, so it survives across calls and no local with
  // a destructor lives across setjmp.
  static thread_local std::vector<uint8_t> row;
  // A fatal libjpeg error that returns through error.jump arrives here, and the partly filled
  // store is dropped along with the decompressor.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    out->reset();
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // With TRUE, a stream that holds only tables and no image is an error.
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
      info.image_height > kMaxImageSide) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Asks for three-component RGB output. The check after jpeg_start_decompress refuses any other
  // component count.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *out = AllocatePixels(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  if (!*out || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    out->reset();
    return false;
  }
  // The buffer holds one scanline, three bytes per pixel.
  row.resize(static_cast<size_t>(info.output_width) * 3);
  PixelStore& store = **out;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // The row index is taken before jpeg_read_scanlines, because that call advances
    // output_scanline.
    int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    uint32_t* d = store.pixels + y * store.stride;
    for (int x = 0; x < store.width; ++x) {
      // JPEG has no alpha, so each pixel is opaque R, G, B packed as 0xFFRRGGBB.
      d[x] = 0xFF000000u | (uint32_t{row[x * 3]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3 + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Any warning seen during decoding makes the whole result nullptr, even though libjpeg finished.
  if (error.damaged) out->reset();
  return !error.damaged;
}

// --------------------------------------------------------------------------------------- TIFF
struct TiffMemory {
  const uint8_t* data;
  size_t size;
  // Read position, kept within 0..size by TiffRead and TiffSeek.
  size_t pos;
};
// Copies at most the bytes left after pos and advances by that much, so a read near the end comes
// back short instead of failing.
tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  // A negative request reads nothing.
  if (n < 0) return 0;
  size_t left = m->size - m->pos;
  size_t k = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  std::memcpy(buf, m->data + m->pos, k);
  m->pos += k;
  return static_cast<tsize_t>(k);
}
// The stream is read-only, so every write reports zero bytes.
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  // Picks the base for the seek from whence: the current position, the end, or the start.
  uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  uint64_t target = base + off;
  // A target past the end fails with -1 and leaves pos unchanged.
  if (target > m->size) return static_cast<toff_t>(-1);
  m->pos = static_cast<size_t>(target);
  return m->pos;
}
// The buffer belongs to the caller, so closing frees nothing.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
// Reporting no mapping makes libtiff read everything through TiffRead.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
void TiffQuiet(const char*, const char*, va_list) {}

std::shared_ptr<PixelStore> DecodeTiff(const uint8_t* data, size_t size, bool* hasAlpha) {
  // The handlers are process-wide in libtiff, so they are installed once, on the first call.
  static bool quiet = false;
  if (!quiet) {
    TIFFSetErrorHandler(TiffQuiet);
    TIFFSetWarningHandler(TiffQuiet);
    quiet = true;
  }
  TiffMemory memory{data, size, 0};
  // In mode "rm", 'r' opens for reading and 'm' turns off memory-mapped access.
  TIFF* tif = TIFFClientOpen("memory", "rm", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                             TiffMap, TiffUnmap);
  if (tif == nullptr) return nullptr;
  uint32_t w = 0, h = 0;
  // If a tag is missing, w or h stays 0, and the size check below refuses the image.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // Uncompressed pixels cannot be more than the file holds, and a scheme we cannot decode gives
  // nothing: a damaged header must not make us allocate and clear up to a gigabyte for it.
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const bool sized = w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
  // For example, 100 × 50 pixels at 8 bits × 3 samples is (120000 + 7) / 8 = 15000 bytes.
  const uint64_t rawBytes = sized ? (uint64_t{w} * h * bits * samples + 7) / 8 : 0;  // below 2^61
  // Compressed data passes only if this libtiff build has the codec. Its size is not bounded by
  // the file.
  const bool fitsFile = compression == COMPRESSION_NONE ? rawBytes <= size : TIFFIsCODECConfigured(compression) != 0;
  std::shared_ptr<PixelStore> store;
  if (sized && fitsFile) {
    store = AllocatePixels(static_cast<int>(w), static_cast<int>(h));
    // Passing 0 for stopOnError lets libtiff carry on past some read errors. A false return still
    // drops the canvas.
    if (store && !TIFFReadRGBAImageOriented(tif, w, h, store->pixels, ORIENTATION_TOPLEFT, 0)) store.reset();
  }
  // The TIFF handle is closed on every path before returning.
  TIFFClose(tif);
  if (!store) return nullptr;
  // libtiff gives R, G, B, A in memory order, already premultiplied.
  *hasAlpha = false;
  size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = store->pixels[i];
    // libtiff packs R in the low byte, so R and B swap places to reach the 0xAARRGGBB layout.
    uint32_t a = c >> 24, b = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, r = c & 0xFF;
    if (a != 255) *hasAlpha = true;
    // Each channel is capped at alpha so the premultiplied rule that no channel exceeds alpha
    // holds for every pixel.
    if (r > a) r = a;
    if (g > a) g = a;
    if (b > a) b = a;
    store->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return store;
}

// ---------------------------------------------------------------------------------------- BMP
int LowestBit(uint32_t mask) {
  int n = 0;
  // Counts trailing zero bits. A mask of 0 gives 0, and 0x03E0 gives 5.
  while (mask && !(mask & 1)) { mask >>= 1; ++n; }
  return n;
}
// Scales a mask field to 0..255. A zero mask means the channel is absent and reads as 255. For
// example, with mask 0x03E0 the field is 5 bits, so a field value of 16 gives 16 × 255 / 31 = 131.
uint32_t Channel(uint32_t v, uint32_t mask) {
  if (mask == 0) return 255;
  uint32_t m = mask >> LowestBit(mask);
  uint32_t x = (v & mask) >> LowestBit(mask);
  return m == 0 ? 0 : x * 255 / m;
}

std::shared_ptr<PixelStore> DecodeBmp(const Bytes& in, bool* hasAlpha) {
  // 26 bytes cover the 14-byte file header and every field the 12-byte core header needs.
  if (!in.Has(0, 26)) return nullptr;
  uint32_t dataOffset = in.U32(10);
  uint32_t headerSize = in.U32(14);
  // The info header must be at least the 12-byte core form and lie wholly inside the data.
  if (headerSize < 12 || !in.Has(14, headerSize)) return nullptr;
  int32_t width, height;
  uint32_t bpp, compression = 0, colours = 0;
  // The 12-byte core header stores width and height as signed 16-bit values.
  if (headerSize == 12) {
    width = static_cast<int16_t>(in.U16(18));
    height = static_cast<int16_t>(in.U16(20));
    bpp = in.U16(24);
  } else {
    width = static_cast<int32_t>(in.U32(18));
    height = static_cast<int32_t>(in.U32(22));
    bpp = in.U16(28);
    compression = in.U32(30);
    colours = in.U32(46);
  }
  // A negative height marks rows stored top to bottom.
  bool topDown = height < 0;
  // INT32_MIN has no positive counterpart, so negating it would overflow.
  if (height == INT32_MIN) return nullptr;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  // Default masks read 32-bit pixels as 0x00RRGGBB with no alpha. At 16 bits they become 5-5-5.
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  if (bpp == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
  // For compression 3 or 6, masks come from the file at offset 54 for the 40-byte header and for
  // headers of 52 bytes or more, and right after the header otherwise.
  if (compression == 3 || compression == 6) {
    size_t maskAt = headerSize >= 52 ? 54 : 14 + headerSize;
    if (!in.Has(maskAt, 12)) return nullptr;
    masks[0] = in.U32(maskAt); masks[1] = in.U32(maskAt + 4); masks[2] = in.U32(maskAt + 8);
    // An alpha mask is read only from headers of 56 bytes or more, or for compression 6.
    masks[3] = (headerSize >= 56 || compression == 6) && in.Has(maskAt + 12, 4) ? in.U32(maskAt + 12) : 0;
  } else if (compression != 0) {
    return nullptr;  // RLE bitmaps are not used by games of this kind
  }
  if (bpp == 32 && compression == 0) masks[3] = 0;  // plain 32-bit: the fourth byte is padding
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  uint32_t palette[256] = {};
  if (bpp <= 8) {
    // Core headers use 3-byte palette entries. The others use 4 bytes: B, G, R and a spare byte.
    size_t entrySize = headerSize == 12 ? 3 : 4;
    // A colour count of 0 means the full 2^bpp entries.
    uint32_t count = colours ? colours : (1u << bpp);
    // Capping the count at 256 keeps the copy inside palette[256]. Indices past the count read 0,
    // transparent black.
    if (count > 256) return nullptr;
    size_t at = 14 + headerSize;
    if (!in.Has(at, count * entrySize)) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      palette[i] = 0xFF000000u | (in.U8(at + i * entrySize + 2) << 16) | (in.U8(at + i * entrySize + 1) << 8) |
                   in.U8(at + i * entrySize);
    }
  }
  // Rows are padded to 4 bytes. For example, width 3 at 24 bits gives (72 + 31) / 32 × 4 = 12
  // bytes: 9 bytes of pixels and 3 of padding.
  size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // The whole pixel block is checked here, so the row loop below reads without further checks.
  if (!in.Has(dataOffset, rowBytes * static_cast<size_t>(height))) return nullptr;  // truncated
  auto store = AllocatePixels(width, height);
  if (!store) return nullptr;
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store the last canvas row first.
    const uint8_t* row = in.data + dataOffset + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint32_t* d = store->pixels + y * store->stride;
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      switch (bpp) {
        // At 1 bit per pixel the leftmost pixel is the byte's most significant bit. At 4 bits it
        // is the high nibble.
        case 1: c = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: c = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: c = palette[row[x]]; break;
        // 24-bit pixels are stored B, G, R.
        case 24: c = 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3]; break;
        default: {
          // Handles the 16- and 32-bit cases, both decoded through the masks as little-endian
          // values.
          uint32_t v = bpp == 16 ? (row[x * 2] | (row[x * 2 + 1] << 8))
                                 : (row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) |
                                    (uint32_t{row[x * 4 + 3]} << 24));
          uint32_t a = masks[3] ? Channel(v, masks[3]) : 255;
          if (a != 255) anyAlpha = true;
          c = Premultiply(a, Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2]));
        }
      }
      d[x] = c;
    }
  }
  *hasAlpha = anyAlpha;
  return store;
}

// ---------------------------------------------------------------------------------------- TGA
std::shared_ptr<PixelStore> DecodeTga(const Bytes& in, bool* hasAlpha) {
  // The fixed TGA header is 18 bytes.
  if (!in.Has(0, 18)) return nullptr;
  uint32_t idLength = in.U8(0), mapType = in.U8(1), type = in.U8(2);
  uint32_t mapFirst = in.U16(3), mapLength = in.U16(5), mapBits = in.U8(7);
  int width = static_cast<int>(in.U16(12)), height = static_cast<int>(in.U16(14));
  uint32_t bpp = in.U8(16), descriptor = in.U8(17);
  // Types 9 to 11 are the run-length forms of types 1 to 3.
  bool rle = type >= 9;
  uint32_t base = rle ? type - 8 : type;
  // Only colour-mapped (1), true-colour (2) and greyscale (3) images are taken.
  if (base != 1 && base != 2 && base != 3) return nullptr;
  if (mapType > 1 || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  if (base == 1 ? bpp != 8 : (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)) return nullptr;
  // The image ID field is skipped.
  size_t pos = 18 + idLength;
  uint32_t palette[256] = {};
  if (mapType == 1) {
    size_t entry = (mapBits + 7) / 8;
    // Map entries of 15 or 16 bits take 2 bytes, 24 bits take 3 and 32 bits take 4. Other entry
    // sizes are refused.
    if (entry < 2 || entry > 4 || !in.Has(pos, entry * mapLength)) return nullptr;
    for (uint32_t i = 0; i < mapLength; ++i) {
      size_t o = pos + i * entry;
      uint32_t c;
      if (entry == 2) {
        uint32_t v = in.U16(o);
        // The 5-bit fields are scaled to 0..255, and the entry is opaque.
        c = 0xFF000000u | (((v >> 10) & 31) * 255 / 31 << 16) | (((v >> 5) & 31) * 255 / 31 << 8) | ((v & 31) * 255 / 31);
      } else {
        c = Premultiply(entry == 4 ? in.U8(o + 3) : 255, in.U8(o + 2), in.U8(o + 1), in.U8(o));
      }
      // Entries that land beyond index 255 are dropped.
      if (mapFirst + i < 256) palette[mapFirst + i] = c;
    }
    pos += entry * mapLength;
  } else if (base == 1) {
    // A colour-mapped image without a map is refused.
    return nullptr;
  }
  // 15-bit pixels take 2 bytes.
  size_t px = (bpp + 7) / 8;
  size_t total = static_cast<size_t>(width) * height;
  if (!rle && !in.Has(pos, total * px)) return nullptr;
  // A run packet covers at most 128 pixels with a head byte and one pixel: data that cannot fill
  // the canvas is refused before the canvas is taken.
  if (rle && !in.Has(pos, (total + 127) / 128 * (1 + px))) return nullptr;
  auto store = AllocatePixels(width, height);
  if (!store) return nullptr;
  bool anyAlpha = false;
  // Decodes the pixel at offset o. Out-of-range reads give 0, and the lambda records in anyAlpha
  // whether any pixel is not opaque.
  auto read = [&](size_t o) -> uint32_t {
    if (base == 1) return palette[in.U8(o)];
    if (base == 3) { uint32_t g = in.U8(o); return 0xFF000000u | (g << 16) | (g << 8) | g; }
    if (px == 2) {
      uint32_t v = in.U16(o);
      return 0xFF000000u | (((v >> 10) & 31) * 255 / 31 << 16) | (((v >> 5) & 31) * 255 / 31 << 8) | ((v & 31) * 255 / 31);
    }
    uint32_t a = px == 4 ? in.U8(o + 3) : 255;
    if (a != 255) anyAlpha = true;
    return Premultiply(a, in.U8(o + 2), in.U8(o + 1), in.U8(o));
  };
  // Descriptor bit 5 means top-to-bottom rows, and bit 4 means right-to-left columns.
  bool topDown = (descriptor & 0x20) != 0;
  bool rightToLeft = (descriptor & 0x10) != 0;
  size_t i = 0;
  // i counts pixels in file order and is mapped to the canvas here. For example, in a 4 × 3
  // bottom-up image, i = 0 lands at x = 0, y = 2.
  auto put = [&](uint32_t c) {
    int y = static_cast<int>(i / width), x = static_cast<int>(i % width);
    if (!topDown) y = height - 1 - y;
    if (rightToLeft) x = width - 1 - x;
    store->pixels[y * store->stride + x] = c;
    ++i;
  };
  if (!rle) {
    for (size_t k = 0; k < total; ++k) put(read(pos + k * px));
  } else {
    while (i < total) {
      // Running out of data partway through the image gives nullptr, and the canvas is dropped
      // with it.
      if (!in.Has(pos, 1)) return nullptr;
      uint32_t head = in.U8(pos++);
      // The low 7 bits plus one give a count of 1 to 128.
      size_t count = (head & 0x7F) + 1;
      // With the high bit set, one pixel follows and is repeated count times. Otherwise count
      // literal pixels follow.
      if (head & 0x80) {
        if (!in.Has(pos, px)) return nullptr;
        uint32_t c = read(pos);
        pos += px;
        // The i < total test stops a packet that runs past the canvas.
        for (size_t k = 0; k < count && i < total; ++k) put(c);
      } else {
        if (!in.Has(pos, count * px)) return nullptr;
        for (size_t k = 0; k < count && i < total; ++k) put(read(pos + k * px));
        pos += count * px;
      }
    }
  }
  *hasAlpha = anyAlpha;
  return store;
}

// ---------------------------------------------------------------------------------------- DDS
uint32_t Rgb565(uint32_t v) {
  // Expands 5-6-5 fields to 0..255. For example, 0xF800 gives red 255 with green and blue 0.
  uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
}
// Takes a weighted average of the three low bytes, (a × wa + b × wb) / d per byte, and leaves the
// top byte 0.
uint32_t Mix(uint32_t a, uint32_t b, int wa, int wb, int d) {
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) out |= ((((a >> s) & 0xFF) * wa + ((b >> s) & 0xFF) * wb) / d) << s;
  return out;
}

std::shared_ptr<PixelStore> DecodeDds(const Bytes& in, bool* hasAlpha) {
  // The size field at offset 4 must be 124, and the 4-byte signature plus that header must be
  // present.
  if (!in.Has(0, 128) || in.U32(4) != 124) return nullptr;
  // The header stores height before width.
  int height = static_cast<int>(in.U32(12)), width = static_cast<int>(in.U32(16));
  uint32_t pfFlags = in.U32(80), fourcc = in.U32(84), bits = in.U32(88);
  uint32_t masks[4] = {in.U32(92), in.U32(96), in.U32(100), in.U32(104)};
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  size_t pos = 128;
  // DDS data sizes follow exactly from the header: check them before taking the canvas.
  bool compressed = (pfFlags & 0x4) != 0;
  // kind is 0 for a fourcc not listed, and the size check below refuses a compressed image of kind
  // 0.
  int kind = fourcc == 0x31545844 ? 1 : fourcc == 0x33545844 ? 3 : fourcc == 0x35545844 ? 5 : 0;
  // Kind 1 blocks hold colour only, in 8 bytes. The other kinds put an 8-byte alpha block before
  // the colour block.
  size_t blockBytes = kind == 1 ? 8 : 16;
  // Blocks of 4 × 4 pixels, rounded up. A width of 5 takes 2 blocks.
  size_t bw = (static_cast<size_t>(width) + 3) / 4, bh = (static_cast<size_t>(height) + 3) / 4;
  if (compressed) {
    if (kind == 0 || !in.Has(pos, bw * bh * blockBytes)) return nullptr;
  } else {
    if (bits != 16 && bits != 24 && bits != 32) return nullptr;
    // Uncompressed rows are taken as tightly packed, width × bytes per pixel.
    if (!in.Has(pos, static_cast<size_t>(width) * (bits / 8) * static_cast<size_t>(height))) return nullptr;
  }
  auto store = AllocatePixels(width, height);
  if (!store) return nullptr;
  bool anyAlpha = false;
  if (compressed) {
    for (size_t by = 0; by < bh; ++by) {
      for (size_t bx = 0; bx < bw; ++bx) {
        size_t o = pos + (by * bw + bx) * blockBytes;
        uint32_t alpha[16];
        for (auto& a : alpha) a = 255;
        if (kind == 3) {
          // Kind 3 alpha is 4 bits per pixel, low nibble first. Multiplying by 17 maps 15 to 255.
          for (int k = 0; k < 16; ++k) alpha[k] = ((in.U8(o + k / 2) >> ((k & 1) * 4)) & 15) * 17;
        } else if (kind == 5) {
          // When a0 > a1, kind 5 builds six interpolated levels. Otherwise it builds four, then 0
          // and 255. For example, a0 = 255 and a1 = 0 give table[2] = (6 × 255) / 7 = 218.
          uint32_t a0 = in.U8(o), a1 = in.U8(o + 1), table[8] = {a0, a1};
          for (int k = 2; k < 8; ++k) {
            table[k] = a0 > a1 ? ((8 - k) * a0 + (k - 1) * a1) / 7
                               : (k < 6 ? ((6 - k) * a0 + (k - 1) * a1) / 5 : (k == 6 ? 0 : 255));
          }
          uint64_t idx = 0;
          // Six bytes hold sixteen 3-bit indices into the table.
          for (int k = 0; k < 6; ++k) idx |= uint64_t{in.U8(o + 2 + k)} << (8 * k);
          for (int k = 0; k < 16; ++k) alpha[k] = table[(idx >> (3 * k)) & 7];
        }
        size_t co = o + (kind == 1 ? 0 : 8);
        uint32_t c0 = in.U16(co), c1 = in.U16(co + 2), idx = in.U32(co + 4);
        uint32_t colour[4] = {Rgb565(c0), Rgb565(c1), 0, 0};
        // Only kind 1 with c0 <= c1 uses three colours and makes index 3 transparent black.
        bool fourColour = c0 > c1 || kind != 1;
        colour[2] = fourColour ? Mix(colour[0], colour[1], 2, 1, 3) : Mix(colour[0], colour[1], 1, 1, 2);
        colour[3] = fourColour ? Mix(colour[0], colour[1], 1, 2, 3) : 0;
        for (int k = 0; k < 16; ++k) {
          size_t x = bx * 4 + (k & 3), y = by * 4 + k / 4;
          // Edge blocks cover pixels beyond the canvas, and those pixels are skipped.
          if (x >= static_cast<size_t>(width) || y >= static_cast<size_t>(height)) continue;
          uint32_t ci = (idx >> (2 * k)) & 3;
          uint32_t a = (!fourColour && ci == 3) ? 0 : alpha[k];
          if (a != 255) anyAlpha = true;
          uint32_t c = colour[ci];
          store->pixels[y * store->stride + x] = Premultiply(a, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
      }
    }
  } else {
    size_t px = bits / 8;
    size_t pitch = static_cast<size_t>(width) * px;
    // Alpha comes from the mask only when bit 0 of the pixel-format flags is set and the mask is
    // nonzero.
    bool alphaMask = (pfFlags & 0x1) != 0 && masks[3] != 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        size_t o = pos + y * pitch + x * px;
        // 24-bit pixels are assembled from three little-endian bytes.
        uint32_t v = px == 2 ? in.U16(o) : px == 3 ? (in.U16(o) | (in.U8(o + 2) << 16)) : in.U32(o);
        uint32_t a = alphaMask ? Channel(v, masks[3]) : 255;
        if (a != 255) anyAlpha = true;
        store->pixels[y * store->stride + x] =
            Premultiply(a, Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2]));
      }
    }
  }
  *hasAlpha = anyAlpha;
  return store;
}

}  // namespace

std::shared_ptr<PixelStore> DecodeImage(const uint8_t* data, size_t size, bool* hasAlpha) {
  // Four bytes are the most that the signature tests after the PNG test read.
  if (data == nullptr || size < 4) return nullptr;
  bool alpha = false;
  std::shared_ptr<PixelStore> store;
  Bytes in{data, size};
  // The 8-byte PNG signature is tested first, since it is the only test that needs more than four
  // bytes.
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    store = DecodePng(data, size, &alpha);
  } else if (data[0] == 0xFF && data[1] == 0xD8) {
    DecodeJpegInto(data, size, &store);
  } else if (data[0] == 'B' && data[1] == 'M') {
    store = DecodeBmp(in, &alpha);
  } else if (std::memcmp(data, "DDS ", 4) == 0) {
    store = DecodeDds(in, &alpha);
  } else if ((data[0] == 'I' && data[1] == 'I' && data[2] == 42) || (data[0] == 'M' && data[1] == 'M' && data[3] == 42)) {
    store = DecodeTiff(data, size, &alpha);
  } else {
    store = DecodeTga(in, &alpha);  // TGA has no signature; its header is checked field by field
  }
  // hasAlpha is written only on success and only when non-null. JPEG leaves it false.
  if (store && hasAlpha) *hasAlpha = alpha;
  return store;
}

}  // namespace platform::gfx
