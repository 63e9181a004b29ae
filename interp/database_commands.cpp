// The database commands: cells, names and counts of the three databases (250), a type to and from
// a CSV file (251), and insertion, removal and copying of changeable entries (252).
#include <algorithm>
#include <string>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text_utils.h"
#include "data/database.h"
#include "data/database_csv.h"
#include "dict/message_dictionary.h"
#include "interp/common_event_slot.h"
#include "interp/database_command_flags.h"
#include "interp/event_interpreter.h"
#include "interp/variable_assign.h"
#include "services/safe_arithmetic.h"
#include "interp/script_text.h"
#include "present/text/text_conversions.h"

namespace {

// The special numbers of command 250's data and field arguments.
constexpr int32_t kCountNumber = -1;
constexpr int32_t kResetNumber = -2;
constexpr int32_t kNameNumber = -3;
// The system database's sound lists (types 1..3) hold ten spare entries that a count leaves out.
constexpr int32_t kSpareSoundEntries = 10;

Database& SelectDatabase(int database) {
  return database == 0 ? gChangeableDatabase : database == 1 ? gSystemDatabase : gUserDatabase;
}

// The packed cell id, in 64 bits: false when it lies outside the 32-bit ids (it names nothing).
// Data and field numbers past 9999 and 99 spill into the next digits, naming the cell that id names.
bool CellId(int database, int32_t type, int32_t data, int32_t field, int32_t& id) {
  const int64_t base = database == 0   ? VariableIds::kChangeableDatabase
                       : database == 1 ? VariableIds::kSystemDatabase
                                       : VariableIds::kUserDatabase;
  const int64_t packed = base + int64_t{type} * 1000000 + int64_t{data} * 100 + field;
  if (packed < INT32_MIN || packed > INT32_MAX) return false;
  id = static_cast<int32_t>(packed);
  return true;
}

// An error of the command on the overlay; true, the handler's result when the command ends there.
bool Report(const std::string& line1, const std::string& line2 = "") {
  if (line2.empty())
    ShowErrorOverlay(true, line1, DescribeProcessingPoint(), "");
  else
    ShowErrorOverlay(true, line1, line2, DescribeProcessingPoint());
  return true;
}

std::string Message(const char* key, std::initializer_list<std::string> values) {
  return FormatText(LookupMessage(key), values);
}

void ReportNegativeType(int32_t type) { Report(LookupMessage("DB操作：タイプ番号がマイナスです！"), FormatInt(type)); }
void ReportNegativeData(int32_t data) {
  Report(Message("DB操作：データ番号がマイナスです！ => データ %d", {FormatInt(data)}));
}

// The three negative checks, each with its own overlay; true when all passed.
bool CheckNotNegative(int32_t type, int32_t data, const int32_t* field) {
  if (type < 0) ReportNegativeType(type);
  if (data < 0) ReportNegativeData(data);
  if (field && *field < 0) Report(LookupMessage("DB操作：内容番号がマイナスです！"), FormatInt(*field));
  return type >= 0 && data >= 0 && (!field || *field >= 0);
}

// The names of strings[1..3] in place of the numbers, as far as the flags ask and the command
// holds the names; false (after its overlay) when a name is not found.
bool ResolveNames(const EventCommand& command, const DatabaseCommandFlags& flags, bool useField, int32_t& type,
                  int32_t& data, int32_t* field) {
  const size_t index = static_cast<size_t>(flags.database);
  const auto has = [&](size_t i) { return command.strings.size() > i; };
  if (flags.typeByName && has(1)) {
    auto found = gTypeNameIndex[index].find(command.strings[1]);
    if (found == gTypeNameIndex[index].end()) {
      Report(LookupMessage("【DB操作】 以下のタイプ名は存在しません"), command.strings[1]);
      return false;
    }
    type = found->second;
  }
  const auto lookUp = [&](const std::vector<std::map<std::string, int32_t>>& byType, const std::string& name,
                          int32_t& number) {
    if (type < 0 || static_cast<size_t>(type) >= byType.size()) return false;
    auto found = byType[static_cast<size_t>(type)].find(name);
    if (found == byType[static_cast<size_t>(type)].end()) return false;
    number = found->second;
    return true;
  };
  if (flags.dataByName && has(2) && !lookUp(gDataNameIndex[index], command.strings[2], data)) {
    Report(Message("【DB操作】 タイプ%d  には以下のデータ名は存在しません", {FormatInt(type)}), command.strings[2]);
    return false;
  }
  if (useField && flags.fieldByName && has(3) && !lookUp(gFieldNameIndex[index], command.strings[3], *field)) {
    Report(Message("【DB操作】 タイプ%d データ%d には以下の項目名は存在しません", {FormatInt(type), FormatInt(data)}),
           command.strings[3]);
    return false;
  }
  return true;
}

// Every "\d[k]" of a field name becomes the decimal text of k + offset; an unclosed "\d[" is
// dropped and ends the expansion.
std::string ExpandFieldNumbers(std::string name, int32_t offset) {
  static constexpr std::string_view kOpen = "\\d[";
  size_t from = 0;
  for (;;) {
    const size_t open = name.find(kOpen, from);
    if (open == std::string::npos) break;
    const size_t close = name.find(']', open + kOpen.size());
    if (close == std::string::npos) {
      name.erase(open, kOpen.size());
      break;
    }
    const int64_t k =
        ParseDecimalPrefix(std::string_view(name).substr(open + kOpen.size(), close - open - kOpen.size()));
    const std::string digits = std::to_string(k + offset);
    name.replace(open, close + 1 - open, digits);
    from = open + digits.size();
  }
  return name;
}

}  // namespace

