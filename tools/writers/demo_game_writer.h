// The demo game that the run command starts, generated from code: basic data, databases, common
// events, tile sets, maps, and its own images and sounds. Each part is built by one function of
// demo_game_writer.cpp, so a later feature adds its files, events or database rows there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/media_writer.h"
#include "data/map_data.h"
#include "data/tile_set.h"

// An opaque pixel of the demo's images.
constexpr uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

namespace demo {

constexpr int kTileSize = 32;
// The start map is larger than the 20 x 15 tile screen, so the view scrolls.
constexpr int kFieldWidth = 40;
constexpr int kFieldHeight = 30;
constexpr int kFieldMapId = 0;  // system database type 0, data 0
constexpr int kStartX = 12;     // tiles
constexpr int kStartY = 9;
inline constexpr const char* kTitle = "Grux Demo";
// The greeting at the start: shown at once, held for two short waits, closed by itself.
inline constexpr const char* kGreetingText =
    "\\>Hello, traveller!\nWalk with the arrow keys; Enter reads signs.\\<\\.\\.\\^";

// Files named by the data (paths relative to the data folder).
inline constexpr const char* kTileSetImage = "MapChip/demo_tiles.png";
inline constexpr const char* kWaterAutotile = "MapChip/demo_water.png";
inline constexpr const char* kHedgeAutotile = "MapChip/demo_hedge.png";
inline constexpr const char* kPlayerSheet = "CharaChip/demo_hero.png";
inline constexpr const char* kVillagerSheet = "CharaChip/demo_villager.png";
inline constexpr const char* kShadowSheet = "CharaChip/demo_shadow.png";
inline constexpr const char* kTitlePicture = "Picture/demo_title.png";
inline constexpr const char* kLoadingGauge = "Picture/demo_gauge.png";
inline constexpr const char* kWindowSkin = "SystemFile/demo_window.png";
inline constexpr const char* kPageCursor = "SystemFile/demo_page_cursor.png";
inline constexpr const char* kChoiceCursor = "SystemFile/demo_choice_cursor.png";
inline constexpr const char* kTransitionRule = "SystemFile/demo_wipe.png";
inline constexpr const char* kFieldMapFile = "MapData/demo_field.mps";
inline constexpr const char* kThemeMusic = "BGM/demo_theme.wav";
inline constexpr const char* kWindSound = "BGS/demo_wind.wav";
// The sounds of demo_sound.cpp: the theme as Ogg Vorbis with loop tags (BGM row 0), an Opus and
// an MP3 effect (SE rows 4 and 5) and the file a script names.
inline constexpr const char* kThemeMusicOgg = "BGM/demo_theme.ogg";
inline constexpr const char* kChimeEffect = "SE/demo_chime.opus";
inline constexpr const char* kDrumEffect = "SE/demo_drum.mp3";
inline constexpr const char* kScriptedEffect = "SE/x.ogg";
constexpr int kThemeIntroFrames = 44100;  // at 44100 Hz: 600 Hz, once
constexpr int kThemeBodyFrames = 88200;   // 750 Hz, looped
// The field's and the house's own music (demo_sound.cpp, BGM rows 2 and 3, named by the maps):
// quiet tunes of plucked notes (Hz, 0 a rest) that loop as a whole. Their notes keep clear of the
// theme's tones and of the piano song's notes, so that each showcase is heard apart from them.
inline constexpr const char* kFieldMusic = "BGM/demo_field.wav";
inline constexpr const char* kHouseMusic = "BGM/demo_house.wav";
constexpr int kFieldMusicRow = 2, kHouseMusicRow = 3;
constexpr int kFieldMusicVolume = 60, kHouseMusicVolume = 50;
constexpr int kMapMusicRate = 22050;
inline constexpr double kFieldTune[] = {392, 329.63, 261.63, 329.63, 392, 440, 392, 329.63,
                                        220, 261.63, 246.94, 196, 220, 246.94, 261.63, 0};
constexpr int kFieldNoteFrames = kMapMusicRate * 2 / 5;  // 6.4 s a round
inline constexpr double kHouseTune[] = {196, 246.94, 329.63, 246.94, 220, 261.63, 329.63, 261.63};
constexpr int kHouseNoteFrames = kMapMusicRate * 3 / 5;  // 4.8 s a round
// The music box (event 4, demo_sound.cpp), confirmed by the player facing it: the theme from its
// start over the field's tune, the effects once its body plays, then a fade and a short silence;
// its caption picture names it meanwhile and is erased at its end, and the field's tune comes
// back, fading in.
constexpr int kMusicBoxX = 11, kMusicBoxY = 11;  // tiles, below the start row's path
inline constexpr const char* kMusicBoxGraphic = "CharaChip/demo_music_box$.png";
constexpr int kShowcaseIntroWaitFrames = 80;     // the intro (1 s) and a third of a second of the body
constexpr int kShowcaseWaitFrames = 45;          // the effects sound
constexpr int kShowcaseFadeFrames = 60;
constexpr int kShowcaseSilenceFrames = 20;       // after the fade, before the caption goes
constexpr int kFieldMusicFadeInFrames = 60;
// The MIDI additions (demo_midi.cpp): the song (BuildDemoSong), its BGM row, the piano that plays
// it when confirmed (event 5), then fades the field's tune back in, and the showcase's frame counts.
inline constexpr const char* kMidiSong = "BGM/demo_song.mid";
constexpr int kMidiSongRow = 1;
constexpr int kPianoX = 13, kPianoY = 11;  // tiles, below the start row's path
inline constexpr const char* kPianoGraphic = "CharaChip/demo_piano$.png";
constexpr int kMidiPlayFrames = 50;
constexpr int kMidiPauseFrames = 20;
constexpr int kMidiFadeFrames = 45;

// The sign's words: an icon, a colour, Western and Japanese text and ruby.
inline constexpr const char* kSignText =
    "\\i[1]Welcome to the \\c[2]Grux\\c[0] demo!\nようこそ、\\r[湖,みずうみ]の村へ。";
// Icon 1's colour (opaque 24 x 24 squares; icons 2 and 3 are green and blue).
constexpr uint32_t kIcon1Colour = 0xFFE04040u;
// The sign's choice (demo_choice.cpp): three rows and a separate cancel case. The answers of
// rows 0 and 1 begin with icons 1 and 2, the cancel case's with icon 3.
inline constexpr const char* kSignChoiceRows[3] = {"To the lake", "To the village", "Stay here"};
inline constexpr const char* kSignAnswers[4] = {"\\i[1] The lake lies to the east.", "\\i[2] The villager waits by the path.",
                                                "You rest a while.", "\\i[3] Maybe another time."};
// The choice cursor: a nine-piece image per animation frame, frames stacked vertically, in a
// magenta that the map does not use.
constexpr int kChoiceCursorSize = 24;
constexpr int kChoiceCursorFrames = 2;

// Base tile-set chips (8 per row of the tile-set image). The image-list mode (the lantern's night)
// reads a chip's draw priority from the flags two chips on, so chips 3 and 7 stay free: 7 carries
// the tree top's "above the characters" for the night, and no chip reads the tree top's own flags.
enum Chip { kChipEmpty = 0, kChipGrass = 1, kChipPath = 2, kChipRock = 4, kChipTreeTop = 5, kChipTreeTrunk = 6,
            kChipFlowers = 13, kChipSign = 14, kChipCount = 17 };
// Autotile numbers (slot n - 1 of the tile set's images; 1 is the empty tile).
constexpr int kWater = 2;
constexpr int kHedge = 3;
// Walking features (demo_map.cpp): chips of the tile set's second row, the hedge column that
// crosses the start row west of the start, and the path cell straight above the lake.
// kChipObjectFront (third row) draws nothing and blocks the upper half of its tile: it lies under
// the tile below each standing object, so that a player coming up from below stops a whole tile
// short of the object (an event's box never reaches the half row below it).
enum MapChip { kChipFence = 8, kChipQuarterStone = 9, kChipCounter = 10, kChipPier = 11, kChipTallGrass = 12,
               kChipObjectFront = 16 };
constexpr int kHedgeColumn = 9;
constexpr int kLakeNorthX = 31;
constexpr int kLakeNorthY = 14;

// Pictures (demo_pictures.cpp): a 128 x 128 image of four coloured quadrants (top left, top
// right, bottom left, bottom right), shown, turned, moved and erased by the picture gallery's
// easel when the player confirms it.
inline constexpr const char* kQuadrantsPicture = "Picture/demo_quadrants.png";
inline constexpr uint32_t kQuadrantColours[4] = {0xFFDC2828u, 0xFF28C83Cu, 0xFF283CDCu, 0xFFE6D228u};
constexpr int kPicturesEventId = 20;
constexpr int kGalleryX = 10, kGalleryY = 11;         // tiles, below the start row's path
constexpr int kGalleryLastPicture = 3;                // pictures 1..3
constexpr int kGalleryHoldFrames = 120;               // after the move, before everything is erased
constexpr int kSquareX = 40, kSquareY = 40;           // picture 2, a red 64 x 32 square
constexpr int kWindowX = 400, kWindowY = 360;         // picture 3, a 200 x 80 window

// The name the sign asks for (demo_name.cpp): string variable 10, at most 12 characters'
// worth, greeted with "Nice to meet you, <name>!".
constexpr int32_t kNameVariable = 3000010;
constexpr int kNameLength = 24;
inline constexpr const char* kNameGreeting = "Nice to meet you, ";
// The question's prompt line (a string picture, 94, over a dark strip, 93) stands just above the
// text-input field; the answer when no name was given.
inline constexpr const char* kNamePrompt = "Your name?";
constexpr int kNamePromptStrip = 93, kNamePromptText = 94;
constexpr int kNamePromptX = 150, kNamePromptY = 372;
inline constexpr const char* kNoNameAnswer = "No name? Then I will call you traveller.";

// The run-once automatic pages of the start map block the player while they run; each sets its
// "done" variable, listed here so that walking tests can mark them done and start at once.
inline const std::vector<int32_t> kAutoPageDoneVariables = {
    2000090,  // normal variable 90: the walkers' self-erasing event (kAutoEraseDoneVariable)
};

}  // namespace demo

