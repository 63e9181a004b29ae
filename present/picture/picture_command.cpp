/*
 * Turns one picture event command into a call on a range of pictures. Argument 1 is a packed word
 * that Decode splits into fields: the operation chooses show, move, erase or delay reset, and the
 * other fields choose the show type, blend, anchor, zoom form and flag bits. Operands go through
 * the reader, which resolves each as a variable or a value. The colour, delay, range and zoom are
 * worked out before the operation switch because several operations share them, and the debug
 * watch lines are written before the range call runs.
 */
#include "present/picture/picture_command.h"

#include <algorithm>
#include <memory>

#include "services/startup_facts.h"
#include "services/debug_log.h"
#include "services/text_utils.h"
#include "data/data_file_cursor.h"
#include "data/event_command.h"
#include "dict/message_dictionary.h"
#include "present/picture/picture_range.h"
#include "present/picture/picture_record.h"
#include "present/screen/screen_object.h"

namespace {

struct Decoded {
  int operation, showType, blend, anchor, zoomForm;
  bool relative, mapBit, corners, tiledBit, range;
};

// Bits 0-3 operation, 4-7 show type, 8-11 blend, 12-15 anchor, 16-19 relative, 20-23 zoom form,
// then one bit each for range (24), map (25), corners (26) and tiled (27). Example: 0x01000210
// gives operation 0, show type 1, blend 2 and the range bit.
Decoded Decode(int32_t a1) {
  Decoded d;
  d.operation = a1 & 15;
  d.showType = (a1 >> 4) & 15;
  d.blend = (a1 >> 8) & 15;
  d.anchor = (a1 >> 12) & 15;
  // Only a nibble of exactly 1 is relative; values 2 to 15 are absolute.
  d.relative = ((a1 >> 16) & 15) == 1;
  d.zoomForm = (a1 >> 20) & 15;
  d.range = (a1 >> 24) & 1;
  d.mapBit = (a1 >> 25) & 1;
  d.corners = (a1 >> 26) & 1;
  d.tiledBit = (a1 >> 27) & 1;
  return d;
}

// When the delay is at least 1, appends "(", the looked-up "D", the number and ")".
std::string OperationText(const char* key, int delay) {
  std::string text = LookupMessage(key);
  if (delay >= 1) {
    text += '(';
    text += LookupMessage("D");
    text += FormatInt(delay);
    text += ')';
  }
  return text;
}

}  // namespace

void LogWatchedPictures(int first, int last, const std::string& operation) {
  // Writes only during test play with the debug window open and at least one watched number.
  if (!gStartup.testPlay || !DebugWindowIsOpen() || gPictureWatchNumbers.empty()) return;
  // The index is clamped to 0..9, so any stored value picks an entry of the locale table.
  const char* locale = gLocaleNames[std::clamp(gLegacyLocaleIndex, 0, 9)];
  // The watch set is walked, not the range: a range may hold four billion numbers.
  for (auto it = gPictureWatchNumbers.lower_bound(first); it != gPictureWatchNumbers.end() && it->first <= last; ++it)
    AppendDebugLog(ConvertUtf8ToLegacy(locale, FormatPictureWatchLine(it->first, operation)) + "\r\n");
}

