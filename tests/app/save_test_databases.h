// The databases the save tests read: a changeable type of two fields written to the data folder,
// and a system database whose types 14 to 23 size the ten variable sets, with `soundRows` rows in
// types 1 and 2 (the BGM and BGS lists).
#pragma once
#include <string>

#include "data/database.h"
#include "tools/writers/database_writer.h"

inline bool InstallSaveTestDatabases(const std::string& dataRoot, int soundRows = 1) {
  Database changeable;
  changeable.types.clear();
  changeable.definitions.clear();
  AddDatabaseType(changeable, "t0", {1, 2}, 2);
  if (!SaveDatabaseFiles(dataRoot, "BasicData/CDataBase", changeable)) return false;
  gChangeableFieldClasses = {{1, 2}};
  gChangeableFieldDefaults = {{0, 0}};
  gChangeableDatabase = changeable;
  gSystemDatabase = Database();
  gSystemDatabase.types.clear();
  gSystemDatabase.definitions.clear();
  for (int t = 0; t < 24; ++t)
    AddDatabaseType(gSystemDatabase, std::string("s") + std::to_string(t), {1}, t >= 14 ? 50 : (t == 1 || t == 2) ? soundRows : 1);
  return true;
}
