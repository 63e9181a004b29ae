/*
 * Builds every file of the demo game in memory as path and byte pairs, then writes them under a
 * data folder. BuildDemoGameFiles calls the adders in a fixed order, and each one appends to the
 * same vector: basic data, the three databases, common events, the tile set, maps, images, sounds,
 * and then the files of the other demo modules. Images are drawn into RgbaImage buffers with small
 * fill helpers and encoded as PNG. Sounds are synthesized tones encoded as WAV at 22050 samples
 * per second. Chip numbers, autotile numbers and file names come from shared demo constants, so
 * the tile set's flags, the map's tiles and the database rows all index the same chips and files.
 */
#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/writers/basic_data_writer.h"
#include "tools/writers/common_event_writer.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/demo_ledger.h"
#include "tools/writers/demo_party.h"
#include "tools/writers/demo_news_board.h"
#include "tools/writers/map_writer.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/movie_writer.h"
#include "tools/writers/tile_set_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

using Files = std::vector<ArchiveInputFile>;

void AddImage(Files& files, const std::string& path, const RgbaImage& image) {
  files.push_back({path, EncodePng(image)});
}

// A filled ellipse inside the rectangle.
void FillEllipse(RgbaImage& image, int x, int y, int w, int h, uint32_t color) {
  // The centre and radii come from the rectangle. A pixel is filled when its centre (xx + 0.5)
  // falls inside the unit circle after scaling. For a 7 x 7 ellipse at 0, corner pixel (0, 0)
  // gives dx = dy = -0.857, a sum of 1.47, so it stays clear. Pixel (0, 3) gives dx = -0.857 and
  // dy = 0, so it is filled.
  double cx = x + w / 2.0, cy = y + h / 2.0, rx = w / 2.0, ry = h / 2.0;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      double dx = (xx + 0.5 - cx) / rx, dy = (yy + 0.5 - cy) / ry;
      // Pixels outside the image are skipped, so an ellipse may overhang the image edge.
      if (dx * dx + dy * dy <= 1.0 && xx >= 0 && yy >= 0 && xx < image.width && yy < image.height)
        image.At(xx, yy) = color;
    }
}

// Four strips of `thickness` run along the rectangle's edges, and they overlap at the corners.
void Frame(RgbaImage& image, int x, int y, int w, int h, int thickness, uint32_t color) {
  image.FillRect(x, y, w, thickness, color);
  image.FillRect(x, y + h - thickness, w, thickness, color);
  image.FillRect(x, y, thickness, h, color);
  image.FillRect(x + w - thickness, y, thickness, h, color);
}

// --- Images ---------------------------------------------------------------------------------

// The base tile set: 8 chips per row, chip 0 left transparent.
RgbaImage TileSetImage() {
  const int t = kTileSize;
  // Rows are rounded up so that every chip gets a cell: 20 chips would need (20 + 7) / 8 = 3 rows.
  // The image starts at 0, so any chip that no draw call touches stays clear.
  RgbaImage image(8 * t, (kChipCount + 7) / 8 * t, 0);
  // Chip c sits at column c % 8 and row c / 8. For example, chip 10 is drawn with its top-left
  // corner at (2t, t).
  auto chip = [&](int c, auto draw) { draw(c % 8 * t, c / 8 * t); };
  // The grass drawing is kept as a named lambda so that the flowers chip can paint grass first and
  // then draw its blossoms over it.
  auto grass = [&](int x, int y) {
    image.FillRect(x, y, t, t, Rgb(86, 160, 72));
    for (int i = 0; i < 6; ++i) image.FillRect(x + (i * 11) % t, y + (i * 7 + 3) % t, 2, 3, Rgb(64, 132, 56));
  };
  chip(kChipGrass, grass);
  chip(kChipPath, [&](int x, int y) {
    image.FillRect(x, y, t, t, Rgb(186, 158, 108));
    for (int i = 0; i < 5; ++i) image.FillRect(x + (i * 13 + 4) % t, y + (i * 9 + 5) % t, 3, 2, Rgb(160, 132, 90));
  });
  chip(kChipFlowers, [&](int x, int y) {
    grass(x, y);
    for (int i = 0; i < 4; ++i) FillEllipse(image, x + 4 + (i % 2) * 16, y + 4 + (i / 2) * 16, 7, 7, i % 2 ? Rgb(240, 220, 60) : Rgb(230, 90, 120));
  });
  chip(kChipRock, [&](int x, int y) { FillEllipse(image, x + 3, y + 6, t - 6, t - 10, Rgb(128, 128, 136)); });
  chip(kChipTreeTop, [&](int x, int y) { FillEllipse(image, x + 1, y + 2, t - 2, t - 2, Rgb(40, 110, 48)); });
  chip(kChipTreeTrunk, [&](int x, int y) {
    FillEllipse(image, x + 1, y - 2, t - 2, t / 2, Rgb(40, 110, 48));
    image.FillRect(x + t / 2 - 4, y + t / 3, 8, t * 2 / 3, Rgb(110, 72, 40));
  });
  chip(kChipSign, [&](int x, int y) {
    image.FillRect(x + t / 2 - 2, y + t / 2, 4, t / 2, Rgb(110, 72, 40));
    image.FillRect(x + 4, y + 6, t - 8, t / 2 - 2, Rgb(200, 160, 100));
    Frame(image, x + 4, y + 6, t - 8, t / 2 - 2, 2, Rgb(110, 72, 40));
  });
  // More chips are drawn into the same image after the ones above, so all chips share one layout.
  DrawDemoMapChips(image);
  return image;
}