// The walking features of the field map (demo_map.cpp).
void DrawDemoMapChips(RgbaImage& image);
void AddDemoTileFlags(TileSet& field);
void AddDemoMapFeatures(MapData& map, std::vector<std::vector<bool>>& hedge);
// Lays kChipObjectFront on the tile below every standing object of `map` (an event whose page
// holds the half row above it), on the lowest free layer above the ground.
void AddStandingObjectFronts(MapData& map);
// Appends the start-up common event that greets the player (demo_flow.cpp).
void AddDemoStartUp(std::vector<CommonEvent>& events);
// The variable work of demo_interp.cpp: the start-values common event, and the field's counting
// events (ids 10 and 11), with the normal variables they use.
namespace demo {
constexpr int32_t kDemoVariable0 = 2000000;
constexpr int kDemoStartDone = 40;        // 1 once the start values are computed
constexpr int kDemoAutoCounter = 50;      // counted to 5 by the automatic page
constexpr int kDemoParallelCounter = 51;  // counted to 10 by the parallel page, one per frame
}  // namespace demo
void AddDemoInterpreterCommonEvents(std::vector<CommonEvent>& events);
void AddDemoInterpreterMapEvents(std::vector<MapEventRecord>& events);
// The "Clock" common event 1 (demo_clock.cpp): parallel always, one tick per wait.
namespace demo {
constexpr int32_t kClockTicksVariable = 2000097;  // normal variable 97
constexpr int kClockWaitFrames = 60;
}  // namespace demo
CommonEvent DemoClockEvent();

