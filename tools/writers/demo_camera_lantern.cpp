// The demo's camera stone and lantern switch, east of the start on row 9. The stone saves the
// screen as a PNG file in "Save/" beside the game and shows it as a small picture for a while;
// the switch turns the field to night: it draws the map from an image list (one image per chip,
// darker) with an animated lantern, and a second press puts the tile set back.
#include <algorithm>
#include <string>

#include "data/event_command_code.h"
#include "data/map_data.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/demo_party.h"
#include "tools/writers/media_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

// Variable operation: target := value.
EventCommand Assign(int32_t target, int32_t value) {
  return Command({Code::kVariableOperation, target, value, 0, 0x4 | 0x8});
}

EventCommand SetImageListEntry(const std::string& text) { return Command({Code::kSystemOperation, 20}, {text}); }

constexpr int32_t kTileOptionVariable = 9000121;  // system variable 121: 1 draws from the image list
// Both stand on the row the player walks east along from the start: the player passes over them
// and presses the confirm key standing on one.
constexpr uint8_t kPassThrough = 0x08;  // option bit of the page's move route

// --- Images ------------------------------------------------------------------------------------

// One 32 x 32 chip image of the night field; `ground` fills it (0 leaves it clear).
RgbaImage NightChip(uint32_t ground) { return RgbaImage(kTileSize, kTileSize, ground); }

void Ellipse(RgbaImage& image, int x, int y, int w, int h, uint32_t colour) {
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const double dx = (xx + 0.5) / w * 2 - 1, dy = (yy + 0.5) / h * 2 - 1;
      if (dx * dx + dy * dy <= 1.0) image.At(x + xx, y + yy) = colour;
    }
}

RgbaImage NightGrass() {
  RgbaImage image = NightChip(kNightGrass);
  for (int i = 0; i < 6; ++i) image.FillRect((i * 11) % kTileSize, (i * 7 + 3) % kTileSize, 2, 3, Rgb(20, 40, 54));
  return image;
}

// The lantern: a post with a glass box whose flame takes one colour per frame, the frames stacked
// from top to bottom as the image list cuts them.
RgbaImage LanternImage() {
  const int t = kTileSize;
  RgbaImage image(t, t * kLanternFrames, 0);
  for (int f = 0; f < kLanternFrames; ++f) {
    const int y = f * t;
    image.FillRect(t / 2 - 2, y + 18, 4, 14, Rgb(40, 36, 32));
    image.FillRect(8, y + 3, 16, 16, Rgb(52, 48, 40));
    image.FillRect(10, y + 5, 12, 12, Rgb(90, 70, 30));
    const int grow = f % 2;
    Ellipse(image, 12 - grow, y + 6 - grow, 8 + 2 * grow, 10 + 2 * grow, kLanternFlames[f]);
  }
  return image;
}

struct NightImage {
  const char* file;
  int number;  // the image list's entry number: chip c at c + 32, autotile n at n - 1
  RgbaImage image;
  int frames = 1;
  int duration = 1;
};

std::vector<NightImage> NightImages() {
  const int t = kTileSize;
  RgbaImage path = NightChip(Rgb(78, 70, 62));
  for (int i = 0; i < 5; ++i) path.FillRect((i * 13 + 4) % t, (i * 9 + 5) % t, 3, 2, Rgb(62, 54, 46));
  RgbaImage flowers = NightGrass();
  for (int i = 0; i < 4; ++i) Ellipse(flowers, 4 + (i % 2) * 16, 4 + (i / 2) * 16, 7, 7, Rgb(120, 110, 150));
  RgbaImage rock = NightChip(0);
  Ellipse(rock, 3, 6, t - 6, t - 10, Rgb(70, 72, 90));
  RgbaImage treeTop = NightChip(0);
  Ellipse(treeTop, 1, 2, t - 2, t - 2, Rgb(16, 44, 30));
  RgbaImage treeTrunk = NightChip(0);
  Ellipse(treeTrunk, 1, 0, t - 2, t / 2 - 2, Rgb(16, 44, 30));
  treeTrunk.FillRect(t / 2 - 4, t / 3, 8, t * 2 / 3, Rgb(56, 38, 28));
  RgbaImage fence = NightChip(0);
  fence.FillRect(0, t / 3, t, 3, Rgb(70, 52, 40));
  fence.FillRect(0, t * 2 / 3, t, 3, Rgb(70, 52, 40));
  RgbaImage stone = NightChip(0);
  stone.FillRect(1, 1, t / 2 - 2, t / 2 - 2, Rgb(70, 72, 90));
  RgbaImage counter = NightChip(0);
  counter.FillRect(0, t / 4, t, t * 3 / 4, Rgb(70, 52, 40));
  RgbaImage pier = NightChip(0);
  for (int plank = 0; plank < 4; ++plank) pier.FillRect(0, plank * t / 4 + 1, t, t / 4 - 2, Rgb(96, 88, 72));
  RgbaImage tallGrass = NightChip(0);
  for (int blade = 0; blade < 8; ++blade) tallGrass.FillRect(1 + blade * (t - 3) / 8, t / 3 + (blade % 3) * 2, 2, t / 2, Rgb(24, 66, 50));

  std::vector<NightImage> images;
  auto add = [&](const char* file, int number, RgbaImage image) { images.push_back({file, number, std::move(image)}); };
  add("MapChip/Night/water.png", kWater - 1, NightChip(Rgb(18, 32, 84)));
  add("MapChip/Night/hedge.png", kHedge - 1, NightChip(Rgb(14, 48, 28)));
  add("MapChip/Night/rug.png", kRugAutotile - 1, NightChip(Rgb(30, 44, 96)));
  add("MapChip/Night/grass.png", kChipGrass + 32, NightGrass());
  add("MapChip/Night/path.png", kChipPath + 32, std::move(path));
  add("MapChip/Night/flowers.png", kChipFlowers + 32, std::move(flowers));
  add("MapChip/Night/rock.png", kChipRock + 32, std::move(rock));
  add("MapChip/Night/tree_top.png", kChipTreeTop + 32, std::move(treeTop));
  add("MapChip/Night/tree_trunk.png", kChipTreeTrunk + 32, std::move(treeTrunk));
  add("MapChip/Night/fence.png", kChipFence + 32, std::move(fence));
  add("MapChip/Night/stone.png", kChipQuarterStone + 32, std::move(stone));
  add("MapChip/Night/counter.png", kChipCounter + 32, std::move(counter));
  add("MapChip/Night/pier.png", kChipPier + 32, std::move(pier));
  add("MapChip/Night/tall_grass.png", kChipTallGrass + 32, std::move(tallGrass));
  images.push_back({kLanternImage, kChipLantern + 32, LanternImage(), kLanternFrames, kLanternFrameDuration});
  return images;
}