// An autotile image: 5 tiles high (row p holds pattern p: 0 outer corners, 1 vertical edges,
// 2 horizontal edges, 3 inner corners, 4 plain), one column per animation frame.
RgbaImage AutotileImage(int frames, uint32_t fill, uint32_t edge, uint32_t shine) {
  // `e` is the edge width in pixels for the edge, corner and frame patterns.
  const int t = kTileSize, e = 3;
  RgbaImage image(frames * t, 5 * t, 0);
  for (int f = 0; f < frames; ++f) {
    int x = f * t;
    for (int p = 0; p < 5; ++p) {
      int y = p * t;
      image.FillRect(x, y, t, t, fill);
      // Pattern 0 frames the whole tile, pattern 1 draws only the left and right strips, pattern 2
      // draws the top and bottom strips, pattern 3 draws just the four corner squares, and pattern
      // 4 keeps the plain fill.
      if (p == 0) Frame(image, x, y, t, t, e, edge);
      if (p == 1) image.FillRect(x, y, e, t, edge), image.FillRect(x + t - e, y, e, t, edge);
      if (p == 2) image.FillRect(x, y, t, e, edge), image.FillRect(x, y + t - e, t, e, edge);
      if (p == 3)
        for (int cx : {0, t - e})
          for (int cy : {0, t - e}) image.FillRect(x + cx, y + cy, e, e, edge);
      // A glint that moves with the frame, so animation shows.
      image.FillRect(x + 6 + f * 7, y + 10 + (f * 5) % 12, 5, 2, shine);
    }
  }
  return image;
}

// A character sheet for eight directions: 2 x 3 columns (straight, then diagonal directions)
// by 4 rows, each cell one tile wide and one and a half tiles high.
RgbaImage CharacterSheet(uint32_t body, uint32_t head) {
  // Each cell is 32 x 48 when kTileSize is 32, which makes the sheet 192 x 192.
  const int w = kTileSize, h = kTileSize * 3 / 2;
  RgbaImage image(6 * w, 4 * h, 0);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      int x = col * w, y = row * h;
      // Columns 0, 1 and 2 of each half give a step of -2, 0 and +2. The two legs move in opposite
      // directions, so the middle column is the standing pose.
      int step = col % 3 == 1 ? 0 : (col % 3 == 0 ? -2 : 2);  // the walking pattern
      image.FillRect(x + 9, y + 20, 14, 18, body);
      image.FillRect(x + 10 + step, y + 38, 5, 9, Rgb(60, 60, 80));
      image.FillRect(x + 17 - step, y + 38, 5, 9, Rgb(60, 60, 80));
      FillEllipse(image, x + 8, y + 4, 16, 16, head);
      // Eyes show the facing: down, left, right, up (and the diagonals in the right half).
      int facing = row + (col >= 3 ? 4 : 0);
      static const int kEyeX[8] = {0, -4, 4, 0, -3, 3, -3, 3};
      // Facings 3, 6 and 7 get no eyes. For the others, both eyes shift by the table's offset:
      // facing 1 moves them 4 pixels left and facing 2 moves them 4 pixels right.
      if (facing != 3 && facing != 6 && facing != 7) {
        image.FillRect(x + 12 + kEyeX[facing], y + 11, 2, 3, Rgb(20, 20, 20));
        image.FillRect(x + 18 + kEyeX[facing], y + 11, 2, 3, Rgb(20, 20, 20));
      }
    }
  return image;
}

RgbaImage ShadowSheet() {
  const int w = kTileSize, h = kTileSize * 3 / 2;
  RgbaImage image(6 * w, 4 * h, 0);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) FillEllipse(image, col * w + 6, row * h + h - 10, w - 12, 8, 0x60000000u);
  return image;
}

