// The string operation's queries about the running game and its file operators: reading a text
// file or its Base64 form, writing a text file, listing a folder. Every path is relative to the
// game folder and refused when it could leave it.
#include <algorithm>
#include <string_view>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "services/safe_arithmetic.h"
#include "interp/script_text.h"
#include "interp/string_operation_internal.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "platform/dx.h"
#include "platform/path_layer.h"
#include "present/text/message_parser.h"
#include "present/text/text_conversions.h"

namespace {

constexpr const char kOutsideTestMessage[] = "[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。";


bool GameTextIsLegacy() { return gBasicData.IsUtf8() == 0; }

// The script's own test (":" or "..") and the strict path check: a path that passes both stays
// inside the game folder.
bool StaysInGameFolder(const std::string& path) {
  return path.find(':') == std::string::npos && path.find("..") == std::string::npos &&
         IsSafeRelativePath(path, true);
}

// A refused read, list or write: reported in test play only.
void ReportOutsideInTestPlay(const std::string& detail) {
  if (gStartup.testPlay) ShowErrorOverlay(true, LookupMessage(kOutsideTestMessage), detail, DescribeProcessingPoint());
}

// The whole file through the file layer (archives too); false when it cannot be opened, cannot
// be read whole, or is larger than a result may be.
bool ReadWholeGameFile(const std::string& path, std::string* out) {
  int file = DxFileOpen((gStartup.exeFolder + path).c_str(), 0);
  if (file <= 0) return false;
  int64_t size = DxFileHandleSize(file);
  bool ok = size >= 0 && static_cast<uint64_t>(size) <= gStringResultLimit;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || DxFileRead(out->data(), size, file) == size;
  }
  DxDeleteHandle(file);
  if (!ok) out->clear();
  return ok;
}

// --- Queries ---------------------------------------------------------------------------------

std::string SoundTime(const std::string& path) {
  if (!StaysInGameFolder(path)) return "-1";
  int sound = DxLoadMusicStream((gStartup.exeFolder + path).c_str());
  if (sound <= 0) return "-1";
  std::string length = FormatInt(DxGetSoundLength(sound));
  // Measured only: a kept stream per call would pile up.
  DxDeleteHandle(sound);
  return length;
}

std::string FileExists(const std::string& path) {
  if (!StaysInGameFolder(path)) return "0";
  DxFindData found;
  int find = DxFindFirst((gStartup.exeFolder + path).c_str(), &found);
  if (find < 0) return "0";
  DxFindClose(find);
  return "1";
}

std::string MapEventIdFromName(const std::string& name) {
  auto it = gGameMap.eventIdByName.find(name);
  return it == gGameMap.eventIdByName.end() ? "-1" : FormatInt(it->second);
}

std::string MapEventNameFromId(int32_t id) {
  const std::string* name = nullptr;
  for (const Game_Event& event : gGameMap.events)
    if (event.record.id == id) name = &event.record.name;  // of several, the last
  return name ? *name : "<<NotFound>>";
}

std::string CommonEventIdFromName(const std::string& name) {
  auto it = gCommonEventIdsByName.find(name);
  return it == gCommonEventIdsByName.end() ? "-1" : FormatInt(it->second);
}

std::string TileFileName(int32_t n) {
  if (n < 0 || n > 31 || static_cast<size_t>(n) >= gGameMap.tileImageNames.size()) return "<<NotFound>>";
  return gGameMap.tileImageNames[static_cast<size_t>(n)];
}

std::string MapEventGraphics(int32_t id) {
  for (const Game_Event& event : gGameMap.events) {
    if (event.record.id != id) continue;
    if (event.tileGraphic >= 0) return "<TILE>" + std::to_string(int64_t{event.tileGraphic} + 32);
    std::string names = event.graphicName;
    for (const std::string& extra : event.extraGraphics) names += "\n" + extra;
    return names;
  }
  return "<<NotFound>>";
}

std::string StringWidth(const EventInterpreter& run, std::string text) {
  text = ReplaceAll(ReplaceAll(std::move(text), "\\", "X"), "\x01\x02\x01", "X");
  text = StripControlCodes(ExpandScriptText(run, text));
  text = ReplaceAll(ReplaceAll(std::move(text), "\r\n", ""), "\n", "");
  return FormatInt(CountDisplayColumns(text));
}

// The answer to the query that S starts with; false when S is no query (it is then a path).
bool AnswerQuery(const EventInterpreter& run, const std::string& s, std::string* out) {
  if (s.compare(0, 2, "<<") != 0) return false;
  auto tagged = [&s](std::string_view tag, std::string* argument) {
    if (s.compare(0, tag.size(), tag) != 0) return false;
    *argument = s.substr(tag.size());
    return true;
  };
  std::string a;
  if (tagged("<<GET_SOUNDTIME>>", &a)) *out = SoundTime(a);
  else if (tagged("<<GET_FILE_EXIST>>", &a)) *out = FileExists(a);
  else if (tagged("<<GET_MAPEVENT_ID_FROM_NAME>>", &a)) *out = MapEventIdFromName(a);
  else if (tagged("<<GET_MAPEVENT_NAME_FROM_ID>>", &a)) *out = MapEventNameFromId(ParseDecimalPrefix(a));
  else if (tagged("<<GET_COMMONEVENT_ID_FROM_NAME>>", &a)) *out = CommonEventIdFromName(a);
  else if (tagged("<<GET_FILENAME_FROM_PICTURE>>", &a)) *out = GetPictureFileName(ParseDecimalPrefix(a));
  else if (tagged("<<GET_TILE_FILENAME>>", &a)) *out = TileFileName(ParseDecimalPrefix(a));
  else if (tagged("<<GET_MAPEV_FILENAME>>", &a)) *out = MapEventGraphics(ParseDecimalPrefix(a));
  else if (tagged("<<GET_STRING_WIDTH_COUNT>>", &a)) *out = StringWidth(run, a);
  else return false;
  return true;
}

}  // namespace

