// The demo's pictures: a four-colour image shown, turned, moved and erased by an automatic page of
// the start map, a red square and a window made from the window skin.
#include "data/map_data.h"
#include "data/event_command_code.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

EventCommand Command(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  return c;
}

// The picture command (150): operation word, number, time, divisions, pattern, opacity, x, y,
// zoom, angle, string variable, tone, delay.
EventCommand Picture(int32_t word, int number, int time, int divX, int divY, int pattern, int opacity, int x, int y,
                     int zoom, int angle, int tone, int delay, const std::string& name = "") {
  return Command({Code::kPicture, word, number, time, divX, divY, pattern, opacity, x, y, zoom, angle, 0, tone, delay},
                 {name});
}

constexpr int32_t kAnchorCentre = 1 << 12;
constexpr int32_t kAlphaBlend = 1 << 8;
constexpr int32_t kKeepBlend = 15 << 8;
constexpr int32_t kShapeShow = 3 << 4;
constexpr int kNeutralTone = 0x646464;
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
      Picture(kShapeShow | kAlphaBlend, 2, 0, 64, 32, 1, 255, kSquareX, kSquareY, 100, 0, 200 << 16, 0, "<SQUARE>"),
      Picture(kShapeShow | kAlphaBlend, 3, 0, 200, 80, 1, 255, kWindowX, kWindowY, 100, 0, kNeutralTone, 0,
              kWindowSkin),
      // Picture 1 is erased after 70 frames with a 10-frame fade.
      Command({Code::kPicture, 2, 1, 10, 70}),
      // The page's condition variable: the page runs once.
      Command({Code::kVariableOperation, kPicturesShownVariable, 1, 0, 0x4 | 0x8}),
  };
  EventPage show;
  show.conditions.triggerType = 1;  // automatic
  script.push_back(MakeEndCommand());
  show.commands = script;
  show.commandCount = static_cast<int32_t>(show.commands.size());
  EventPage done;
  done.conditions.operators[0] = 0x01 | (2 << 4);  // used, ==
  done.conditions.leftIds[0] = kPicturesShownVariable;
  done.conditions.rightOperands[0] = 1;
  MapEventRecord event;
  event.id = kPicturesEventId;
  event.name = "Pictures";
  event.x = kStartX - 4;
  event.y = kStartY - 4;
  event.pages = {show, done};
  event.pageCount = 2;
  field.events.push_back(std::move(event));
}