RgbaImage TitlePicture() {
  RgbaImage image(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) image.At(x, y) = Rgb(20 + y / 8, 40 + y / 6, 90 + y / 5);
  FillEllipse(image, 510, 40, 90, 90, Rgb(250, 236, 180));  // the moon
  for (int i = 0; i < 7; ++i) {                                // hills
    int cx = i * 110 - 40;
    FillEllipse(image, cx, 330 - (i % 3) * 30, 220, 260, Rgb(40 + i * 6, 90 + (i % 2) * 20, 60));
  }
  // Block letters "GRUX": 5 x 5 cells per letter.
  static const char* kLetters[4][5] = {
      {"XXXXX", "X....", "X.XXX", "X...X", "XXXXX"},
      {"XXXX.", "X...X", "XXXX.", "X..X.", "X...X"},
      {"X...X", "X...X", "X...X", "X...X", "XXXXX"},
      {"X...X", ".X.X.", "..X..", ".X.X.", "X...X"}};
  // Each letter takes 6 cells (5 drawn plus a gap), so the four letters span 23 cells, or 322
  // pixels. left = 320 - 168 + 7 = 159 puts that span at 159..481, centred on x = 320.
  const int cell = 14, left = 320 - 2 * 6 * cell + cell / 2, top = 150;
  for (int l = 0; l < 4; ++l)
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c)
        if (kLetters[l][r][c] == 'X') {
          // A dark copy is drawn 3 pixels down and right before the letter cell, so the letter
          // covers it and leaves a shadow at its lower right.
          image.FillRect(left + l * 6 * cell + c * cell + 3, top + r * cell + 3, cell, cell, Rgb(20, 20, 40));
          image.FillRect(left + l * 6 * cell + c * cell, top + r * cell, cell, cell, Rgb(255, 214, 90));
        }
  return image;
}

RgbaImage LoadingGauge() {
  RgbaImage image(400, 12, Rgb(250, 200, 80));
  image.FillRect(0, 0, 400, 3, Rgb(255, 240, 170));
  return image;
}

// The window skin: a framed translucent panel that the window drawing stretches.
RgbaImage WindowSkin() {
  RgbaImage image(64, 64, 0xD0182848u);
  Frame(image, 0, 0, 64, 64, 2, Rgb(230, 230, 240));
  Frame(image, 3, 3, 58, 58, 1, Rgb(90, 110, 160));
  return image;
}

// A rule image for wipes: the grey level is the order in which pixels change.
RgbaImage WipeRule() {
  RgbaImage image(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // g is the average of x and y scaled to 0..255. It gives 0 at the top-left, 127 at the
      // top-right (639 * 255 / 639 / 2), and 255 at the bottom-right, so a wipe runs diagonally.
      int g = (x * 255 / 639 + y * 255 / 479) / 2;
      image.At(x, y) = Rgb(g, g, g);
    }
  return image;
}

// Images from the other demo modules and the looping movie are appended after the images drawn
// here.
void AddImages(Files& files) {
  AddImage(files, kTileSetImage, TileSetImage());
  AddImage(files, kWaterAutotile, AutotileImage(3, Rgb(56, 110, 200), Rgb(220, 230, 250), Rgb(200, 230, 255)));
  AddImage(files, kHedgeAutotile, AutotileImage(1, Rgb(52, 120, 60), Rgb(30, 80, 36), Rgb(90, 160, 90)));
  // The cat's rug: the water's blue and pale edge, but still.
  AddImage(files, kRugImage, AutotileImage(1, Rgb(56, 110, 200), Rgb(220, 230, 250), Rgb(40, 80, 160)));
  AddImage(files, kPlayerSheet, CharacterSheet(Rgb(60, 90, 200), Rgb(250, 210, 170)));
  AddImage(files, kVillagerSheet, CharacterSheet(Rgb(170, 60, 60), Rgb(240, 200, 160)));
  AddImage(files, kShadowSheet, ShadowSheet());
  AddImage(files, kTitlePicture, TitlePicture());
  AddImage(files, kLoadingGauge, LoadingGauge());
  AddImage(files, kWindowSkin, WindowSkin());
  AddImage(files, kPageCursor, DemoPageCursor());
  AddImage(files, kChoiceCursor, DemoChoiceCursor());
  AddImage(files, kTransitionRule, WipeRule());
  AddDemoPictureImages(files);
  AddDemoWellImage(files);
  AddDemoPartyImages(files);
  MovieSpec loop;
  loop.soundPeak = kShowcaseMovieTonePeak;
  files.push_back({kDemoLoopMovie, EncodeMovie(loop)});
  AddPicturesShowcaseFiles(files);
}

