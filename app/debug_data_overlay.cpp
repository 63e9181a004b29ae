/*
 * Gathers what the running game holds and lays it out as positioned text lines for the data
 * overlay. CollectFacts reads the image-handle and sound counts, the parallel common-event slots
 * that hold an interpreter and the main interpreter's current event. LayoutDebugDataOverlay turns
 * those facts into DebugTextLine records without drawing anything. DrawDebugDataOverlay darkens
 * the screen, draws the ordinary lines, then a darker band from y 300 with the picture numbers on
 * it.
 */
#include "app/debug_data_overlay.h"

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "app/error_overlay.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "state/system_state.h"
#include "present/sound/sound_manager.h"

namespace {

// The distance between wrapped rows and between list entries.
constexpr int kLineStep = 12;

DebugDataFacts CollectFacts() {
  DebugDataFacts facts;
  facts.spriteCount = DxImageHandleCount();
  facts.soundCount = gSoundManager.CountLoadedSounds();
  // The picture list, its file registry, the graphics cache and the loaded sound tables add
  // their entries here as they come to keep them.
  for (const CommonEventSlot& slot : gCommonEventSlots)
    if (!slot.interpreter.empty()) facts.parallelSlots.push_back({slot.id, slot.interpreter.front().line});
  // Each slot shows the line of its first interpreter. An idle main interpreter gives an empty
  // chain; otherwise only its current event goes in, with no child.
  if (!gMainInterpreter.IsIdle())
    facts.mainChain.push_back(
        {gMainInterpreter.mapEventId, gMainInterpreter.commonEventId, gMainInterpreter.line, false});
  return facts;
}

}  // namespace

std::vector<DebugTextLine> LayoutDebugDataOverlay(const DebugDataFacts& f, int screenWidth) {
  std::vector<DebugTextLine> out;
  auto add = [&](int x, int y, std::string text, bool heading = false) {
    out.push_back({x, y, std::move(text), heading, false});
  };
  add(0, 0,
      FormatText(LookupMessage("[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]"),
                 {FormatInt(f.pictureCount), FormatInt(f.pictureFileCount), FormatInt(f.spriteCount),
                  FormatInt(f.soundCount)}));

  int y = 22;
  add(0, y, LookupMessage("[実行中並列コモン]"), true);
  // Slots are 60 pixels apart from x 120 and wrap to x 0 once x passes screenWidth - 50. At 640
  // wide the first row holds 8 slots (x 120 to 540) and later rows hold 10.
  int x = 120;
  for (const DebugDataFacts::Slot& slot : f.parallelSlots) {
    add(x, y, FormatInt(slot.id) + "(" + FormatInt(slot.line) + "),");
    x += 60;
    if (x > screenWidth - 50) {
      y += kLineStep;
      x = 0;
    }
  }

  y += 15;
  add(0, y, LookupMessage("[実行中イベント]"), true);
  x = 120;
  std::string text;
  int entries = 0;
  for (const DebugDataFacts::ChainEntry& e : f.mainChain) {
    bool map = e.mapEventId != -1;
    bool common = e.commonEventId != -1;
    // A map or common event id of -1 leaves that part out. An entry with a child shows the line
    // before its current one, followed by an arrow to the next entry.
    text += FormatText(LookupMessage("<%s%s%s%s %d行>"),
                       {map ? "Ev" : "", map ? FormatInt(e.mapEventId) : "", common ? LookupMessage(" ｺﾓﾝ") : "",
                        common ? FormatInt(e.commonEventId) : "", FormatInt(e.hasChild ? e.line - 1 : e.line)});
    if (e.hasChild) text += " -> ";
    // Four entries fill a row, and later rows start at x 10 instead of 120.
    if (++entries % 4 == 0) {
      add(x, y, text);
      text.clear();
      y += kLineStep;
      x = 10;
    }
  }
  if (!text.empty()) add(x, y, text);

  y += 22;
  add(0, y, LookupMessage("[読込ピクチャ]"), true);
  // y grows before each entry is placed, so entries sit below their heading, 12 pixels apart.
  for (const std::string& name : f.pictureFiles) add(0, y += kLineStep, name);
  add(0, y += kLineStep, LookupMessage("[読込サウンド]"), true);
  for (const std::string& name : f.soundNames) add(0, y += kLineStep, name);

  // The sprite list has a fixed place in the right half, whatever the rows above take.
  add(320, 62, LookupMessage("[読込スプライト]"), true);
  y = 76;
  for (const std::string& name : f.spriteFiles) {
    add(320, y, name);
    y += kLineStep;
  }

  x = 0;
  y = 322;
  for (size_t i = 0; i < f.pictureNumbers.size(); ++i) {
    out.push_back({x, y, FormatInt(f.pictureNumbers[i]) + ",", false, true});
    x += 60;
    // The wrap test comes after the move, so the first band row holds 11 numbers (indexes 0 to 10)
    // and later rows hold 10.
    if (i > 0 && i % 10 == 0) {
      y += kLineStep;
      x = 0;
    }
  }
  return out;
}

void DrawDebugDataOverlay() {
  DxSetBrightness(255, 255, 255);
  DxSetBlendMode(1, 180);
  DxDrawRectangle(0, 0, gScreenFacts.width, gScreenFacts.height, DxColorValue(0, 0, 0), 1);
  DxSetBlendMode(0, 255);
  SetDebugFont();
  std::vector<DebugTextLine> lines = LayoutDebugDataOverlay(CollectFacts(), gScreenFacts.width);
  const unsigned white = DxColorValue(255, 255, 255);
  const unsigned heading = DxColorValue(255, 120, 120);
  // Ordinary lines are drawn before the band, so any that reach below y 300 end up beneath it.
  for (const DebugTextLine& line : lines)
    if (!line.onBand) DxDrawTextDefault(line.x, line.y, line.text.c_str(), line.heading ? heading : white);
  // The picture numbers lie on a darker band of their own.
  DxSetBlendMode(1, 120);
  DxDrawRectangle(0, 300, gScreenFacts.width, gScreenFacts.height, DxColorValue(0, 0, 0), 1);
  DxSetBlendMode(0, 255);
  for (const DebugTextLine& line : lines)
    if (line.onBand) DxDrawTextDefault(line.x, line.y, line.text.c_str(), white);
}
