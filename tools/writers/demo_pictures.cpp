// The demo's pictures: a four-colour image shown, turned, moved and erased, a red square and a
// window made from the window skin, by the picture gallery's easel below the start; and the second
// showcase, an easel north-west of the start. Confirming it shows a shake, a flash, a tone, a zoom pulse, a
// looping animation, a hue-shifted and a blurred picture, a string picture with an icon and a
// colour, and a looping movie with its sound, paused, sought and played on; at its end every
// picture it showed is erased.
#include <algorithm>

#include "data/map_data.h"
#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"
#include "tools/writers/movie_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

// The picture command (150): operation word, number, time, divisions, pattern, opacity, x, y,
// zoom, angle, string variable, tone, delay.
EventCommand Picture(int32_t word, int number, int time, int divX, int divY, int pattern, int opacity, int x, int y,
                     int zoom, int angle, int tone, int delay, const std::string& name = "") {
  return Command({Code::kPicture, word, number, time, divX, divY, pattern, opacity, x, y, zoom, angle, 0, tone, delay},
                 {name});
}

constexpr int32_t kKeepBlend = 15 << 8;
constexpr int32_t kShapeShow = 3 << 4;
constexpr int32_t kStringShow = 2 << 4;
constexpr int32_t kRangeBit = 1 << 24;
constexpr int kKeep = -1000000;

}  // namespace

namespace {

RgbaImage QuadrantsImage() {
  RgbaImage image(128, 128);
  image.FillRect(0, 0, 64, 64, kQuadrantColours[0]);
  image.FillRect(64, 0, 64, 64, kQuadrantColours[1]);
  image.FillRect(0, 64, 64, 64, kQuadrantColours[2]);
  image.FillRect(64, 64, 64, 64, kQuadrantColours[3]);
  return image;
}

// The picture command (150) showing `name` split divX x divY, centred at (x, y), at once.
EventCommand Show(int number, int x, int y, const std::string& name, int divX = 1, int divY = 1) {
  return Picture(kAnchorCentre | kAlphaBlend, number, 0, divX, divY, 1, 255, x, y, 100, 0, kNeutralTone, 0, name);
}

// The effect command (290) on pictures first..last: kind in bits 4..11 of its first operand.
EventCommand Effect(int kind, int first, int last, int time, int a, int b = 0, int c = 0) {
  return Command({290, kind << 4, time, first, last, a, b, c});
}

// One figure, 32 x 40: an easel with a small coloured canvas.
RgbaImage EaselImage() {
  RgbaImage image(kTileSize, kTileSize + 8, 0);
  constexpr uint32_t kWood = 0xFF8A5A2C;
  image.FillRect(6, 8, 3, 32, kWood);
  image.FillRect(23, 8, 3, 32, kWood);
  image.FillRect(4, 4, 24, 18, 0xFFF0F0E8);
  image.FillRect(7, 7, 9, 6, kQuadrantColours[0]);
  image.FillRect(16, 7, 9, 6, kQuadrantColours[1]);
  image.FillRect(7, 13, 9, 6, kQuadrantColours[2]);
  image.FillRect(16, 13, 9, 6, kQuadrantColours[3]);
  return image;
}

}  // namespace

void AddDemoPictureImages(std::vector<ArchiveInputFile>& files) {
  files.push_back({kQuadrantsPicture, EncodePng(QuadrantsImage())});
}

void AddDemoPictureEvent(MapData& field) {
  std::vector<EventCommand> script = {
      // Picture 1 fades in, centred at (320, 240), over 10 frames.
      Picture(kAnchorCentre | kAlphaBlend, 1, 10, 1, 1, 1, 255, 320, 240, 100, 0, kNeutralTone, 0, kQuadrantsPicture),
      // After 20 frames it moves over 30 frames to (480, 240), turning 90 degrees at zoom 150.
      Picture(1 | kKeepBlend, 1, 30, 0, 0, kKeep, kKeep, 480, 240, 150, 900, kNeutralTone, 20),
      // A red 64 x 32 square and a 200 x 80 window of the window skin.
      ShowRectanglePicture(2, kSquareX, kSquareY, 64, 32, 255, 200 << 16),
      Picture(kShapeShow | kAlphaBlend, 3, 0, 200, 80, 1, 255, kWindowX, kWindowY, 100, 0, kNeutralTone, 0,
              kWindowSkin),
      // Picture 1 is erased after 70 frames with a 10-frame fade.
      Command({Code::kPicture, 2, 1, 10, 70}),
      // The square and the window stay a while longer; then nothing of the gallery remains.
      Command({Code::kWait, kGalleryHoldFrames}),
      ErasePictures(1, kGalleryLastPicture),
  };
  EventPage show;
  show.conditions.triggerType = 0;  // the confirm key, facing it
  show.graphicFile = kEaselGraphic;
  MakeStandingObject(show);
  script.push_back(MakeEndCommand());
  show.commands = script;
  show.commandCount = static_cast<int32_t>(show.commands.size());
  MapEventRecord event;
  event.id = kPicturesEventId;
  event.name = "Picture gallery";
  event.x = kGalleryX;
  event.y = kGalleryY;
  event.pages = {show};
  event.pageCount = 1;
  field.events.push_back(std::move(event));
}