bool EventInterpreter::CmdDatabase() {
  const EventCommand& command = *currentCommand;
  int32_t type = ReadVariable(command.Arg(1));
  int32_t data = ReadVariable(command.Arg(2));
  const int32_t fieldRead = ReadVariable(command.Arg(3));
  int32_t field = fieldRead;
  const DatabaseCommandFlags flags = DatabaseCommandFlags::Decode(command.Arg(4));
  // Selections past the user database name no database.
  if (flags.database > 2) return true;
  Database& db = SelectDatabase(flags.database);
  if (flags.AnyByName() && command.strings.size() >= 4 && !ResolveNames(command, flags, true, type, data, &field))
    return true;
  const int32_t rawData = command.Arg(2);
  const int32_t rawField = command.Arg(3);
  const int op = flags.op;

  if (flags.direction == 0) {
    if (rawData == kResetNumber || rawField == kResetNumber) {
      // Resets act on the changeable database whichever database is selected.
      if (type < 0 || type >= gChangeableDatabase.GetTypeCount()) return true;
      if (data == kResetNumber) {
        const int32_t before = gChangeableDatabase.GetDataCount(type);
        const int32_t initial = static_cast<size_t>(type) < gChangeableInitialDataCounts.size()
                                    ? gChangeableInitialDataCounts[static_cast<size_t>(type)]
                                    : before;
        gChangeableDatabase.ResizeType(type, std::max(initial, 0));
        const int32_t count = gChangeableDatabase.GetDataCount(type);
        for (int32_t d = 0; d < count; ++d) ResetChangeableData(type, d);
        // Entries cut off take their cells with them: prepared commands must not point there.
        if (count < before) PrecompileCommonEvents();
      } else if (field == kResetNumber) {
        ResetChangeableData(type, data);
      }
      return true;
    }
    int32_t cell = 0;
    if (!CheckNotNegative(type, data, &field) || !CellId(flags.database, type, data, field, cell)) return true;
    const bool numberCell = gVariables.IsNumeric(cell);
    int32_t number = numberCell ? ReadVariable(cell) : 0;
    const std::string text = numberCell ? std::string() : ReadString(cell);
    const int32_t source = command.Arg(5);
    auto storeText = [&](const std::string& value) {
      if (op == 0)
        StoreString(cell, value);
      else if (op == 1)
        StoreString(cell, text + value);
    };
    if (flags.valueMode == 0) {
      if (numberCell) {
        if (!gVariables.IsNumeric(source))
          return Report(LookupMessage("DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"));
        AssignWrapping(op, number, ReadVariable(source));
        StoreVariable(cell, number);
      } else {
        if (gVariables.IsNumeric(source))
          return Report(LookupMessage("DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"),
                        FormatInt(cell));
        storeText(ReadString(source));
      }
    } else if (flags.valueMode == 1) {
      const int32_t id = ReadVariable(source);
      if (numberCell) {
        if (!gVariables.IsNumeric(id))
          return Report(LookupMessage("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                        Message("代入先 %d", {FormatInt(cell)}));
        AssignWrapping(op, number, ReadVariable(id));
        StoreVariable(cell, number);
      } else {
        if (gVariables.IsNumeric(id))
          return Report(LookupMessage("DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"));
        storeText(ReadString(id));
      }
    } else if (flags.valueMode == 2) {
      if (numberCell) return Report(LookupMessage("DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"));
      storeText(ExpandScriptText(*this, command.String(0)));
    }
    return true;
  }
  if (flags.direction != 1) return true;

  const int32_t target = flags.valueMode == 1 ? ReadVariable(command.Arg(5)) : command.Arg(5);
  auto combineInto = [&](int32_t value) {
    int32_t current = ReadVariable(target);
    AssignWrapping(op, current, value);
    StoreVariable(target, current);
  };
  auto storeTextInto = [&](const std::string& value) {
    if (op == 0)
      StoreString(target, value);
    else if (op == 1)
      StoreString(target, ReadString(target) + value);
  };

  // Names: the name itself into a text, or with the by-name bit the number the name was found as.
  if (rawData == kNameNumber || rawField == kNameNumber) {
    const bool typeName = rawData == kNameNumber && rawField == kNameNumber;
    const bool dataName = !typeName && rawField == kNameNumber;
    const bool byName = typeName ? flags.typeByName : dataName ? flags.dataByName : flags.fieldByName;
    if (byName) {
      if (!gVariables.IsNumeric(target))
        return Report(LookupMessage("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"));
      combineInto(typeName ? type : dataName ? data : field);
      return true;
    }
    if (gVariables.IsNumeric(target)) {
      const char* key = typeName ? "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"
                        : dataName
                            ? "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)"
                            : "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)";
      return Report(Message(key, {FormatInt(target)}));
    }
    std::string name = typeName   ? db.GetTypeName(type)
                       : dataName ? db.GetDataName(type, data, 0)
                                  : ExpandFieldNumbers(db.GetFieldName(type, field), fieldRead);
    storeTextInto(ExpandScriptText(*this, name));
    return true;
  }
  // Counts: the type's fields, or its entries.
  if (rawData == kCountNumber || rawField == kCountNumber) {
    int32_t count = 0;
    if (rawField == kCountNumber) {
      count = db.GetFieldCount(type);
    } else {
      count = db.GetDataCount(type);
      if (count != -1 && flags.database == 1 && type >= 1 && type <= 3) count -= kSpareSoundEntries;
    }
    if (count == -1) {
      const char* line = flags.database == 0   ? "可変DB タイプ%d"
                         : flags.database == 1 ? "ｼｽﾃﾑDB タイプ%d"
                                               : "ユーザDB タイプ%d";
      return Report(LookupMessage("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                    Message(line, {FormatInt(type)}));
    }
    combineInto(count);
    return true;
  }
  int32_t cell = 0;
  if (!CheckNotNegative(type, data, &field) || !CellId(flags.database, type, data, field, cell)) return true;
  if (gVariables.IsNumeric(cell)) {
    if (!gVariables.IsNumeric(target))
      return Report(LookupMessage("DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                    Message("代入先 %d 代入元 %d", {FormatInt(target), FormatInt(cell)}));
    combineInto(ReadVariable(cell));
  } else {
    if (gVariables.IsNumeric(target))
      return Report(Message("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)",
                            {FormatInt(cell), FormatInt(target)}));
    storeTextInto(ExpandScriptText(*this, ReadString(cell)));
  }
  return true;
}

bool EventInterpreter::CmdDatabaseCsv() {
  const EventCommand& command = *currentCommand;
  int32_t type = ReadVariable(command.Arg(1));
  int32_t first = ReadVariable(command.Arg(2));
  const DatabaseCommandFlags flags = DatabaseCommandFlags::Decode(command.Arg(4));
  if (flags.database > 2) {
    Report(LookupMessage("DB操作：CSV読み書き　データベース指定がおかしいです"));
    return true;
  }
  Database& db = SelectDatabase(flags.database);
  if (flags.AnyByName() && !ResolveNames(command, flags, false, type, first, nullptr)) return true;
  if (!CheckNotNegative(type, first, nullptr)) return true;
  int32_t count = ReadVariable(command.Arg(5));
  if (count <= 0) return true;
  const std::string path = ConvertCodesToEscapes(ExpandScriptText(*this, command.String(0)));
  // An export never writes over the game's own files; reading one stays allowed.
  if (!IsSafeRelativePath(path, true) || (flags.direction == 1 && IsGameFile(path))) {
    Report(LookupMessage("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path);
    return true;
  }
  const int64_t dataCount = db.GetDataCount(type);
  if (flags.direction == 1) {
    // Nothing to write when first lies at or past the end, or the type does not exist.
    const int64_t left = dataCount - first;
    if (left <= 0) return true;
    count = static_cast<int32_t>(std::min<int64_t>(count, left));
    CreateDirectoryPath(path, gStartup.exeFolder);
    ExportDatabaseCsv(db, path, type, first, count);
  } else if (flags.direction == 0) {
    if (int64_t{first} + count >= dataCount) {
      const int32_t rows = ImportDatabaseCsv(db, path, type, first, count, false);
      // No rows (a missing file was reported already): nothing to grow or store.
      if (rows <= 0) return true;
      // The rows are bounded by the file, but first is the script's: a forged first number near
      // 2^31 would ask for that many entries. Refuse past what a type can hold, type unchanged.
      if (int64_t{first} + rows > kMaxDataEntries) {
        Report(Message("【DB操作】CSV読込：データ %d から %d 行はタイプの上限 %d 件を超えるため、読み込みませんでした。",
                       {FormatInt(first), FormatInt(rows), FormatInt(kMaxDataEntries)}));
        return true;
      }
      if (int64_t{first} + rows >= dataCount) db.ResizeType(type, first + rows);
    }
    ImportDatabaseCsv(db, path, type, first, count, true);
  }
  return true;
}

bool EventInterpreter::CmdInsertRemoveData() {
  const EventCommand& command = *currentCommand;
  int32_t type = ReadVariable(command.Arg(1));
  int32_t data = ReadVariable(command.Arg(2));
  const DatabaseCommandFlags flags = DatabaseCommandFlags::Decode(command.Arg(4));
  if (flags.database != 0) {
    Report(LookupMessage("DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"));
    return true;
  }
  if (flags.AnyByName() && !ResolveNames(command, flags, false, type, data, nullptr)) return true;
  if (!CheckNotNegative(type, data, nullptr)) return true;
  int32_t n = ReadVariable(command.Arg(5));
  const int64_t count = std::max(gChangeableDatabase.GetDataCount(type), 0);
  if (flags.direction == 0) {
    // The growth to `data` counts toward the 10000 entries too.
    n = static_cast<int32_t>(std::min<int64_t>(n, kMaxScriptDataEntries - std::max<int64_t>(count, data)));
    if (n <= 0 || !InsertChangeableData(type, data, n)) return true;
    ShiftDataNumberIndex(0, type, data, n);
    // The entries after `data` moved, and their cells with them.
    PrecompileCommonEvents();
  } else if (flags.direction == 1) {
    if (n <= 0) return true;
    n = static_cast<int32_t>(std::min<int64_t>(n, count - data));
    if (n <= 0 || !RemoveChangeableData(type, data, n)) return true;
    ShiftDataNumberIndex(0, type, data, -n);
    PrecompileCommonEvents();
  } else if (flags.direction == 2) {
    if (!CopyChangeableData(type, data, std::max(n, 0)))
      Report(LookupMessage("「このイベント」のID番号のイベントが見つかりません。"));
  }
  return true;
}
