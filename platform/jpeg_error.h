#pragma once
// libjpeg error handling shared by the JPEG reader and writer: a fatal error jumps back to the
// caller's setjmp instead of ending the process.
#include <cstdio>
#include <jpeglib.h>
#include <csetjmp>

namespace platform::gfx {

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool damaged = false;  // set by a reader that counts warnings as damage
};
inline void JpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace platform::gfx
