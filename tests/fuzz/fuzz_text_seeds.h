// Seed texts of the text drivers: escapes of every kind, codes, cut codes and UTF-8.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Does nothing unless the variable names an empty folder; otherwise it writes seed0 to seed5, one
// file per text.
inline void WriteTextSeeds() {
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (!dir || !std::filesystem::is_empty(dir)) return;
  const std::string seeds[] = {
      "\\c[2]Hello\\E\\N\\-[5]\\f[30]\\m[20]\\sp[0]\\space[-3]\\font[2]<C><R><L>\\!\\.\\^\\>\\<",
      "\\r[湖,みずうみ]の村へ\\i[1]\\iS[2]\\img[a.png]\\imgS[<CUT/X0-32/Y16-48>b.png]",
      "\\v[\\v[1]]\\v3[2]\\s[1]\\self[1]\\cself[5]\\sys[1]\\sysS[2]\\udb[1:2:3]\\cdb[1:2]\\sdb[1]\\pic[1]",
      "\\mx[10]\\my[-10]\\ax[3]\\ay[4]\\A+\\A-\\cE[1]\\wE[3]\\cS[2]\\isize[50]\\bx[4]\\f+[2]\\sh+\\sh-",
      std::string("\x01\x06\x02\x0e\x0e\x10\x01Hi\x01\x02\x05\x01\x05\x16\x0d\x0d\x0d\x01\x06", 20),
      "@12\nA\r\nB\\\\\\q\\",
  };
  int n = 0;
  for (const std::string& s : seeds) {
    // Each text is written in binary mode with its own size, so the raw control bytes and the
    // "\r\n" of the last seed reach the file unchanged.
    std::ofstream(std::string(dir) + "/seed" + std::to_string(n++), std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
  }
}
