// The showcases a newcomer walks to from the start: the music box and the piano (their figures
// here, their scripts in demo_sound.cpp and demo_midi.cpp) and the picture gallery's easel
// (demo_pictures.cpp), all on the row below the start row's path, each with a sign under it that
// names it.
#include <algorithm>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command_code.h"
#include "data/map_data.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/media_writer.h"

namespace demo {
namespace {

// One figure, 32 x 40: a wooden box with a golden crank and an open lid.
RgbaImage MusicBoxImage() {
  RgbaImage image(kTileSize, kTileSize + 8, 0);
  constexpr uint32_t kWood = 0xFF9A5A2A, kLid = 0xFF6E3C1A, kGold = 0xFFE8C040;
  image.FillRect(4, 10, 24, 6, kLid);
  image.FillRect(4, 18, 24, 18, kWood);
  image.FillRect(8, 22, 16, 3, kGold);
  image.FillRect(28, 24, 3, 3, kGold);
  return image;
}

// One figure, 32 x 40: an upright piano with a row of white and black keys.
RgbaImage PianoImage() {
  RgbaImage image(kTileSize, kTileSize + 8, 0);
  constexpr uint32_t kBody = 0xFF202024, kWhite = 0xFFF4F4F0, kBlack = 0xFF000000;
  image.FillRect(1, 4, 30, 34, kBody);
  image.FillRect(2, 22, 28, 8, kWhite);
  for (int k = 0; k < 6; ++k) image.FillRect(4 + k * 4 + (k > 2 ? 2 : 0), 22, 2, 5, kBlack);
  return image;
}

EventCommand Message(const std::string& text) {
  EventCommand c;
  c.args = {CommandCode::kShowMessage};
  c.strings = {text};
  return c;
}

MapEventRecord Sign(int id, int x, const std::string& words) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, facing it
  page.tileGraphicId = kChipSign;
  MakeStandingObject(page);
  page.commands = {Message(words), MakeEndCommand()};
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord e;
  e.id = id;
  e.name = "Sign";
  e.x = x;
  e.y = kShowcaseSignY;
  e.pages = {page};
  e.pageCount = 1;
  return e;
}

}  // namespace

void AddShowcaseSigns(std::vector<MapEventRecord>& events) {
  int32_t id = 0;
  for (const MapEventRecord& e : events) id = std::max(id, e.id + 1);
  const std::string how = "\nFace it from the path above and press Enter.";
  events.push_back(Sign(id, kGalleryX, "\\i[1]Picture gallery: pictures that move and turn." + how));
  events.push_back(Sign(id + 1, kMusicBoxX, "\\i[3]Music box: the theme and its effects." + how));
  events.push_back(Sign(id + 2, kPianoX, "\\i[2]Piano: a MIDI song." + how));
}

void AddShowcaseImages(std::vector<ArchiveInputFile>& files) {
  files.push_back({kMusicBoxGraphic, EncodePng(MusicBoxImage())});
  files.push_back({kPianoGraphic, EncodePng(PianoImage())});
}

}  // namespace demo

namespace demo {
namespace {

}  // namespace

void AddMessageBackdrop(std::vector<CommonEvent>& events) {
  namespace Code = CommandCode;
  constexpr int32_t kMessageX = 9000001, kMessageY = 9000002;  // system variables 1 and 2
  constexpr int32_t kMessageOpen = 9000012;                     // system variable 12
  // This event's self variables: 0 is 1 while the backdrop shows; 1..3 its left, top and width.
  constexpr int32_t kShown = 1600000, kLeft = 1600001, kTop = 1600002, kWidth = 1600003;
  constexpr int32_t kEqualsConstant = 0x10 | 2;
  constexpr int32_t kLiteralA = 0x4, kLiteralB = 0x8;
  constexpr int32_t kSet = kLiteralA | kLiteralB;
  constexpr int32_t kMinus = 1 << 12, kMax = 6 << 8;
  auto when = [&](int indent, int32_t variable, int32_t value) {
    return Line(indent, {Code::kBranchOnVariables, 1, variable, value, kEqualsConstant});
  };
  auto set = [&](int indent, int32_t variable, int32_t a, int32_t b, int32_t flags) {
    return Line(indent, {Code::kVariableOperation, variable, a, b, flags});
  };
  // The window's text origin, where the message position stands at -1 (never set): (16, 304).
  auto origin = [&](int32_t into, int32_t from, int32_t unset) {
    return std::vector<EventCommand>{
        set(2, into, from, 0, kLiteralB),
        when(2, into, -1),
        Line(2, {Code::kCaseLabel, 1}),
        set(3, into, unset, 0, kSet),
        Line(2, {Code::kBranchEnd}),
    };
  };
  CommonEvent backdrop;
  backdrop.name = "Message backdrop";
  backdrop.trigger = static_cast<uint8_t>(CommonEventTrigger::ParallelAlways);
  // The backdrop reaches from 8 pixels above and left of the text to 8 pixels short of the
  // screen's right edge, at least 64 wide: it stands behind the text wherever a script puts it.
  EventCommand show = ShowRectanglePicture(kBackdropPicture, kLeft, kTop, kWidth, kBackdropHeight,
                                           kBackdropOpacity, kBackdropRgb);
  show.indent = 2;
  EventCommand erase = ErasePictures(kBackdropPicture, kBackdropPicture);
  erase.indent = 2;
  std::vector<EventCommand> place = origin(kLeft, kMessageX, kBackdropX + kBackdropInset);
  for (EventCommand& c : origin(kTop, kMessageY, kBackdropY + kBackdropInset)) place.push_back(std::move(c));
  place.push_back(set(2, kWidth, kScreenWidth, kLeft, kLiteralA | kMinus));
  place.push_back(set(2, kWidth, 64, 0, kSet | kMax));
  place.push_back(set(2, kLeft, kLeft, kBackdropInset, kLiteralB | kMinus));
  place.push_back(set(2, kTop, kTop, kBackdropInset, kLiteralB | kMinus));
  backdrop.commands = {
      when(0, kMessageOpen, 1),
      Line(0, {Code::kCaseLabel, 1}),
      when(1, kShown, 0),
      Line(1, {Code::kCaseLabel, 1}),
  };
  for (EventCommand& c : place) backdrop.commands.push_back(std::move(c));
  for (EventCommand c : {show, Line(2, {Code::kVariableOperation, kShown, 1, 0, kSet}), Line(1, {Code::kBranchEnd}),
                         Line(0, {Code::kElseLabel, 0}), when(1, kShown, 1), Line(1, {Code::kCaseLabel, 1}), erase,
                         Line(2, {Code::kVariableOperation, kShown, 0, 0, kSet}), Line(1, {Code::kBranchEnd}),
                         Line(0, {Code::kBranchEnd}), MakeEndCommand()})
    backdrop.commands.push_back(std::move(c));
  // Common event ids are their places in the list: the ids below are filled with empty events.
  CommonEvent empty;
  empty.commands = {MakeEndCommand()};
  if (events.size() <= static_cast<size_t>(kBackdropEventId)) events.resize(static_cast<size_t>(kBackdropEventId) + 1, empty);
  events[static_cast<size_t>(kBackdropEventId)] = std::move(backdrop);
}

}  // namespace demo