bool ReadQueryOrFile(EventInterpreter& run, const EventCommand& command, std::string* s) {
  *s = ConvertCodesToEscapes(std::move(*s));
  std::string answer;
  if (AnswerQuery(run, *s, &answer)) {
    *s = std::move(answer);
    return true;
  }
  if (!StaysInGameFolder(*s)) {
    ReportOutsideInTestPlay(LookupMessage(kOutsideMessage));
    return false;
  }
  std::string text;
  if (!ReadWholeGameFile(*s, &text)) {
    *s = "<NoFile>";
    return true;
  }
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  int code = command.args.size() > 4 ? command.Arg(4) : 0;
  bool legacy = code == 2 || (code == 0 && !IsValidUtf8(text));
  bool marked = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
  if (GameTextIsLegacy() || (!marked && legacy)) text = ConvertLegacyToUtf8(LegacyLocaleOrSystem(), text);
  if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) text.erase(0, kByteOrderMark.size());
  *s = std::move(text);
  return true;
}

bool ReadFileAsBase64(std::string* s) {
  *s = ConvertCodesToEscapes(std::move(*s));
  if (!StaysInGameFolder(*s)) {
    ReportOutsideInTestPlay(LookupMessage(kOutsideMessage));
    return false;
  }
  std::string bytes;
  *s = ReadWholeGameFile(*s, &bytes) ? EncodeBase64(bytes.data(), bytes.size()) : "<NoFile>";
  return true;
}

void WriteTextToFile(const EventCommand& command, const std::string& s, const std::string& t) {
  if (s.empty() && gStartup.testPlay) {
    ShowErrorOverlay(true, LookupMessage("[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
                     DescribeProcessingPoint(), "");
    return;
  }
  if (s.find(':') != std::string::npos || s.find("..") != std::string::npos) {
    ReportOutsideInTestPlay(LookupMessage(kOutsideMessage));
    return;
  }
  std::string path = ConvertCodesToEscapes(s);
  if (!IsSafeRelativePath(path, true)) {
    ShowErrorOverlay(true, LookupMessage(kOutsideMessage), path, DescribeProcessingPoint());
    return;
  }
  // Refused before any folder is made, so that a refused write leaves no trace.
  const GameFile gameFile = GameFileAt(path);
  if (gameFile == GameFile::kBasicData) {
    ShowErrorOverlay(true,
                     LookupMessage("【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
                     path, DescribeProcessingPoint());
    return;
  }
  if (gameFile != GameFile::kNone) {
    ShowErrorOverlay(true, LookupMessage(kOutsideMessage), path, DescribeProcessingPoint());
    return;
  }
  CreateDirectoryPath(path, gStartup.exeFolder);
  std::string content = ConvertCodesToEscapes(t);
  if (GameTextIsLegacy()) content = ConvertUtf8ToLegacy(LegacyLocaleOrSystem(), content);
  if (command.args.size() > 4 && command.Arg(4) == 1 && content.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0)
    content.insert(0, kByteOrderMark);
  // Text mode on Windows: every "\n" goes out as "\r\n" (one already there becomes "\r\r\n").
  std::string bytes;
  bytes.reserve(content.size() + content.size() / 16);
  for (char c : content) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  // Through a temporary file: a failed write leaves the old file as it was.
  if (!platform::WriteFileAtomic(gStartup.exeFolder + path, bytes.data(), bytes.size()))
    ShowErrorOverlay(true, LookupMessage("【テキスト出力】 ファイルを出力できませんでした。"),
                     LookupMessage("フォルダが存在しないか、アクセス制限されている可能性があります"), path);
}

bool ListFolder(std::string* s) {
  *s = ConvertCodesToEscapes(std::move(*s));
  if (!IsSafeRelativePath(*s, true)) {
    ReportOutsideInTestPlay(*s);
    return false;
  }
  std::string folder = gStartup.exeFolder + *s;
  if (!s->empty() && !platform::FileExists(folder) && !platform::DirectoryExists(folder)) {
    ShowErrorOverlay(true, LookupMessage("【文字列操作】指定されたフォルダが存在しません。"), *s,
                     DescribeProcessingPoint());
    return false;
  }
  if (!platform::DirectoryExists(folder)) {
    *s = "<<ERROR>>";
    return true;
  }
  std::string names;
  for (const DxFindData& entry : platform::ListDirectory(folder)) {
    if (!names.empty()) names += "\n";
    names += entry.name;
  }
  *s = std::move(names);
  return true;
}
