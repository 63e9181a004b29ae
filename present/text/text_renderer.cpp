// The walk of TextObject::Render: preparation, the reveal limit, the control codes, line breaks
// and the layout records. Glyphs, icons, images and ruby are drawn in text_render_draw.cpp.
#include <algorithm>
#include <climits>

#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "platform/dx_graphics.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "present/text/text_codes.h"
#include "present/text/text_object.h"
#include "present/text/text_resources.h"
#include "present/text/text_walk.h"

namespace {
// Marks that no spacing code has been seen, which makes LineBreak use the spacing from the
// settings.
constexpr int kNoLineSpacing = -1000000;
constexpr int kColourType = 12;  // system database type of the text colours
}  // namespace

// An empty source draws nothing. When the source changed, or nothing has been shown yet, the
// reveal state restarts. The walk then runs once; with draw false it only lays out, filling the
// line records that Measure and alignment read.
void TextObject::Render(bool draw, double angle, double zoomX, double zoomY) {
  if (sourceText.empty()) return;
  if (sourceText != previousText || shownText.empty()) Restart();
  TextWalk walk(*this, draw, angle, zoomX, zoomY);
  walk.Run();
}

// Each walk starts again from the top of the text, so the pen, colour, font, edge, shadow and
// skipped bytes on the text are reset here. The colour table is rebuilt only after
// RequestFontRefresh.
TextWalk::TextWalk(TextObject& text, bool draw, double angle, double zoomX, double zoomY)
    : t_(text), draw_(draw), angle_(angle), zoomX_(zoomX), zoomY_(zoomY), lineSpacingOverride_(kNoLineSpacing) {
  TextResources& res = gTextResources;
  version_ = gBasicData.Value(15);
  // Before version_ 230, any rotation is ignored.
  if (version_ < 230) angle_ = 0;
  // The render scale is either 200 or 100 percent, and both zooms are multiplied by it.
  renderScale_ = res.renderScalePercent == 200 ? 200 : 100;
  double f = renderScale_ / 100.0;
  zoomY_ *= f;
  zoomX_ *= f;
  colourCount_ = std::max(0, gSystemDatabase.GetDataCount(kColourType));
  if (t_.fontRefresh) {
    t_.fontRefresh = false;
    for (int i = 0; i < 4; ++i) res.FontHandleCache[i].resize(80, 0);
    t_.colourTable.assign(static_cast<size_t>(colourCount_), 0);
    int fields = gSystemDatabase.GetFieldCount(kColourType);
    for (int i = 0; i < colourCount_; ++i) {
      auto channel = [&](int field) {
        // A field beyond the record's field count reads as 0, and each channel is clamped to 0 to
        // 255.
        return field < fields ? std::clamp(gSystemDatabase.GetInt(kColourType, i, field), 0, 255) : 0;
      };
      t_.colourTable[static_cast<size_t>(i)] = static_cast<int>(DxColorValue(channel(0), channel(1), channel(2)));
    }
  }
  thickness_ = GetFontDrawParameter();
  t_.position = 0;
  t_.colourIndex = 0;
  t_.fontSlot = 0;
  t_.edgeSize = 0;
  t_.fontSize = ClampFontSize(gSystemState.textFontSize);
  t_.edgeColourIndex = -1;
  t_.shadowColourIndex = -1;
  res.GetFontHandle(t_.fontSlot, t_.fontSize, thickness_, t_.edgeSize, -1);
  t_.penX = t_.penY = t_.lineIndex = 0;
  t_.skippedBytes = 0;
  // scaleDivisor is twice drawScale, halved at render scale 200: draw scale 2 gives 4, or 2 at 200
  // percent. With the legacy layout, verticalFactor_ starts at 2 instead.
  t_.scaleDivisor = 2 * std::max(1, gScreenFacts.drawScale);
  verticalFactor_ = gScreen.legacyTextLayout == 1 ? 2 : t_.scaleDivisor;
  if (renderScale_ == 200) {
    t_.scaleDivisor /= 2;
    verticalFactor_ /= 2;
  }
  smoothing_ = res.defaultSmoothing;
  shadowOffset_ = gSystemState.textShadowOffset;
  spacing10_ = gBasicData.Setting(10);
  int scale = std::max(1, gScreenFacts.drawScale);
  // The screen size is rounded down to a multiple of drawScale and is used only for culling.
  screenW_ = gScreenFacts.width / scale * scale;
  screenH_ = gScreenFacts.height / scale * scale;
}

void TextWalk::Run() {
  while (!stopped_ && static_cast<size_t>(t_.position) < t_.shownText.size()) {
    if (!Step()) break;
  }
}