// The walkers of demo_walkers.cpp, in the field's north-east (tiles). The villager walks three
// tiles right from its start, waits and walks back, again and again; a wanderer walks at random
// inside a pen of rocks; stepping on the stone counts in its self variable 0 and pushes the
// player a tile up; a parallel page counts frames in its self variable 0; an automatic event
// sets its variable and erases itself.
namespace demo {
constexpr int kVillagerX = 18, kVillagerY = 12;
constexpr int kVillagerSpeed = 4;
constexpr int kVillagerFrequency = 0;  // the next route command right on arrival
constexpr int kVillagerWaitFrames = 30;
constexpr int kVillagerRouteTiles = 3;
constexpr int kPenLeft = 23, kPenTop = 2, kPenRight = 28, kPenBottom = 6;
constexpr int kWandererId = 31, kWandererX = 25, kWandererY = 4;
constexpr int kStoneId = 32, kStoneX = 21, kStoneY = 7;
constexpr int kFrameCounterId = 33, kFrameCounterX = 20, kFrameCounterY = 2;
constexpr int kAutoEraseId = 34, kAutoEraseX = 20, kAutoEraseY = 4;
constexpr int32_t kThisEventSelf0 = 1100000;
// Self variable s of event e of the current map, as read from outside the event.
constexpr int32_t MapEventSelf(int e, int s) { return 1000000 + 10 * e + s; }
constexpr int32_t kAutoEraseDoneVariable = kDemoVariable0 + 90;  // normal variable 90
static_assert(kAutoEraseDoneVariable == 2000090, "listed in kAutoPageDoneVariables");
}  // namespace demo
// The villager's first page walks its route and sets normal variable 0 to 1 when talked to.
void MakeDemoVillagerWalk(EventPage& firstPage);
void AddDemoWalkers(MapData& map);