void RunPictureCommand(const EventCommand& c, PictureCommandReader& reader) {
  const Decoded d = Decode(c.Arg(1));
  const int count = c.ArgCount();
  // Each call resolves argument i again through the reader.
  auto read = [&](size_t i) { return reader.Read(c.Arg(i)); };

  int colour = kPictureNeutralColour, delay = 0;
  // Show and move take colour from argument 13 and delay from 14; erase takes its delay from 4;
  // other operations keep the neutral colour and no delay.
  if (d.operation == 0 || d.operation == 1) {
    if (count >= 14) {
      // With this bit, arguments 16 to 18 give R, G and B, each clamped to 0..200. Example: 200,
      // 100, 0 packs to 0xC86400.
      if (c.Arg(13) & 0x2000000) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) rgb[k] = std::clamp(read(16 + static_cast<size_t>(k)), 0, 200);
        colour = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
      } else {
        // The tone word is a packed colour (0x646464 is neutral), never a variable id.
        colour = c.Arg(13);
      }
    }
    if (count >= 15) delay = read(14);
  } else if (d.operation == 2) {
    // Erase keeps the current colour by default.
    colour = kPictureKeepColour;
    if (count >= 5) delay = read(4);
  }

  int first = read(2), last = first;
  // The range end sits in argument 6 for erase, 3 for delay reset and 15 otherwise, and is read
  // only when the command holds that argument.
  const size_t rangeArg = d.operation == 2 ? 6 : d.operation == 3 ? 3 : 15;
  if (d.range && static_cast<size_t>(count) > rangeArg) {
    int end = read(rangeArg);
    // The ends are ordered, so 10..4 acts on 4..10.
    last = std::max(first, end);
    first = std::min(first, end);
  }

  static const char* const kOperations[4] = {"New", "Move", "Delete", "Delay Reset"};
  // Delay reset passes delay 0 so its text never carries a delay; operations above 3 log nothing.
  if (d.operation <= 3) LogWatchedPictures(first, last, OperationText(kOperations[d.operation], d.operation == 3 ? 0 : delay));

  // Argument 10 is read only when present; otherwise the zoom is 100.
  const int zoom10 = count > 10 ? read(10) : 100;
  int zoomX = 100, zoomY = 100;
  // Form 0 sets both axes from argument 10, 1 only Y, 2 only X, 3 X from 10 and Y from 19, 4 keeps
  // both; any other form leaves 100 on both.
  switch (d.zoomForm) {
    case 0: zoomX = zoomY = zoom10; break;
    case 1: zoomY = zoom10; break;
    case 2: zoomX = zoom10; break;
    case 3: zoomX = zoom10; zoomY = read(19); break;
    case 4: zoomX = zoomY = kPictureKeep; break;
    default: break;
  }
  // The tiled bit wins over the map bit. Example: blend 3 with both bits set gives 0x203.
  const int flags = d.blend + (d.tiledBit ? 0x200 : d.mapBit ? 0x100 : 0);

  switch (d.operation) {
    case 0: {
      // Show type 2 is a text picture; the text is expanded once and the range shares that one
      // copy.
      if (d.showType == 2) {
        PictureStringShowArgs s;
        s.x = read(8), s.y = read(9), s.pattern = read(6), s.opacity = read(7), s.blendFlags = flags;
        s.frames = read(3), s.zoomX = zoomX, s.zoomY = zoomY, s.angle = read(11), s.anchor = d.anchor;
        s.color = colour, s.delay = delay, s.relative = d.relative;
        s.text = std::make_shared<const std::string>(reader.ExpandText(c.String(0)));
        ShowStringPictureRange(first, last, s);
        break;
      }
      // Show types above 4 do nothing.
      if (d.showType > 4) break;
      const bool shape = d.showType == 3 || d.showType == 4;
      // Types 1 and 4 take the name from the string variable in argument 12, with line breaks
      // written back only for type 1; the others use string 0.
      std::string name = (d.showType == 1 || d.showType == 4) ? reader.NameFromVariable(c.Arg(12), d.showType == 1)
                                                               : c.String(0);
      // The corners bit is ignored for shapes (types 3 and 4), which take the rectangular show; a
      // corner show keeps the current zoom and angle.
      if (d.corners && !shape) {
        PictureCornerShowArgs s;
        s.divX = read(4), s.divY = read(5);
        s.x0 = read(8), s.y0 = read(9), s.x1 = read(20), s.y1 = read(21);
        s.x2 = read(22), s.y2 = read(23), s.x3 = read(24), s.y3 = read(25);
        s.pattern = read(6), s.opacity = read(7), s.blendFlags = flags, s.frames = read(3);
        s.zoomX = s.zoomY = s.angle = kPictureKeep;
        s.anchor = d.anchor, s.color = colour, s.delay = delay, s.relative = d.relative;
        s.fileName = std::move(name);
        ShowPictureRangeExtended(first, last, s);
      } else {
        PictureShowArgs s;
        s.divX = read(4), s.divY = read(5), s.x = read(8), s.y = read(9), s.pattern = read(6), s.opacity = read(7);
        s.blendFlags = flags, s.frames = read(3), s.zoomX = zoomX, s.zoomY = zoomY, s.angle = read(11);
        s.anchor = d.anchor, s.color = colour, s.delay = delay, s.relative = d.relative;
        s.fileName = std::move(name);
        ShowPictureRange(first, last, s, shape);
      }
      break;
    }
    case 1:
      if (d.corners) {
        PictureCornerMoveArgs m;
        m.x0 = read(8), m.y0 = read(9), m.x1 = read(20), m.y1 = read(21);
        m.x2 = read(22), m.y2 = read(23), m.x3 = read(24), m.y3 = read(25);
        // Move records take the bare blend mode, without the map and tiled bits.
        m.pattern = read(6), m.opacity = read(7), m.blendMode = d.blend, m.frames = read(3);
        m.zoomX = m.zoomY = m.angle = kPictureKeep;
        m.color = colour, m.delay = delay, m.relative = d.relative;
        MovePictureRangeExtended(first, last, m);
      } else {
        PictureMoveArgs m;
        m.x = read(8), m.y = read(9), m.pattern = read(6), m.opacity = read(7), m.blendMode = d.blend;
        m.frames = read(3), m.zoomX = zoomX, m.zoomY = zoomY, m.angle = read(11);
        m.color = colour, m.delay = delay, m.relative = d.relative;
        MovePictureRange(first, last, m);
      }
      break;
    case 2:
      // Argument 3 is passed as the fade.
      ErasePictureRange(first, last, read(3), delay, colour);
      break;
    case 3:
      ResetPictureDelayRange(first, last);
      break;
    default:
      break;
  }
}