// A floor lever on a stone plate, one figure of 32 x 40.
RgbaImage SwitchImage() {
  RgbaImage image(kTileSize, kTileSize + 8, 0);
  image.FillRect(13, 14, 6, 26, Rgb(90, 90, 100));
  image.FillRect(8, 30, 16, 10, Rgb(60, 60, 70));
  image.FillRect(18, 4, 4, 14, Rgb(150, 40, 40));
  Ellipse(image, 16, 0, 8, 8, Rgb(230, 200, 60));
  return image;
}

MapEventRecord CameraStone(int id) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, standing on it
  page.moveRoute.bytes[4] |= kPassThrough;
  page.tileGraphicId = kChipRock;
  page.commands = {
      Command({Code::kFileOperation, 1}, {"Save"}),  // one level: beside the game folder
      Command({Code::kFileOperation, 4}, {kCameraShot}),
      // A picture names files from the game folder: the shot is one folder up.
      Command({Code::kPicture, kAnchorCentre | kAlphaBlend, kCameraPicture, 0, 1, 1, 1, 255, kCameraPictureX,
               kCameraPictureY, kCameraPictureZoom, 0, 0, kNeutralTone, 0},
              {std::string("../") + kCameraShot}),
      Command({Code::kWait, kCameraShowFrames}),
      Command({Code::kPicture, 2, kCameraPicture, 10, 0}),
      MakeEndCommand(),
  };
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord event;
  event.id = id;
  event.name = "Camera stone";
  event.x = kCameraStoneX;
  event.y = kCameraStoneY;
  event.pages = {page};
  event.pageCount = 1;
  return event;
}

MapEventRecord LanternSwitch(int id) {
  EventPage light;
  light.conditions.triggerType = 0;
  light.moveRoute.bytes[4] |= kPassThrough;
  light.graphicFile = kSwitchGraphic;
  light.commands = {Assign(kTileOptionVariable, 1)};
  for (const NightImage& n : NightImages()) {
    light.commands.push_back(SetImageListEntry(std::string(n.file) + "=>" + std::to_string(n.number) + ",0,0/" +
                                               std::to_string(n.frames) + "," + std::to_string(n.duration)));
  }
  light.commands.push_back(Assign(kThisEventSelf0, 1));
  light.commands.push_back(MakeEndCommand());
  light.commandCount = static_cast<int32_t>(light.commands.size());

  EventPage reset = light;
  reset.conditions.operators[0] = 0x01 | (2 << 4);  // used, ==
  reset.conditions.leftIds[0] = MapEventSelf(id, 0);
  reset.conditions.rightOperands[0] = 1;
  reset.commands = {Assign(kTileOptionVariable, 0), SetImageListEntry("RESET"), Assign(kThisEventSelf0, 0),
                    MakeEndCommand()};
  reset.commandCount = static_cast<int32_t>(reset.commands.size());

  MapEventRecord event;
  event.id = id;
  event.name = "Lantern switch";
  event.x = kLanternSwitchX;
  event.y = kLanternSwitchY;
  event.pages = {light, reset};
  event.pageCount = 2;
  return event;
}

}  // namespace

void demo::AddCameraLanternFiles(std::vector<ArchiveInputFile>& files) {
  for (const NightImage& n : NightImages()) files.push_back({n.file, EncodePng(n.image)});
  files.push_back({kSwitchGraphic, EncodePng(SwitchImage())});
}

void demo::AddCameraLantern(MapData& field) {
  int32_t id = 0;
  for (const MapEventRecord& e : field.events) id = std::max(id, e.id + 1);
  field.events.push_back(CameraStone(id));
  field.events.push_back(LanternSwitch(id + 1));
  // Clear in the tile set, so only the night field shows it.
  field.SetTile(2, kLanternX, kLanternY, kChipLantern);
}