struct MapData;
// The pictures' image files, and the picture gallery's easel (event 20) on the start map.
void AddDemoPictureImages(std::vector<ArchiveInputFile>& files);
void AddDemoPictureEvent(MapData& field);
// The picture command showing `text` as a string picture at (x, y), at once, and the one erasing
// pictures first..last at once: the showcases name themselves and clean up with them.
namespace demo {
EventCommand ShowCaptionPicture(int number, int x, int y, const std::string& text);
EventCommand ErasePictures(int first, int last);
// A width x height rectangle of colour 0xRRGGBB with its top-left corner at (x, y), at once.
EventCommand ShowRectanglePicture(int number, int x, int y, int width, int height, int opacity, int rgb);
}  // namespace demo

// The sound additions (demo_sound.cpp): rows of the system database's sound types, the music box
// that plays them when confirmed, and their files.
class Database;
struct MapEventRecord;
namespace demo {
void AddSoundRows(Database& db);
MapEventRecord SoundShowcaseEvent(int id);
void AddSoundFiles(std::vector<ArchiveInputFile>& files);
// The MIDI additions (demo_midi.cpp): the BGM row, the piano that plays it when confirmed, and
// the song file.
void AddMidiRows(Database& db);
MapEventRecord MidiShowcaseEvent(int id);
void AddMidiFiles(std::vector<ArchiveInputFile>& files);
// The system-variable additions (demo_sysvars.cpp): the "Mist" fog row, the notice board by the
// sign whose page moves the message text and lays the mist over the map, and the mist image.
inline constexpr const char* kMistImage = "Fog/demo_mist.png";
constexpr int kMistFogRow = 1;  // system database type 13
constexpr int kMistRed = 200, kMistGreen = 200, kMistBlue = 220;
constexpr int kMistOpacity = 128;
constexpr int kNoticeBoardId = 21;
constexpr int kNoticeBoardX = 15, kNoticeBoardY = 8;
constexpr int kNoticeTextX = 200, kNoticeTextY = 40;
inline constexpr const char* kNoticeText = "\\i[2]The mist rolls in.";
void AddSysvarRows(Database& db);
MapEventRecord NoticeBoardEvent(int id, int x, int y);
void AddSysvarFiles(std::vector<ArchiveInputFile>& files);
}  // namespace demo

