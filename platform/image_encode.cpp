// Writing images as PNG (libpng) and JPEG (libjpeg), through a temporary file and a rename.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include "platform/jpeg_error.h"
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dx_file.h"
#include "platform/graphics_internal.h"

namespace platform::gfx {

namespace {

// Straight (not premultiplied) RGBA rows.
void Unpremultiply(const Surface& s, std::vector<uint8_t>* rgba, bool withAlpha) {
  // Writes three bytes per pixel for JPEG and four for PNG, row by row, with no padding.
  int channels = withAlpha ? 4 : 3;
  rgba->resize(static_cast<size_t>(s.width) * s.height * channels);
  uint8_t* o = rgba->data();
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* row = s.Row(y);
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = row[x];
      // Surfaces without alpha are treated as opaque, so their top byte is ignored.
      uint32_t a = s.hasAlpha ? c >> 24 : 255;
      uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (a != 255 && withAlpha) {
        // Rounds the division by alpha. For example, a = 128 and r = 64 give (16320 + 64) / 128 =
        // 128. A zero alpha gives black.
        r = a ? (r * 255 + a / 2) / a : 0;
        g = a ? (g * 255 + a / 2) / a : 0;
        b = a ? (b * 255 + a / 2) / a : 0;
        // A channel stored above its alpha would divide out past 255, so it is capped.
        if (r > 255) r = 255;
        if (g > 255) g = 255;
        if (b > 255) b = 255;
      }
      *o++ = static_cast<uint8_t>(r);
      *o++ = static_cast<uint8_t>(g);
      *o++ = static_cast<uint8_t>(b);
      if (withAlpha) *o++ = static_cast<uint8_t>(a);
    }
  }
}

bool CompressJpeg(const uint8_t* rgb, int width, int height, int quality, bool sample2x1, unsigned char** out,
                  unsigned long* outSize) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegErrorExit;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // jpeg_mem_dest allocates the output buffer. The caller frees it, even when compression fails.
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Quality is clamped to libjpeg's range of 1 to 100.
  jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  // 2x1 sampling halves the colour resolution horizontally only; otherwise 2x2 (the default).
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = sample2x1 ? 1 : 2;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The source rows are tightly packed, width × 3 bytes each.
    JSAMPROW row = const_cast<uint8_t*>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool EncodePngFile(const Surface& s, const std::string& path, int compression) {
  std::vector<uint8_t> rgba;
  Unpremultiply(s, &rgba, true);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s.width);
  image.height = static_cast<png_uint_32>(s.height);
  image.format = PNG_FORMAT_RGBA;
  (void)compression;  // the simplified writer picks its own level; the files stay valid PNG
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the encoded size in size. The second call
  // encodes into a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return false;
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return false;
  return platform::WriteFileAtomic(path, bytes.data(), size);
}

bool EncodeJpegFile(const Surface& s, const std::string& path, int quality, bool sample2x1) {
  std::vector<uint8_t> rgb;
  Unpremultiply(s, &rgb, false);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  bool ok = CompressJpeg(rgb.data(), s.width, s.height, quality, sample2x1, &out, &outSize);
  if (ok) ok = platform::WriteFileAtomic(path, out, outSize);
  // The libjpeg buffer is freed on every path, including when the write fails.
  std::free(out);
  return ok;
}

}  // namespace platform::gfx
