#include "data/data_file_envelope.h"

#include "services/error_report.h"
#include "data/crt_random.h"
#include "data/save_files.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/system_services.h"

bool ScrambleDataFile(std::vector<unsigned char>& buffer, size_t start, size_t end, int seedCount,
                      const uint8_t* seeds, int mode, uint8_t* checksum) {
  if (end > buffer.size()) end = buffer.size();
  if (start > end) start = end;
  if (seedCount >= 1) {
    bool allZero = true;
    for (int i = 0; i < seedCount && i < 3; ++i) allZero = allZero && seeds[i] == 0;
    if (allZero) return true;
  }
  auto sum = [&] {
    uint8_t s = 0;
    for (size_t p = start; p < end; ++p) s = static_cast<uint8_t>(s + buffer[p]);
    return s;
  };
  if (mode < 0 && checksum) *checksum = sum();
  static const size_t kStrides[3] = {1, 2, 5};
  for (int i = 0; i < seedCount && i < 3; ++i) {
    CrtRandom random(seeds[i]);
    for (size_t p = start; p < end; p += kStrides[i])
      buffer[p] = static_cast<unsigned char>(buffer[p] ^ (random.Next() >> 12));
  }
  if (mode >= 1) return checksum && sum() == *checksum;
  return true;
}

bool OpenEnvelope(DataFileCursor& cursor, HeaderForm form, char kindLetter, EnvelopeInfo* info) {
  EnvelopeInfo result;
  result.form = form;
  result.headerSize = form == HeaderForm::MapFile ? 20 : 10;
  auto& b = cursor.Buffer();
  if (b.size() < result.headerSize) {
    cursor.SetFailed();
    return false;
  }
  uint8_t textFlag = 0;
  if (form == HeaderForm::GameDat) {
    result.seeds[0] = b[0];
    result.seeds[1] = b[8];
    result.seeds[2] = b[6];
    textFlag = b[9];
  } else {
    result.seeds[0] = b[0];
    result.seeds[1] = b[3];
    result.seeds[2] = b[9];
    result.checksum = b[2];
    textFlag = form == HeaderForm::MapFile ? b[16] : b[6];
  }
  if (form == HeaderForm::MapFile) {
    bool plain = b[10] == 'G' && b[11] == 'R' && b[12] == 'U' && b[13] == 'X' && b[14] == 'M';
    result.kind = plain ? EnvelopeKind::Plain : EnvelopeKind::Scrambled;
  } else if (b[1] == 'G' && b[4] == 'R' && b[5] == 'U' && b[7] == 'X' &&
             b[8] == static_cast<unsigned char>(kindLetter)) {
    result.kind = EnvelopeKind::Plain;
  } else if (b[1] == 'P' && b[5] == 'T' && b[7] == 'K') {
    result.kind = EnvelopeKind::Protected;
  } else {
    result.kind = EnvelopeKind::Scrambled;
  }
  if (result.kind != EnvelopeKind::Plain)
    ScrambleDataFile(b, result.headerSize, b.size(), 3, result.seeds, 0, nullptr);
  cursor.SetPosition(result.headerSize);
  if (result.kind == EnvelopeKind::Protected) {
    // Protection block: 5 bytes, an int32 n and n bytes; the first of the n bytes seeds the
    // matching ".project" of a database.
    cursor.Skip(5);
    int32_t n = cursor.ReadInt32();
    if (!cursor.CheckCount(n, 1)) return false;
    if (n >= 1) result.protectionSeed = cursor.Buffer()[cursor.Position()];
    cursor.Skip(n);
  }
  cursor.textIsUtf8 = textFlag == 'U' ? 1 : 0;
  if (info) *info = result;
  return !cursor.Failed();
}

bool EnvelopeChecksumMatches(const DataFileCursor& cursor, const EnvelopeInfo& info) {
  if (info.form == HeaderForm::GameDat) return true;
  if (info.seeds[0] == 0 && info.seeds[1] == 0 && info.seeds[2] == 0) return true;
  // The sum covers the body from the header's end up to the last byte the loader read.
  const auto& bytes = cursor.Buffer();
  uint8_t sum = 0;
  for (size_t p = info.headerSize; p < cursor.Position() && p < bytes.size(); ++p)
    sum = static_cast<uint8_t>(sum + bytes[p]);
  return sum == info.checksum;
}

void VerifyEnvelope(const DataFileCursor& cursor, const EnvelopeInfo& info, const std::string& path) {
  if (!EnvelopeChecksumMatches(cursor, info)) ReportDamagedDataFile(path);
}

std::string RenameAsBroken(const std::string& path, const std::string& suffix) {
  std::string target = path + suffix;
  // "x" is appended while the name is taken; a rename failing for another reason must not loop.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (platform::RenameNoReplace(path, target)) return target;
    if (!platform::FileExists(target)) return {};
    target += "x";
  }
  return {};
}

void ReportDataFileDamage(const std::string& message) {
  // The overlay shows and logs nothing while the scene is not running (start-up, a reload):
  // there the pending saves are flushed and the message logged here, so neither is lost.
  // A shown overlay writes its lines to stderr itself.
  bool overlaySilent = !ErrorOverlayShows();
  if (overlaySilent) {
    FlushPendingSaves();
    AppendErrorLog(message);
    platform::WriteStderr(message + "\n");
  }
  ShowErrorOverlay(true, message, "", "");
}

void ReportDamagedDataFile(const std::string& path) {
  RenameAsBroken(path);
  std::string format = LookupMessage(
      "ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
  size_t at = format.find("%s");
  ReportDataFileDamage(at == std::string::npos ? format : format.substr(0, at) + path + format.substr(at + 2));
  platform::ExitProcessNow(1);
}