// The well south of the start (demo_well.cpp): its single-figure graphic, and its event (id one past
// the largest in `existing`), which freezes the map display for 40 frames when talked to.
namespace demo {
inline constexpr const char* kWellGraphic = "CharaChip/demo_well$.png";
constexpr int kWellX = 12, kWellY = 12;  // tiles
constexpr int kWellFreezeFrames = 40;
MapEventRecord WellEvent(const std::vector<MapEventRecord>& existing);

// The save stone (demo_save_stone.cpp) east of the start, just north of the path the walks take
// along the start row: Save / Load / Back on slot 1, the number of saves read back out of slot
// 1, a note written into slot 2, and a message after a save.
constexpr int kSaveStoneX = 19, kSaveStoneY = 8;  // tiles
constexpr int32_t kSaveStoneSlot = 1;
constexpr int32_t kSaveStoneNoteSlot = 2;
constexpr int32_t kSaveStoneCountVariable = 2000130;  // saves made, kept in the save
constexpr int32_t kSaveStoneShownVariable = 2000131;  // the count read out of slot 1
constexpr int32_t kSaveStoneNoteVariable = 3000045;
inline constexpr const char* kSaveStoneGreeting = "A save stone. Saves in slot 1: ";
inline constexpr const char* kSaveStoneRows[3] = {"Save", "Load", "Back"};
inline constexpr const char* kSaveStoneNote = "The stone remembers you.";
// What the stone says after a save (the game itself shows nothing); it closes by itself.
inline constexpr const char* kSaveStoneSavedText = "\\>The stone glows: your journey is kept in slot 1.\\<\\.\\.\\.\\.\\^";
MapEventRecord SaveStoneEvent(const std::vector<MapEventRecord>& existing);
}  // namespace demo
void AddDemoWellImage(std::vector<ArchiveInputFile>& files);

// The second pictures showcase (demo_pictures.cpp): an easel north-west of the start, by the hedge,
// that, when confirmed, shows pictures 40..47 with effects, filters and a string, and picture 48
// with the looping movie (kDemoLoopMovie) that it pauses, seeks and plays on, and erases them.
namespace demo {
inline constexpr const char* kEaselGraphic = "CharaChip/demo_easel$.png";
constexpr int kEaselX = 10, kEaselY = 8;  // tiles; west of the ledger board, by the hedge
constexpr int kShowcaseFirstPicture = 40;
constexpr int kShowcasePictureCount = 9;
constexpr int kShowcaseRowY = 120, kShowcaseLowY = 300;  // centres of the two rows
constexpr int kShowcaseShakeX = 100, kShowcaseFlashX = 250, kShowcaseToneX = 400, kShowcaseBlurX = 550;
constexpr int kShowcaseHueShift = 120;
constexpr int kShowcaseTextX = 40, kShowcaseTextY = 420;
inline constexpr const char* kShowcaseText = "\\i[1]\\c[2]Pictures II";
constexpr int kShowcaseMovieX = 480, kShowcaseMovieY = 418;  // the movie's centre (160 x 120)
constexpr int kShowcaseMoviePlayFrames = 60;   // each of the two plays
constexpr int kShowcaseMoviePauseFrames = 30;  // paused before the seek, and after it
constexpr int kShowcaseMovieSeekMs = 500;
// The peak of the movie's 440 Hz tone (RMS 0.13): the level the theme is heard at (its BGM row
// plays it at 80 %), so that the movie does not drown the demo's music.
constexpr int kShowcaseMovieTonePeak = 6000;
MapEventRecord PicturesShowcaseEvent(const std::vector<MapEventRecord>& existing);
}  // namespace demo
void AddPicturesShowcaseFiles(std::vector<ArchiveInputFile>& files);
// The scenery (demo_scenery.cpp): a sky panorama behind the north-east rim of the field, a pond
// in the start view, tree tops over the villager's route, tall grass on it, and a walker with a standing column in its
// sheet ("T.png") pacing under the southern trees.
namespace demo {
inline constexpr const char* kSkyPanorama = "Picture/demo_sky.png";
inline constexpr const char* kWalkerSheet = "CharaChip/demo_walkerT.png";
constexpr int kSkyFirstColumn = 28;  // rows 0 and 1 from this column east show the sky
constexpr int kSkyRows = 2;
constexpr int kPondX = 16, kPondY = 2;  // a 2 x 2 pond, top-left cell
constexpr int kCanopyY = 11;         // tree tops over the villager's route (row 12), columns 20, 21
constexpr int kCanopyFirstX = 20;
constexpr int kRouteGrassFirstX = 19;  // tall grass on the route, columns 19 and 20
constexpr int kWalkerEventId = 30;
constexpr int kWalkerX = 21, kWalkerY = 27;  // paces three tiles east and back under the trees
constexpr uint32_t kWalkerBody = 0xFFD2A028u;
// Adds type 13 (panorama and fog images: file, x speed, y speed, parallax) with the sky in row 0,
// and names it as the field map's panorama.
void AddSceneryTypes(Database& db);
void AddSceneryFiles(std::vector<ArchiveInputFile>& files);
void AddScenery(MapData& field);
}  // namespace demo

