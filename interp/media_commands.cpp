// Sound, tone, transitions, shake, scroll and effects on pictures, characters and the screen.
#include "interp/event_interpreter.h"

#include <algorithm>
#include <climits>

#include "dict/message_dictionary.h"
#include "interp/map_links.h"
#include "interp/script_text.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "present/picture/picture_command.h"
#include "present/picture/picture_range.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"
#include "present/sound/sound_manager.h"
#include "present/text/message_parser.h"
#include "present/text/text_conversions.h"
#include "services/error_report.h"
#include "services/startup_facts.h"
#include "state/system_state.h"

// Sound (140): args[1] bits 0-3 the operation (0 play, 1 preload, 2 unload, 3 release the sounds
// not playing), bits 4-7 the kind, bits 8-23 the id and bits 24-27 where the id comes from
// (0 those bits, 1 the variable args[3], 2 the file named by strings[0]).
bool EventInterpreter::CmdSound() {
  const EventCommand& c = *currentCommand;
  const int32_t a1 = c.Arg(1);
  const int operation = a1 & 0xF;
  const SoundKind kind = static_cast<SoundKind>((a1 >> 4) & 0xF);
  const bool music = kind == SoundKind::kBgm || kind == SoundKind::kBgs;
  const int source = (a1 >> 24) & 0xF;
  int id = kSoundIdStop;
  if (source == 0) {
    id = (a1 >> 8) & 0xFFFF;
  } else if (source == 1) {
    id = ReadVariable(c.Arg(3));
    if (operation == 2 && id == kSoundIdStop) return true;
  } else if (source == 2) {
    MessageParseArgs parse;
    parse.mapEventId = mapEventId;
    parse.commonEventId = commonEventId;
    parse.mapId = gGameMap.mapId;
    parse.valuesOnly = true;
    const std::string name = ConvertCodesToEscapes(ParseMessageCodes(parse, c.String(0)));
    int volume = ReadVariable(c.Arg(5));
    int tempo = ReadVariable(c.Arg(6));
    id = gSoundManager.PlaySoundFile(kind, ReadVariable(c.Arg(2)), music ? ReadVariable(c.Arg(7)) : 0,
                                     volume == 0 ? 100 : volume, tempo == 0 ? 100 : tempo, ReadVariable(c.Arg(4)),
                                     name);
    if (id == kSoundFileApplied) return true;
  }
  switch (operation) {
    case 0:
      if (id != kSoundIdKeep)
        gSoundManager.Play(kind, id, ReadVariable(c.Arg(2)), c.ArgCount() >= 5 ? ReadVariable(c.Arg(4)) : 0,
                           c.ArgCount() >= 8 && kind == SoundKind::kSe ? ReadVariable(c.Arg(7)) : 0);
      break;
    case 1:
      if (id != kSoundIdKeep) gSoundManager.LoadSoundById(kind, id);
      break;
    case 2:
      gSoundManager.UnloadSound(kind, id);
      break;
    case 3:
      gSoundManager.ReleaseSounds(false);
      break;
    default:
      break;
  }
  return true;
}