bool TextWalk::Step() {
  const std::string& text = t_.shownText;
  size_t start = static_cast<size_t>(t_.position);
  // While a short wait counts down, the walk stops at the byte just past the wait code, so the
  // text after it stays hidden.
  if (t_.waitCounter > 0 && static_cast<int64_t>(start) >= static_cast<int64_t>(t_.waitPosition) - 1) return false;
  unsigned char lead = static_cast<unsigned char>(text[start]);
  size_t codeLength = 0;
  if (lead == 0x01) {
    codeLength = ControlCodeLength(text, start);
    if (codeLength == 0) return false;  // a code cut at the end of the text ends the walk
  }
  // A control code moves just one byte here; ActOnCode moves the position over the rest of it.
  size_t n = lead == 0x01 ? 1 : Utf8CharLength(text, start);
  t_.position = static_cast<int>(start + n);
  // A character longer than two bytes counts as two reveal units, and its other bytes count as
  // skipped: a three-byte character adds 1.
  t_.skippedBytes += static_cast<int>(n > 2 ? n - 2 : 0);
  // A drawing walk stops at the first byte beyond the revealed count plus the skipped bytes.
  // Inside an instant section, it raises revealed to keep up instead.
  if (draw_) {
    int64_t shown = static_cast<int64_t>(t_.position) - t_.skippedBytes;
    if (instantSection_) {
      if (static_cast<double>(shown) > t_.revealed) t_.revealed = static_cast<double>(shown);
    } else if (t_.position > static_cast<int64_t>(static_cast<int>(t_.revealed)) + t_.skippedBytes) {
      return false;
    }
  }
  // While paused, the walk does not go past the position of the key wait.
  if (t_.paused && t_.pausePosition < t_.position) return false;
  if (lead == 0x01) {
    if (codeLength == 1) {  // no code: the stray 0x01 is skipped alone
      t_.skippedBytes += 1;
      return true;
    }
    return ActOnCode(start, codeLength);
  }
  // '\r' is dropped and '\n' breaks the line; every other character is a glyph.
  if (lead == '\n') {
    LineBreak();
  } else if (lead != '\r') {
    Glyph(std::string_view(text).substr(start, n), static_cast<int>(std::min<size_t>(n, 2)));
  }
  return !stopped_;
}

// The code byte sits at start + 2 and is followed by length − 3 argument bytes; n is the argument
// as ControlCodeArgument reads it.
bool TextWalk::ActOnCode(size_t start, size_t length) {
  const std::string& text = t_.shownText;
  unsigned char code = static_cast<unsigned char>(text[start + 2]);
  int n = ControlCodeArgument(text, start);
  int args = static_cast<int>(length) - 3;
  t_.position = static_cast<int>(start + 3);
  // The icon, image and ruby codes count their bytes by their own rules.
  bool ownRules = code == kCodeIcon || code == kCodeIconNearest || code == kCodeRuby;
  // The three code bytes count as skipped, except for ruby, which Ruby counts by version_. Icon
  // arguments are stepped over in their case below without being skipped, so they count as reveal
  // units.
  if (code != kCodeRuby) t_.skippedBytes += 3;
  if (!ownRules) {
    t_.position += args;
    t_.skippedBytes += args;
  }
  switch (code) {
    case kCodeBackslash: Glyph("\\", 2); break;
    // The colour index is capped at colourCount_ − 1, so with no colours it is at most -1.
    case kCodeColour: t_.colourIndex = std::min(n, colourCount_ - 1); break;
    case kCodeFontSize:
      t_.fontSize = ClampFontSize(n);
      lineHeight_ = std::max(lineHeight_, t_.fontSize);
      break;
    case kCodeLineHeight: lineHeight_ = n; break;
    case kCodeEdgeOn: t_.edgeSize = 1; break;
    case kCodeEdgeOff: t_.edgeSize = 0; break;
    case kCodeLetterSpacing: letterSpacing_ = n; break;
    case kCodeRuby: return Ruby();
    case kCodeInstantEnd: instantSection_ = false; break;
    case kCodeSpeed:
      ++elementCount_;
      // A speed of 0 or 65535 selects the default speed, and the speed never drops below 1.
      if (draw_) t_.speed = std::max(1.0, static_cast<double>(n == 0 || n == 65535 ? gSystemState.defaultTextSpeed : n));
      break;
    case kCodeShortWait:
      if (draw_ && t_.position > t_.waitPosition) {
        // Sets a wait of 16 counter units, which Reveal counts down by the frame divisor. Because
        // waitPosition is one past the code, Step halts right here.
        t_.waitCounter = 16;
        t_.waitPosition = t_.position + 1;
      }
      break;
    case kCodeKeyWait:
      // Key waits are ignored in choice mode, and each one sets the pause only when the walk first
      // moves past the previous pause position.
      if (draw_ && t_.position > t_.pausePosition && !t_.choiceMode) {
        t_.pausePosition = t_.position;
        t_.paused = true;
      }
      break;
    case kCodeCloseWhenShown:
      if (draw_) t_.closeWhenShown = true;
      break;
    case kCodeFontSlot: t_.fontSlot = std::clamp(n, 0, 3); break;
    case kCodeLineSpacing: lineSpacingOverride_ = n; break;
    case kCodeAlignLeft: alignment_ = 0; break;
    case kCodeAlignCentre: alignment_ = 1; break;
    case kCodeAlignRight: alignment_ = 2; break;
    case kCodeIcon:
    case kCodeIconNearest:
      t_.position += args;
      Icon(n, code == kCodeIconNearest);
      break;
    case kCodeImage:
    case kCodeImageNearest: Image(code == kCodeImageNearest); break;
    case kCodeMoveX:
    case kCodeMoveY:
    case kCodePenX:
    case kCodePenY: PenCode(code, n); break;
    case kCodeSmoothOn: smoothing_ = 1; break;
    case kCodeSmoothOff: smoothing_ = 0; break;
    case kCodeInstantStart: instantSection_ = true; break;
    case kCodeEdgeColour: t_.edgeColourIndex = n; break;
    case kCodeEdgeWidth: t_.edgeSize = std::min(n, 9); break;
    case kCodeShadowColour: t_.shadowColourIndex = n; break;
    case kCodeIconScale: iconScale_ = n; break;
    // The line-start argument, like the pen arguments, is scaled by 100 / renderScale_, so it is
    // halved at 200 percent.
    case kCodeLineStartX: lineStartX_ = n * 100 / renderScale_; break;
    case kCodeFontSizeChange:
      t_.fontSize = ClampFontSize(SaturateInt(static_cast<int64_t>(t_.fontSize) + n));
      lineHeight_ = std::max(lineHeight_, t_.fontSize);
      break;
    case kCodeShadowOn: shadowOffset_ = std::max(1, gSystemState.textShadowOffset); break;
    case kCodeShadowOff: shadowOffset_ = 0; break;
    default: break;  // an unknown code byte: the whole code is stepped over
  }
  return !stopped_;
}