// The house (demo_house.cpp): a second map behind a door on the field, opened by the confirm key
// while standing on it (walking along the row passes over it). The door wipes into the house
// through the rule image, takes the field's fog away and tones the screen warm; its map stops the
// field's wind (BGS) and plays its own tune; inside, a pot falls and shakes the map, the view
// scrolls to a flashing chest and back, and the gap in the south wall leads out again, where the
// field's fog comes back and the field's map starts its wind again.
namespace demo {
constexpr int kHouseMapId = 1;  // system database type 0, data 1
inline constexpr const char* kHouseMapFile = "MapData/demo_house.mps";
inline constexpr const char* kHouseDoorGraphic = "CharaChip/demo_door$.png";
inline constexpr const char* kHousePotGraphic = "CharaChip/demo_pot$.png";
inline constexpr const char* kHouseChestGraphic = "CharaChip/demo_chest$.png";
constexpr int kHouseDoorX = 17, kHouseDoorY = 9;  // field tiles, above the path
constexpr int kHouseWidth = 30, kHouseHeight = 15;  // wider than the screen: the view scrolls
constexpr int kHouseArriveX = 3, kHouseArriveY = 12;
constexpr int kHouseExitId = 0, kHouseExitX = 3, kHouseExitY = 14;  // the gap in the south wall
constexpr int kHousePotId = 1, kHousePotX = 8, kHousePotY = 2;
constexpr int kHouseChestId = 2, kHouseChestX = 26, kHouseChestY = 3;
constexpr int kHouseShowcaseId = 3;
inline constexpr int kHouseTone[3] = {130, 110, 80};  // warm: offsets 76, 25, -51
constexpr int kHouseWipeFrames = 30;
constexpr int kHouseToneFrames = 20;
constexpr int kHousePotDrop = 24;  // pixels
constexpr int kHouseShakeFrames = 40;
constexpr int kHouseScrollTiles = 10;
constexpr int kHouseFlashFrames = 40;
// The field's fog row (system variable 61) while the player is in the house: normal variable 180.
constexpr int32_t kHouseFieldFogVariable = 2000180;
void AddHouseFiles(std::vector<ArchiveInputFile>& files);
MapEventRecord HouseDoorEvent(const std::vector<MapEventRecord>& existing);
}  // namespace demo

// The camera stone and the lantern switch (demo_camera_lantern.cpp), east of the start on row 9:
// the stone saves a PNG screenshot into "Save/" beside the game and shows it as picture 85; the
// switch draws the field from an image list of night chips with an animated lantern (chip 15, clear
// in the tile set) and puts the tile set back when pressed again.
namespace demo {
constexpr int kCameraStoneX = 23, kCameraStoneY = 9;
constexpr int kLanternSwitchX = 24, kLanternSwitchY = 9;
constexpr int kLanternX = 25, kLanternY = 9;
constexpr int kChipLantern = 15;
inline constexpr const char* kCameraShot = "Save/camera.png";  // relative to the executable folder
constexpr int kCameraPicture = 85;
constexpr int kCameraPictureX = 480, kCameraPictureY = 130, kCameraPictureZoom = 40;
constexpr int kCameraShowFrames = 120;
inline constexpr const char* kSwitchGraphic = "CharaChip/demo_switch$.png";
inline constexpr const char* kLanternImage = "MapChip/Night/lantern.png";
constexpr int kLanternFrames = 4;
constexpr int kLanternFrameDuration = 8;
constexpr uint32_t kNightGrass = 0xFF1C3446u;
inline constexpr uint32_t kLanternFlames[kLanternFrames] = {0xFFFFC93Du, 0xFFFFA92Bu, 0xFFFFE579u, 0xFFFF951Fu};
void AddCameraLanternFiles(std::vector<ArchiveInputFile>& files);
void AddCameraLantern(MapData& field);
}  // namespace demo