EventCommand demo::ShowCaptionPicture(int number, int x, int y, const std::string& text) {
  return Picture(kStringShow | kAlphaBlend, number, 0, 1, 1, 1, 255, x, y, 100, 0, kNeutralTone, 0, text);
}

EventCommand demo::ShowRectanglePicture(int number, int x, int y, int width, int height, int opacity, int rgb) {
  return Picture(kShapeShow | kAlphaBlend, number, 0, width, height, 1, opacity, x, y, 100, 0, rgb, 0, "<SQUARE>");
}

EventCommand demo::ErasePictures(int first, int last) {
  return Command({Code::kPicture, 2 | kRangeBit, first, 0, 0, 0, last});
}

void AddPicturesShowcaseFiles(std::vector<ArchiveInputFile>& files) {
  files.push_back({kEaselGraphic, EncodePng(EaselImage())});
}

MapEventRecord demo::PicturesShowcaseEvent(const std::vector<MapEventRecord>& existing) {
  const int p = kShowcaseFirstPicture;
  std::vector<EventCommand> script = {
      // Top row: a shake, a flash and a blue tone.
      Show(p, kShowcaseShakeX, kShowcaseRowY, kQuadrantsPicture),
      Show(p + 1, kShowcaseFlashX, kShowcaseRowY, kQuadrantsPicture),
      Show(p + 2, kShowcaseToneX, kShowcaseRowY, kQuadrantsPicture),
      Effect(3, p, p, 6, 12, 0, 100000),
      Effect(0, p + 1, p + 1, 60, 200, 200, 200),
      Effect(1, p + 2, p + 2, 20, -100, -100, 100),
      // Bottom row: a zoom pulse, an animation of the image's four cells, hue-shifted and blurred
      // pictures.
      Show(p + 3, kShowcaseShakeX, kShowcaseLowY, kQuadrantsPicture),
      Show(p + 4, kShowcaseFlashX, kShowcaseLowY, kQuadrantsPicture, 2, 2),
      Show(p + 5, kShowcaseToneX, kShowcaseLowY, kQuadrantsPicture),
      Show(p + 6, kShowcaseBlurX, kShowcaseLowY, kQuadrantsPicture),
      Effect(7, p + 3, p + 3, 15, 30, 30, 10),
      Effect(9, p + 4, p + 4, 8, 1, 4),
      Effect(21, p + 5, p + 5, 0, kShowcaseHueShift),
      Effect(23, p + 6, p + 6, 0, 12),
      // A string picture: an icon and a coloured word.
      ShowCaptionPicture(p + 7, kShowcaseTextX, kShowcaseTextY, kShowcaseText),
      // Picture 48 shows the generated one-second movie with its tone; "_loop" in its name makes
      // it start again at its end. It plays, is paused, sought to half a second while paused,
      // and played again, all with the effect command.
      Show(p + 8, kShowcaseMovieX, kShowcaseMovieY, kDemoLoopMovie),
      Command({180, kShowcaseMoviePlayFrames}),
      Effect(18, p + 8, p + 8, 0, 0),  // speed 0: paused
      Command({180, kShowcaseMoviePauseFrames}),
      Effect(19, p + 8, p + 8, 0, kShowcaseMovieSeekMs),
      Command({180, kShowcaseMoviePauseFrames}),
      Effect(18, p + 8, p + 8, 0, 100),  // played on at normal speed
      Command({180, kShowcaseMoviePlayFrames}),
      // Everything the showcase showed is erased.
      ErasePictures(p, p + kShowcasePictureCount - 1),
      MakeEndCommand(),
  };
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, facing it
  page.graphicFile = kEaselGraphic;
  MakeStandingObject(page);
  page.commands = std::move(script);
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord event;
  int32_t id = 0;
  for (const MapEventRecord& e : existing) id = std::max(id, e.id + 1);
  event.id = id;
  event.name = "Easel";
  event.x = kEaselX;
  event.y = kEaselY;
  event.pages = {page};
  event.pageCount = 1;
  return event;
}