void TextWalk::PenCode(unsigned char code, int n) {
  // MoveX and MoveY add the scaled argument to the pen; PenX and PenY set it.
  int v = n * 100 / renderScale_;
  switch (code) {
    case kCodeMoveX: t_.penX = SaturateInt(static_cast<int64_t>(t_.penX) + v); break;
    case kCodeMoveY: t_.penY = SaturateInt(static_cast<int64_t>(t_.penY) + v); break;
    case kCodePenX: t_.penX = v; break;
    default:
      t_.penY = v;
      // From version_ 220, setting penY also clears the line height, so the next break falls back
      // to the font size.
      if (version_ >= 220) lineHeight_ = 0;
      break;
  }
  // Up to version_ 202, pen codes count as elements, which lets a following line break move down.
  if (version_ <= 202) ++elementCount_;
  if (!draw_) t_.UpdateLineMetrics(lineHeight_);
}

// Moves the pen to lineStartX_ and down by the line height in pixels, then adds line spacing when
// the line has a non-zero recorded height. The next line then starts with the font size as its
// height, or with 0 in choice mode.
void TextWalk::LineBreak() {
  t_.penX = lineStartX_;
  int sd = t_.scaleDivisor;
  // Up to version_ 202, a break before any element does not move down.
  if (version_ > 202 || elementCount_ != 0) {
    if (!t_.choiceMode && lineHeight_ == 0 && version_ > 202) lineHeight_ = t_.fontSize;
    t_.penY = SaturateInt(static_cast<int64_t>(t_.penY) + static_cast<int64_t>(sd) * lineHeight_ / 2);
  }
  size_t line = static_cast<size_t>(std::max(0, t_.lineIndex));
  if (t_.choiceMode && t_.lineHeights.size() < line + 1) t_.lineHeights.resize(line + 1, 0);
  if (line < t_.lineHeights.size() && t_.lineHeights[line] != 0) {
    // The spacing is setting 11 (setting 12 in choice mode) or the spacing code, scaled by setting
    // 0 (capped at 32) over 32 and by scaleDivisor / 2. For example, spacing 8, setting 0 of 16
    // and scaleDivisor 4 add 8.
    int64_t tile = std::min(gBasicData.SettingUnsigned(0), 32);
    int64_t spacing = gBasicData.Setting(t_.choiceMode ? 12 : 11);
    int64_t add = lineSpacingOverride_ == kNoLineSpacing ? (spacing * tile / 32) * sd / 2
                                                        : ((static_cast<int64_t>(sd) * lineSpacingOverride_ / 2) * tile) / 32;
    t_.penY = SaturateInt(t_.penY + add);
  }
  t_.lineIndex = SaturateInt(static_cast<int64_t>(t_.lineIndex) + 1);
  lineHeight_ = 0;
  if (!t_.choiceMode) {
    lineHeight_ = t_.fontSize;
    size_t need = static_cast<size_t>(t_.lineIndex) + 1;
    if (t_.lineHeights.size() < need) t_.lineHeights.resize(need, 0);
    // Layout walks record the new line's height in pixels ahead of time; drawing walks leave the
    // layout records alone.
    if (!draw_) t_.lineHeights[need - 1] = sd * t_.fontSize / 2;
  }
}