// The showcases below the start row (demo_showcases.cpp): the music box's and the piano's figures,
// the captions that name a showcase while it runs, and a sign under each showcase naming it.
namespace demo {
constexpr int kCaptionX = 16, kCaptionY = 16;             // the captions' top-left corner
constexpr int kMusicBoxCaption = 90, kPianoCaption = 91;  // picture numbers
inline constexpr const char* kMusicBoxCaptionText = "\\i[3]Music box: the theme, its effects, a fade";
inline constexpr const char* kPianoCaptionText = "\\i[2]Piano: a MIDI song, paused and resumed";
constexpr int kShowcaseSignY = 12;  // the signs stand one row below the showcases
void AddShowcaseSigns(std::vector<MapEventRecord>& events);
// The message backdrop: common event 76, run in parallel, lays a dark translucent picture behind
// the message window's text while the window is open and erases it once it closes. It stands
// kBackdropInset pixels above and left of the text's origin (system variables 1 and 2) and reaches
// to kBackdropInset short of the screen's right edge: at the bottom where the text stands by
// default, at (kNoticeTextX - 8, kNoticeTextY - 8) behind the notice board's text.
constexpr int kBackdropEventId = 76;
constexpr int kBackdropPicture = 92;
constexpr int kBackdropX = 8, kBackdropY = 296, kBackdropWidth = 624, kBackdropHeight = 176;
constexpr int kBackdropInset = 8;
constexpr int kScreenWidth = 640;
constexpr int kBackdropRgb = 0x101830, kBackdropOpacity = 200;
void AddMessageBackdrop(std::vector<CommonEvent>& events);
void AddShowcaseImages(std::vector<ArchiveInputFile>& files);
}  // namespace demo

// The demo's "Game.dat" content.
BasicDataFile DemoBasicData();

// Every file of the demo's data folder, paths relative to it ("BasicData/Game.dat", ...).
std::vector<ArchiveInputFile> BuildDemoGameFiles();

// The text parts of the demo (demo_text.cpp): icons 1..3 with their list file.
void AddDemoTextFiles(std::vector<ArchiveInputFile>& files);
// The page cursor: 4 cells of 16 x 16 stacked vertically.
RgbaImage DemoPageCursor();
// The sign's event commands: its message, the choice and the cases (demo_choice.cpp); later
// additions to the sign go at the end of this list.
std::vector<EventCommand> DemoSignCommands();
// The choice cursor sheet (demo_choice.cpp).
RgbaImage DemoChoiceCursor();

// The sign's name question (demo_name.cpp): its commands, and their place at the end of the
// sign's list.
std::vector<EventCommand> DemoNameCommands();
void AddDemoNameEntry(EventPage& sign);
// Writes the files below `dataFolder` (which ends in "/"); false when one cannot be written.
bool WriteDemoGame(const std::string& dataFolder);

// The position sign west of the hedge (demo_position_sign.cpp): talked to, it reads the player's
// tile and half-tile position into normal variables 170..173 and prints them. Its id is one past
// the largest in `existing`.
namespace demo {
constexpr int kPositionSignX = 5, kPositionSignY = 9;  // tiles
constexpr int32_t kPositionTileXVariable = 2000170;
constexpr int32_t kPositionTileYVariable = 2000171;
constexpr int32_t kPositionHalfXVariable = 2000172;
constexpr int32_t kPositionHalfYVariable = 2000173;
inline constexpr const char* kPositionSignText = "You stand on tile (\\v[170], \\v[171]),\nhalf tile (\\v[172], \\v[173]).";
MapEventRecord PositionSignEvent(const std::vector<MapEventRecord>& existing);
}  // namespace demo

// Test play (demo_debug_names.cpp): every debug key switched on in the basic data, and names for
// the variables the showcases use (system database types 4, 5, 6 and 14).
namespace demo {
void EnableDemoDebugKeys(BasicDataFile& basic);
void AddDemoDebugNames(Database& db);
}  // namespace demo
