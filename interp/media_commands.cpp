// Sound, pictures, input simulation, transfers, tone, transitions, shake, scroll and effects.
// Least bodies: each lands with its subsystem.
#include "interp/event_interpreter.h"

#include "services/error_report.h"
#include "dict/message_dictionary.h"
#include "map/game_map.h"
#include "present/sound/sound_manager.h"
#include "present/text/message_parser.h"
#include "present/text/text_conversions.h"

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
bool EventInterpreter::CmdSimulateInput() { return true; }
bool EventInterpreter::CmdSetInputPermissions() { return true; }
bool EventInterpreter::CmdTransfer() { return true; }
bool EventInterpreter::CmdScreenTone() { return true; }
bool EventInterpreter::CmdSetTransition() { return true; }
bool EventInterpreter::CmdPrepareTransition() { return true; }
bool EventInterpreter::CmdRunTransition() { return true; }
bool EventInterpreter::CmdShake() { return true; }
bool EventInterpreter::CmdScroll() { return true; }
bool EventInterpreter::CmdEffect() { return true; }
