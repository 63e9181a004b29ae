// Shared helpers of the text tests: byte strings, the parser's plain call, a colour table.
#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/database.h"
#include "present/text/message_parser.h"

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

inline std::string Parse(const std::string& text, bool valuesOnly = false) {
  MessageParseArgs args;
  args.valuesOnly = valuesOnly;
  return ParseMessageCodes(args, text);
}

// System database type `type` with integer fields only, one entry per row.
inline void SetIntType(int type, const std::vector<std::vector<int>>& rows) {
  Database& db = gSystemDatabase;
  if (db.types.size() <= static_cast<size_t>(type)) db.types.resize(static_cast<size_t>(type) + 1);
  if (db.definitions.size() <= static_cast<size_t>(type)) db.definitions.resize(static_cast<size_t>(type) + 1);
  DatabaseType& t = db.types[static_cast<size_t>(type)];
  size_t fields = rows.empty() ? 0 : rows[0].size();
  t.fieldKinds.clear();
  for (size_t i = 0; i < fields; ++i) t.fieldKinds.push_back(1000 + static_cast<int>(i));
  t.entries.clear();
  for (const std::vector<int>& row : rows) {
    DataEntry e;
    e.ints.assign(row.begin(), row.end());
    e.texts.clear();
    t.entries.push_back(e);
  }
}

// The text colours: entry i = colours[i] (red, green, blue).
inline void SetColours(const std::vector<std::array<int, 3>>& colours) {
  std::vector<std::vector<int>> rows;
  for (const auto& c : colours) rows.push_back({c[0], c[1], c[2]});
  SetIntType(12, rows);
}