// The retired speech command only reports that it no longer runs.
bool EventInterpreter::CmdObsoleteVoice() {
  ShowErrorOverlay(true,
                   LookupMessage("【合成音声】＜エラー＞ GRUX RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                   LookupMessage("この処理は実行されません。"), DescribeProcessingPoint());
  return true;
}

namespace {

// A tone value of the scripts (0..200, 100 neutral) as an offset -255..255; a value outside
// 0..200 gives the nearest end instead of overflowing.
int ToneOffset(int32_t value) {
  return static_cast<int>(std::clamp<int64_t>((int64_t{value} - 100) * 255 / 100, -255, 255));
}

// A character flash or blink colour: three values -100..100 packed around 100.
int PackedEffectColour(int32_t r, int32_t g, int32_t b) {
  auto part = [](int32_t v) { return std::clamp(v, -100, 100) + 100; };
  return part(r) * 65536 + part(g) * 256 + part(b);
}

// The display origin that brings the player back into the middle of one axis: its own clamp
// never inverts on a map smaller than the screen.
int64_t PlayerViewOrigin(int precise, int screenPixels, int offset, int tiles, int screenTiles, bool loops) {
  const int64_t view = screenPixels / std::max(1, gScreenFacts.drawScale);
  const int64_t origin = ((int64_t{precise} + 1) * gScreenFacts.tileSize - view - 2 * int64_t{offset}) * 2;
  if (loops) return origin;
  const int64_t upper = std::max<int64_t>(0, (int64_t{tiles} - screenTiles) * gScreenFacts.tileSize * 4);
  return std::clamp<int64_t>(origin, 0, upper);
}

}  // namespace

// Tone and flash (151): the values 0..200 (100 neutral) of three bytes of args[1] or of three
// operands.
bool EventInterpreter::CmdScreenTone() {
  const EventCommand& c = *currentCommand;
  const int32_t a1 = c.Arg(1);
  int32_t rgb[3];
  for (int i = 0; i < 3; ++i)
    rgb[i] = c.ArgCount() < 4 ? (a1 >> (8 * i)) & 0xFF : ReadVariable(c.Arg(static_cast<size_t>(3 + i)));
  const int frames = ReadVariable(c.Arg(2));
  if (a1 & (1 << 24))
    gSystemState.StartScreenFlash(ToneOffset(rgb[0]), ToneOffset(rgb[1]), ToneOffset(rgb[2]), frames);
  else
    gSystemState.StartScreenTone(ToneOffset(rgb[0]), ToneOffset(rgb[1]), ToneOffset(rgb[2]), frames);
  return true;
}

// Set transition (160): the setting is remembered in the system state so that a save brings
// the rule image back.
bool EventInterpreter::CmdSetTransition() {
  const EventCommand& c = *currentCommand;
  const int32_t image = c.Arg(1);
  const int32_t frames = c.ArgCount() >= 4 ? ReadVariable(c.Arg(3)) : (c.Arg(2) & 0xFFFF);
  const bool waits = (c.Arg(2) >> 16) & 1;
  gSystemState.transitionId = image;
  gSystemState.transitionFrames = frames;
  gSystemState.transitionWaitFlag = waits ? 1 : 0;
  gScreen.LoadTransitionImage(image, frames, waits);
  return true;
}

// Prepare transition (161): waits while a window is open or a transition runs.
bool EventInterpreter::CmdPrepareTransition() { return gScreen.PrepareTransition(); }

// Run transition (162): waits while a transition runs.
bool EventInterpreter::CmdRunTransition() { return gScreen.StartTransition(); }

// Shake (280): kind 0 shakes the map sideways, 1 up and down, 2 stops.
bool EventInterpreter::CmdShake() {
  const EventCommand& c = *currentCommand;
  const int32_t a1 = c.Arg(1);
  const int kind = (a1 >> 8) & 0xF;
  // StartMapShake's axis 0 drives the vertical offset: the sideways shake is its axis 1.
  if (kind == 0 || kind == 1)
    StartMapShake(a1 & 0xF, (a1 >> 4) & 0xF, kind == 0 ? 1 : 0, ReadVariable(c.Arg(2)));
  else if (kind == 2)
    StopMapShake();
  return true;
}

// Scroll (281): 0 by an offset, 1 back to the player, 2 lock and 3 unlock the view.
bool EventInterpreter::CmdScroll() {
  const EventCommand& c = *currentCommand;
  const int32_t a1 = c.Arg(1);
  const int op = a1 & 0xF;
  const int speed = (a1 >> 4) & 0xF;
  GameMap& map = gGameMap;
  if (op == 0) {
    const int64_t unit = (a1 & 0x200) ? 4 : int64_t{gScreenFacts.tileSize} * 4;
    map.StartScroll(SaturateInt(ReadVariable(c.Arg(2)) * unit), SaturateInt(ReadVariable(c.Arg(3)) * unit), speed);
  } else if (op == 1) {
    const SystemState& s = gSystemState;
    const int64_t tx = PlayerViewOrigin(gPlayer.x, gScreenFacts.width, s.cameraOffsetX, map.GetWidth(), 20, map.loopX);
    const int64_t ty = PlayerViewOrigin(gPlayer.y, gScreenFacts.height, s.cameraOffsetY, map.GetHeight(), 15, map.loopY);
    map.StartScroll(SaturateInt(tx - map.displayX), SaturateInt(ty - map.displayY), speed);
  } else if (op == 2) {
    gSystemState.scrollValue = 1;
  } else if (op == 3) {
    gSystemState.scrollValue = 0;
  }
  if (op == 0 || op == 1) waitingForScroll = (a1 & 0x100) ? 1 : 0;
  return true;
}

// Effects (290) on pictures, one character, the screen and map view, and the screen mask.
bool EventInterpreter::CmdEffect() {
  const EventCommand& c = *currentCommand;
  const int32_t a1 = c.Arg(1);
  const int target = a1 & 0xF;
  const int kind = (a1 >> 4) & 0xFF;
  const int frames = ReadVariable(c.Arg(2));
  auto read = [&](size_t i) { return ReadVariable(c.Arg(i)); };
  auto orderedRange = [&](int* first, int* last) {
    const int32_t a = ReadVariable(c.Arg(3));
    const int32_t b = ReadVariable(c.Arg(4));
    *first = std::min(a, b);
    *last = std::max(a, b);
  };
  if (target == 0) {
    int first = 0, last = 0;
    orderedRange(&first, &last);
    PictureEffectArgs args;
    args.kind = kind;
    args.a = read(5);
    args.b = read(6);
    args.c = read(7);
    args.time = frames;
    ApplyPictureRangeEffect(first, last, args);
    LogWatchedPictures(first, last, LookupMessage("Effect"));
  } else if (target == 1) {
    Game_Character* ch = FindCharacter(c.Arg(3));
    if (!ch) return true;
    switch (kind) {
      case 0:
        ch->StartFlash(PackedEffectColour(read(5), read(6), read(7)), frames);
        break;
      case 1:
        ch->StartShake(read(5), read(6), read(7), frames);
        break;
      case 2:
      case 3:
        ch->StartBlink(PackedEffectColour(read(5), read(6), read(7)), kind - 2, frames);
        break;
      case 4: ch->StartZoom(read(5), frames); break;
      case 5: ch->fixedPattern = read(5); break;
      case 6: ch->height = read(5); break;
      case 7: ch->SlideByPixels(read(5), read(6)); break;
      case 8: ch->animateAlways = std::clamp(c.Arg(5), 0, 1); break;
      case 50: ch->SetGraphic(ExpandScriptText(*this, c.String(0))); break;
      // The sheet number (1..5, clamped by the character) comes from args[5].
      case 51: ch->SetExtraGraphic(read(5), ExpandScriptText(*this, c.String(0))); break;
      default: break;
    }
  } else if (target == 2) {
    if (kind == 0) {
      gGameMap.StartViewTween(read(5), read(6), std::max(1, read(7)), frames);
    } else if (kind == 10) {
      gSystemState.SetScreenFilter(-1, 0, 0, 0, 0);
    } else if ((kind >= 11 && kind <= 13) || (kind >= 16 && kind <= 18)) {
      gSystemState.SetScreenFilter(kind - 10, read(5), read(6), read(7), frames);
    }
  } else if (target == 3) {
    int first = 0, last = 0;
    PictureEffectArgs args;
    switch (kind) {
      case 0:
        args.kind = 1002;
        ApplyPictureRangeEffect(INT_MIN + 1, INT_MAX - 1, args);
        gScreenMask.Clear();
        break;
      case 1:
      case 2:
        orderedRange(&first, &last);
        args.kind = kind == 1 ? 1001 : 1002;
        ApplyPictureRangeEffect(first, last, args);
        break;
      case 3:
      case 4:
        gScreenMask.Fill(kind - 3);
        break;
      case 5:
      case 6: {
        MaskStampArgs stamp;
        stamp.x = read(5);
        stamp.y = read(6);
        stamp.centre = kind - 5;
        stamp.mode = c.Arg(7);
        stamp.file = ExpandScriptText(*this, c.String(0));
        gScreenMask.DrawMaskImage(stamp);
        break;
      }
      case 7:
      case 8: {
        orderedRange(&first, &last);
        const uint8_t masked = kind == 7 ? 1 : 0;
        auto within = [&](int id) { return id >= first && id <= last; };
        // The existing characters are tested against the range: a range may span four billion ids.
        for (Game_Character& follower : gPlayer.followers)
          if (within(follower.id)) follower.masked = masked;
        if (within(-2)) gPlayer.masked = masked;
        if (within(-1) && mapEventId >= 0)
          if (Game_Character* self = FindMapEvent(mapEventId)) self->masked = masked;
        for (Game_Event& event : gGameMap.events)
          if (within(event.id)) event.masked = masked;
        break;
      }
      case 9:
      case 10:
        gSystemState.tileMaskMode = kind == 9 ? 1 : 0;
        break;
      default:
        break;
    }
  }
  return true;
}