// --- Sounds ---------------------------------------------------------------------------------

constexpr int kSampleRate = 22050;

// Each note becomes one tone of `noteSeconds`, and the tones are joined end to end. The theme's 12
// notes at 0.25 seconds give 3 seconds of samples.
std::vector<int16_t> Melody(const std::vector<double>& notes, double noteSeconds) {
  std::vector<int16_t> out;
  for (double f : notes) {
    std::vector<int16_t> tone = MakeTone(f, noteSeconds, kSampleRate, 0.2);
    out.insert(out.end(), tone.begin(), tone.end());
  }
  return out;
}

struct SoundFile {
  const char* path;
  std::vector<int16_t> samples;
};

// The order is relied on: SystemDatabase fills SE rows 0..3 from entries 2..5, so cursor, decide,
// cancel and buzzer must stay in those places. The start-up event sets the cursor, decide and
// cancel sounds to SE rows 0, 1 and 2.
std::vector<SoundFile> Sounds() {
  return {
      {kThemeMusic, Melody({262, 330, 392, 523, 392, 330, 294, 349, 440, 349, 294, 247}, 0.25)},
      {kWindSound, MakeLoopTone(110, 2.0, kSampleRate, 0.05)},  // loops as a whole
      {"SE/demo_cursor.wav", MakeTone(880, 0.05, kSampleRate)},
      {"SE/demo_decide.wav", Melody({660, 990}, 0.06)},
      {"SE/demo_cancel.wav", Melody({440, 330}, 0.06)},
      {"SE/demo_buzzer.wav", MakeTone(150, 0.2, kSampleRate)},
  };
}

void AddSounds(Files& files) {
  for (const SoundFile& s : Sounds()) files.push_back({s.path, EncodeWav(s.samples, 1, kSampleRate)});
}

// --- Basic data -----------------------------------------------------------------------------

}  // namespace

// Starts from the default basic data and overrides only the listed slots. The debug keys are
// switched on last.
BasicDataFile DemoBasicData() {
  BasicDataFile basic = DefaultBasicDataFile();
  basic.settings[3] = 1;   // MIDI
  basic.settings[20] = 1;  // English messages
  basic.settings[33] = 3;  // the loading screen fades in and out
  basic.texts[0] = kTitle;
  basic.texts[7] = kPlayerSheet;
  basic.texts[8] = " v1";  // the caption joins it to the title as it stands
  basic.texts[9] = kTitlePicture;
  basic.texts[10] = kLoadingGauge;
  basic.values[19] = 120;  // loading gauge position
  basic.values[20] = 420;
  EnableDemoDebugKeys(basic);
  return basic;
}

