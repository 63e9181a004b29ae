// The demo for test play: every debug key is switched on, and the variables the showcases use
// carry names, so that the variable list (F9) shows what each one is for.
#include "data/database.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/demo_game_writer.h"

namespace demo {
namespace {

// Gives entry `data` of system database type `type` a name, adding empty entries up to it.
void NameEntry(Database& db, int type, int data, const char* name) {
  DatabaseType& t = db.types[static_cast<size_t>(type)];
  TypeDefinition& definition = db.definitions[static_cast<size_t>(type)];
  DataEntry empty = t.entries.empty() ? DataEntry() : t.entries[0];
  for (int32_t& v : empty.ints) v = 0;
  for (std::string& text : empty.texts) text.clear();
  while (t.entries.size() <= static_cast<size_t>(data)) t.entries.push_back(empty);
  if (definition.dataNames.size() < t.entries.size()) definition.dataNames.resize(t.entries.size());
  definition.dataNames[static_cast<size_t>(data)] = name;
}

}  // namespace

void EnableDemoDebugKeys(BasicDataFile& basic) {
  // F4 window size, F5 frame skip, F8 caption, F11 full screen, F12 reset, screenshots.
  for (int byte = 22; byte <= 27; ++byte) basic.settings[static_cast<size_t>(byte)] = 1;
}

void AddDemoDebugNames(Database& db) {
  if (db.types.size() < 15 || db.definitions.size() < 15) return;
  NameEntry(db, 14, kDemoStartDone, "Start values computed");
  NameEntry(db, 14, kDemoAutoCounter, "Automatic page count");
  NameEntry(db, 14, kDemoParallelCounter, "Parallel page count");
  NameEntry(db, 14, kAutoEraseDoneVariable - kDemoVariable0, "Auto erase done");
  NameEntry(db, 4, 0, "Scratch text");
  NameEntry(db, 4, 1, "Typed name");
  NameEntry(db, 6, 0, "Kept value");
  NameEntry(db, 6, 1, "Message X");
  NameEntry(db, 6, 2, "Message Y");
  NameEntry(db, 6, 3, "Choice X");
  NameEntry(db, 6, 4, "Choice Y");
  NameEntry(db, 5, 0, "System string 0");
  NameEntry(db, 5, 1, "System string 1");
}

}  // namespace demo
