// Argument records of the picture operations; a delayed command waits in the picture's queue as
// the record it was given. -1000000 in pattern, opacity, zoom and angle keeps the current target;
// 15 in the blend bits keeps the blend mode; bit 24 of a colour word keeps the colour.
#pragma once
#include <memory>
#include <string>

inline constexpr int kPictureKeep = -1000000;
inline constexpr int kPictureKeepColour = 0x1000000;
inline constexpr int kPictureNeutralColour = 0x646464;

struct PictureShowArgs {
  int divX = 1;
  int divY = 1;
  int x = 0;
  int y = 0;
  int pattern = 1;
  int opacity = 255;
  int blendFlags = 0;  // bits 0..3 blend mode, 0x100 follow the map, 0x200 tiled window
  int frames = 0;
  int zoomX = 100;
  int zoomY = 100;
  int angle = 0;
  int anchor = 0;
  int color = kPictureNeutralColour;
  int delay = 0;
  bool relative = false;
  int kindCode = 0;  // 0 image, 4 window or shape
  std::string fileName;
};

struct PictureCornerShowArgs {
  int divX = 1;
  int divY = 1;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
  int pattern = 1;
  int opacity = 255;
  int blendFlags = 0;
  int frames = 0;
  int zoomX = kPictureKeep;
  int zoomY = kPictureKeep;
  int angle = kPictureKeep;
  int anchor = 0;
  int color = kPictureNeutralColour;
  int delay = 0;
  bool relative = false;
  int kindCode = 5;
  std::string fileName;
};

struct PictureStringShowArgs {
  int x = 0;
  int y = 0;
  int pattern = 1;
  int opacity = 255;
  int blendFlags = 0;
  int frames = 0;
  int zoomX = 100;
  int zoomY = 100;
  int angle = 0;
  int anchor = 0;
  int color = kPictureNeutralColour;
  int delay = 0;
  bool relative = false;
  // Shared and immutable, so that the pictures of a range and their queued shows hold one copy;
  // null reads as an empty text.
  std::shared_ptr<const std::string> text;
};

struct PictureMoveArgs {
  int x = 0;
  int y = 0;
  int pattern = kPictureKeep;
  int opacity = kPictureKeep;
  int blendMode = 15;
  int frames = 0;
  int zoomX = kPictureKeep;
  int zoomY = kPictureKeep;
  int angle = kPictureKeep;
  int color = kPictureKeepColour;
  int delay = 0;
  bool relative = false;
};

struct PictureCornerMoveArgs {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
  int pattern = kPictureKeep;
  int opacity = kPictureKeep;
  int blendMode = 15;
  int frames = 0;
  int zoomX = kPictureKeep;
  int zoomY = kPictureKeep;
  int angle = kPictureKeep;
  int color = kPictureKeepColour;
  int delay = 0;
  bool relative = false;
};

struct PictureEraseArgs {
  int fade = 0;
  int delay = 0;
  int colour = kPictureKeepColour;
};

struct PictureEffectArgs {
  int kind = 0;
  int a = 0;
  int b = 0;
  int c = 0;
  int time = 0;
};