namespace {

void AddBasicData(Files& files) { files.push_back({"BasicData/Game.dat", WriteGameDat(DemoBasicData())}); }

// --- Databases ------------------------------------------------------------------------------

enum FieldClass { kInt = 1, kText = 2 };

// Adds a type and names its fields and entries.
DatabaseType& AddType(Database& db, const std::string& name, const std::vector<std::pair<const char*, int>>& fields,
                      int entries) {
  // AddDatabaseType appends the type together with a definition whose fields are named f0, f1 and
  // so on. Those names are then replaced with the given ones, in order.
  std::vector<int> classes;
  for (const auto& f : fields) classes.push_back(f.second);
  AddDatabaseType(db, name, classes, entries);
  TypeDefinition& definition = db.definitions.back();
  for (size_t i = 0; i < fields.size(); ++i) definition.fieldNames[i] = fields[i].first;
  return db.types.back();
}

// Sets entry `data` of the last type: texts and ints in field order of their class.
void SetEntry(Database& db, int data, const std::string& name, std::vector<std::string> texts,
              std::vector<int32_t> ints) {
  // Writes into the type added most recently, so each SetEntry must follow its own type's AddType.
  // `data` must be below that type's entry count, because nothing here checks it. Values beyond
  // the entry's fields are dropped, and fields with no value keep what they had.
  DataEntry& entry = db.types.back().entries[static_cast<size_t>(data)];
  for (size_t i = 0; i < texts.size() && i < entry.texts.size(); ++i) entry.texts[i] = texts[i];
  for (size_t i = 0; i < ints.size() && i < entry.ints.size(); ++i) entry.ints[i] = ints[i];
  db.definitions.back().dataNames[static_cast<size_t>(data)] = name;
}

Database SystemDatabase() {
  Database db;
  db.kind = kSystemDb;
  // 0: maps (file, BGM id, BGS id, loop, panorama).
  AddType(db, "Maps", {{"File", kText}, {"BGM", kInt}, {"BGS", kInt}, {"Loop", kInt}, {"Panorama", kInt}}, 2);
  // Maps has fields File, BGM, BGS, Loop and Panorama, so the ints here give BGM = kFieldMusicRow,
  // BGS = 0, Loop = 0 and Panorama = -1. The map ids must be 0 or 1, since only 2 entries exist.
  SetEntry(db, kFieldMapId, "Field", {kFieldMapFile}, {kFieldMusicRow, 0, 0, -1});
  // Indoors the field's wind stops (BGS -1); the field's own row starts it again on the way out.
  SetEntry(db, kHouseMapId, "House", {kHouseMapFile}, {kHouseMusicRow, -1, 0, -1});
  // 1..3: BGM, BGS, SE (file, volume, tempo, loop start); loading adds ten spare rows to each.
  const std::vector<std::pair<const char*, int>> soundFields = {
      {"File", kText}, {"Volume", kInt}, {"Tempo", kInt}, {"Loop start", kInt}};
  AddType(db, "BGM", soundFields, 1);
  SetEntry(db, 0, "Theme", {kThemeMusic}, {80, 100, 0});
  // Runs right after the BGM type is added and before BGS.
  AddMidiRows(db);
  AddType(db, "BGS", soundFields, 1);
  SetEntry(db, 0, "Wind", {kWindSound}, {60, 100, 0});
  std::vector<SoundFile> sounds = Sounds();
  AddType(db, "SE", soundFields, 4);
  // Each SE row is named by its file path, and its values are volume 90, tempo 100 and loop start
  // 0.
  for (int i = 0; i < 4; ++i) SetEntry(db, i, sounds[static_cast<size_t>(2 + i)].path, {sounds[static_cast<size_t>(2 + i)].path}, {90, 100, 0});
  AddSoundRows(db);
  // Types are numbered in the order they are added. These one-field placeholders fill places 4..6,
  // so the start positions land at 7.
  for (const char* unused : {"Reserved 4", "Reserved 5", "Reserved 6"}) AddType(db, unused, {{"Value", kInt}}, 1);
  // 7: start positions (map, x, y in tiles).
  AddType(db, "Start position", {{"Map", kInt}, {"X", kInt}, {"Y", kInt}}, 1);
  SetEntry(db, 0, "Start", {}, {kFieldMapId, kStartX, kStartY});
  AddType(db, "Reserved 8", {{"Value", kInt}}, 1);
  // 9: shadow sheets by shadow number.
  AddType(db, "Shadows", {{"File", kText}}, 1);
  SetEntry(db, 0, "Round", {kShadowSheet}, {});
  // 10: window parts (file, cell count): page cursor, choice frame, choice cursor.
  AddType(db, "Window parts", {{"File", kText}, {"Cells", kInt}}, 3);
  SetEntry(db, 0, "Page cursor", {kPageCursor}, {4});
  SetEntry(db, 1, "Choice frame", {kWindowSkin}, {1});
  SetEntry(db, 2, "Choice cursor", {kChoiceCursor}, {kChoiceCursorFrames});
  // 11: transition rule images.
  AddType(db, "Transitions", {{"File", kText}}, 1);
  SetEntry(db, 0, "Diagonal wipe", {kTransitionRule}, {});
  // 12: text colours (red, green, blue).
  AddType(db, "Text colours", {{"Red", kInt}, {"Green", kInt}, {"Blue", kInt}}, 14);
  static const int kColours[14][3] = {{255, 255, 255}, {255, 80, 80},  {80, 255, 80},   {80, 160, 255}, {255, 255, 80},
                                      {255, 80, 255},  {80, 255, 255}, {160, 160, 160}, {255, 160, 60}, {180, 120, 255},
                                      {255, 255, 255}, {40, 40, 40},   {0, 0, 0},       {255, 230, 160}};  // 13: ruby
  // Entry 10 repeats entry 0's white.
  for (int i = 0; i < 14; ++i) SetEntry(db, i, "Colour " + std::to_string(i), {}, {kColours[i][0], kColours[i][1], kColours[i][2]});
  AddSceneryTypes(db);
  AddSysvarRows(db);
  // 14..23: the sizes of the ten variable sets (normal variables first).
  for (int i = 0; i < 10; ++i) AddType(db, "Variables " + std::to_string(i), {{"Unused", kInt}}, i == 0 ? 200 : 20);
  AddDemoDebugNames(db);
  return db;
}

Database UserDatabase() {
  Database db;
  db.kind = kUserDb;
  AddType(db, "Items", {{"Name", kText}, {"Price", kInt}, {"Description", kText}}, 3);
  SetEntry(db, 0, "Apple", {"Apple", "A red apple from the village tree."}, {5});
  SetEntry(db, 1, "Map", {"Map", "Shows the field and the lake."}, {40});
  SetEntry(db, 2, "Lamp", {"Lamp", "Lights the way at night."}, {25});
  AddType(db, "Characters", {{"Name", kText}, {"Graphic", kText}, {"Speed", kInt}}, 2);
  SetEntry(db, 0, "Hero", {"Hero", kPlayerSheet}, {3});
  SetEntry(db, 1, "Villager", {"Villager", kVillagerSheet}, {2});
  return db;
}

Database ChangeableDatabase() {
  Database db;
  db.kind = kChangeableDb;
  // Only slot 1 is filled (member 0, level 1, name "Hero"). The other three slots keep the values
  // AddDatabaseType gave them.
  AddType(db, "Party", {{"Member", kInt}, {"Level", kInt}, {"Name", kText}}, 4);
  SetEntry(db, 0, "Slot 1", {"Hero"}, {0, 1});
  AddType(db, "Inventory", {{"Count", kInt}}, 3);
  AddLedgerTypes(db);
  return db;
}

void AddDatabases(Files& files) {
  // Each database is written twice, as data and as type definitions, both with the default
  // options: version 0xC2, trailing 0xC2 and the default envelope.
  for (const auto& [name, db] : {std::pair<const char*, Database>{"SysDataBase", SystemDatabase()},
                                 {"DataBase", UserDatabase()},
                                 {"CDataBase", ChangeableDatabase()}}) {
    files.push_back({std::string("BasicData/") + name + ".dat", WriteDatabaseDat(db)});
    files.push_back({std::string("BasicData/") + name + ".project", WriteDatabaseProject(db)});
  }
}

// --- Event scripts --------------------------------------------------------------------------

EventCommand Message(const std::string& text) { return Command({Code::kShowMessage}, {text}); }
EventCommand Comment(const std::string& text) { return Command({Code::kComment}, {text}); }
EventCommand Wait(int frames) { return Command({Code::kWait, frames}); }

// --- Common events --------------------------------------------------------------------------

constexpr uint8_t kCalledOnly = 0x20;

void AddCommonEvents(Files& files) {
  // Places 0..2 are fixed: "Greeting" is called only (the start-up event calls it by name), 1 is
  // the clock, and 2 has no name and an empty script. Events appended later therefore start at 3.
  std::vector<CommonEvent> events(3);
  events[0].name = "Greeting";
  events[0].trigger = kCalledOnly;
  // Closes by itself after two short waits, so that the player walks within a second of the map.
  events[0].commands = Script({Comment("Called at the start."), Message(kGreetingText)});
  events[1] = DemoClockEvent();
  events[2].name = "";
  events[2].commands = Script({});
  AddDemoInterpreterCommonEvents(events);
  AddDemoStartUp(events);
  AddMessageBackdrop(events);
  // Ids are renumbered by position after all adders have run, which replaces any id an adder set.
  for (size_t i = 0; i < events.size(); ++i) events[i].id = static_cast<int32_t>(i);
  files.push_back({"BasicData/CommonEvent.dat", WriteCommonEventFile(events)});
}

// --- Tile sets ------------------------------------------------------------------------------

void AddTileSets(Files& files) {
  TileSet field;
  field.name = "Field";
  // Setting slot 0 holds the base chip image, and autotile n uses slot n - 1.
  field.images[0] = kTileSetImage;
  field.images[kWater - 1] = kWaterAutotile;
  field.images[kHedge - 1] = kHedgeAutotile;
  field.images[kRugAutotile - 1] = kRugImage;
  // Setting index: autotile n at n - 1, chip c at c + 32.
  const size_t entries = 32 + kChipCount;
  field.terrainTags.assign(entries, 0);
  field.flags.assign(entries, 0);
  field.flags[kWater - 1] = 0xF;   // water and hedges are walls
  field.flags[kHedge - 1] = 0xF;
  field.flags[kRugAutotile - 1] = 0x200;  // a rug: the layers below decide
  field.terrainTags[kWater - 1] = 1;
  field.flags[32 + kChipRock] = 0xF;
  field.flags[32 + kChipTreeTrunk] = 0xF;
  field.flags[32 + kChipTreeTop] = 0x10;  // drawn above the characters
  field.flags[32 + kChipTreeTop + 2] = 0x10;  // the same at night: the image list reads it two chips on
  field.flags[32 + kChipSign] = 0xF;
  // Runs after the flags above, so any flag it sets for the same index replaces these.
  AddDemoTileFlags(field);
  files.push_back({"BasicData/TileSetData.dat", WriteTileSetFile({field})});
}

// --- Maps -----------------------------------------------------------------------------------

// The autotile id of a cell in a region of autotile n: each quarter's pattern from its two
// straight neighbours and the diagonal one between them.
int32_t AutotileId(int n, const std::vector<std::vector<bool>>& region, int x, int y) {
  // A cell outside the map counts as inside the region, so a region that touches the map edge
  // shows no border there. The region is indexed [x][y].
  auto in = [&](int xx, int yy) {
    return xx < 0 || yy < 0 || xx >= static_cast<int>(region.size()) || yy >= static_cast<int>(region[0].size()) ||
           region[static_cast<size_t>(xx)][static_cast<size_t>(yy)];
  };
  // The id is n * 100000 plus one digit per quarter: top-left thousands, top-right hundreds,
  // bottom-left tens and bottom-right units.
  int32_t id = n * 100000;
  const int dx[4] = {-1, 1, -1, 1}, dy[4] = {-1, -1, 1, 1}, weight[4] = {1000, 100, 10, 1};
  for (int q = 0; q < 4; ++q) {
    bool h = in(x + dx[q], y), v = in(x, y + dy[q]), d = in(x + dx[q], y + dy[q]);
    // Suppose a cell's left and top neighbours are out of the region, its right and bottom
    // neighbours are in, and its lower-right diagonal is out. Top-left has neither neighbour,
    // giving 0. Top-right lacks the vertical one, giving 2. Bottom-left lacks the horizontal one,
    // giving 1. Bottom-right has both but no diagonal, giving 3. The id is therefore n * 100000 +
    // 213.
    int pattern = !h && !v ? 0 : !h ? 1 : !v ? 2 : !d ? 3 : 4;
    id += pattern * weight[q];
  }
  return id;
}

MapEventRecord Event(int id, const std::string& name, int x, int y, std::vector<EventPage> pages) {
  MapEventRecord e;
  e.id = id;
  e.name = name;
  e.x = x;
  e.y = y;
  e.pages = std::move(pages);
  // pageCount is taken from the pages actually given, so the two always agree.
  e.pageCount = static_cast<int32_t>(e.pages.size());
  return e;
}

// The camera stone uses trigger 0 in the same way, with the player standing on the event and
// pressing the confirm key.
constexpr uint8_t kActionButton = 0;
constexpr uint8_t kParallel = 3;
// The left operand id for the first normal variable, used in the later villager page's condition.
constexpr int32_t kNormalVariable0 = 2000000;

MapData FieldMap() {
  MapData map;
  map.header.text = "Field";
  map.header.tileSetNumber = 0;
  map.header.width = kFieldWidth;
  map.header.height = kFieldHeight;
  // The tiles are reset before any SetTile call.
  map.ResetTiles();
  const int w = kFieldWidth, h = kFieldHeight;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) map.SetTile(0, x, y, (x * 7 + y * 3) % 11 == 0 ? kChipFlowers : kChipGrass);
  // A path across the map and up to the start.
  for (int x = 2; x < w - 2; ++x) map.SetTile(0, x, kStartY + 1, kChipPath);
  for (int y = 2; y <= kStartY + 1; ++y) map.SetTile(0, kStartX, y, kChipPath);
  // A lake in the east and a hedge around the north-west garden.
  std::vector<std::vector<bool>> water(w, std::vector<bool>(h, false)), hedge = water;
  // The lake holds the cells within a distance of sqrt(22), about 4.7, of (31, 19), inside the
  // 26..35 by 14..23 box.
  for (int x = 26; x < 36; ++x)
    for (int y = 14; y < 24; ++y)
      if ((x - 31) * (x - 31) + (y - 19) * (y - 19) <= 22) water[x][y] = true;
  // A hedge ring spans x 3..9 and y 3..7, with one gap in the south side.
  for (int x = 3; x <= 9; ++x) hedge[x][3] = hedge[x][7] = true;
  for (int y = 3; y <= 7; ++y) hedge[3][y] = hedge[9][y] = true;
  hedge[6][7] = false;  // the garden gate
  // Called after the garden ring is laid out and before any autotile ids are computed.
  AddDemoMapFeatures(map, hedge);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      if (water[x][y]) map.SetTile(1, x, y, AutotileId(kWater, water, x, y));
      // Where a cell lies in both regions, the hedge id is set second and replaces the water id on
      // layer 1.
      if (hedge[x][y]) map.SetTile(1, x, y, AutotileId(kHedge, hedge, x, y));
    }
  // Trees along the south edge: trunk on layer 1, top one row up on layer 2.
  for (int x = 1; x < w; x += 3) {
    map.SetTile(1, x, h - 2, kChipTreeTrunk);
    map.SetTile(2, x, h - 3, kChipTreeTop);
  }
  // Six rocks at x = 15, 18, ..., 30, alternating between rows 4 and 6.
  for (int i = 0; i < 6; ++i) map.SetTile(1, 15 + i * 3, 4 + (i % 2) * 2, kChipRock);

  EventPage sign = ScriptPage(kActionButton, DemoSignCommands());
  sign.tileGraphicId = kChipSign;
  MakeStandingObject(sign);
  AddDemoNameEntry(sign);

  EventPage villagerFirst = ScriptPage(kActionButton, {Message("Good morning!"), Comment("Greeting: common event 0"), Wait(10)});
  villagerFirst.graphicFile = kVillagerSheet;
  MakeDemoVillagerWalk(villagerFirst);
  // This page calls no MakeDemoVillagerWalk, unlike the first one.
  EventPage villagerLater = ScriptPage(kActionButton, {Message("Nice to see you again.")});
  villagerLater.graphicFile = kVillagerSheet;
  villagerLater.conditions.operators[0] = 0x01 | (2 << 4);  // used, ==
  villagerLater.conditions.leftIds[0] = kNormalVariable0;
  villagerLater.conditions.rightOperands[0] = 1;

  EventPage rock = ScriptPage(kActionButton, {Message("A heavy rock. Something glints beneath it."), Wait(20)});
  rock.tileGraphicId = kChipRock;

  EventPage ripples = ScriptPage(kParallel, {Comment("The lake ripples."), Wait(30)});

  // Ids 0..3 are fixed here. Most later adders receive the event list, and AddCameraLantern, for
  // one, takes the largest id + 1, so the order of the calls below decides their ids.
  map.events = {
      Event(0, "Sign", kStartX + 1, kStartY - 1, {sign}),
      Event(1, "Villager", 18, 12, {villagerFirst, villagerLater}),
      Event(2, "Rock", 6, 5, {rock}),
      Event(3, "Lake", 31, 19, {ripples}),
  };
  AddDemoInterpreterMapEvents(map.events);
  map.events.push_back(SoundShowcaseEvent(4));
  map.events.push_back(MidiShowcaseEvent(5));
  AddDemoPictureEvent(map);
  map.events.push_back(NoticeBoardEvent(kNoticeBoardId, kNoticeBoardX, kNoticeBoardY));
  map.events.push_back(WellEvent(map.events));
  map.events.push_back(SaveStoneEvent(map.events));
  map.events.push_back(PicturesShowcaseEvent(map.events));
  AddScenery(map);
  AddDemoWalkers(map);
  map.events.push_back(LedgerEvent(map.events));
  map.events.push_back(HouseDoorEvent(map.events));
  map.events.push_back(CatEvent(map.events));
  map.events.push_back(PositionSignEvent(map.events));
  AddCameraLantern(map);
  map.events.push_back(NewsBoardEvent(map.events));
  AddShowcaseSigns(map.events);
  AddStandingObjectFronts(map);
  // Set only after the last event is added, so the count matches the list.
  map.header.eventCount = static_cast<int32_t>(map.events.size());
  return map;
}

void AddMaps(Files& files) {
  files.push_back({kFieldMapFile, WriteMapFile(FieldMap())});
  // The house map and its files come from AddHouseFiles.
  AddHouseFiles(files);
}

}  // namespace

// Files are listed, and later written, in the order of these calls.
std::vector<ArchiveInputFile> BuildDemoGameFiles() {
  Files files;
  AddBasicData(files);
  AddDatabases(files);
  AddCommonEvents(files);
  AddTileSets(files);
  AddMaps(files);
  AddImages(files);
  AddSounds(files);
  AddDemoTextFiles(files);
  AddSoundFiles(files);
  AddMidiFiles(files);
  AddSysvarFiles(files);
  AddNewsFiles(files);
  AddSceneryFiles(files);
  AddCameraLanternFiles(files);
  AddShowcaseImages(files);
  return files;
}

bool WriteDemoGame(const std::string& dataFolder) {
  bool ok = true;
  // The write comes first in the `&&`, so it runs for every file even after one fails, and ok
  // stays false once any write fails. Paths are appended to dataFolder with no separator added, so
  // the folder must end with one.
  for (const ArchiveInputFile& f : BuildDemoGameFiles()) ok = WriteGameDataBytes(dataFolder + f.path, f.bytes) && ok;
  return ok;
}
