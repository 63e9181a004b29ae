/*
 * Keeps the reveal state and the per-line layout records of a TextObject, and the font-size
 * clamping that all text drawing uses. Restart resets the reveal state whenever the source text
 * changes. Reveal then moves the revealed count forward each frame by speed scaled with the frame
 * divisor. IsFullyShown and FinishesThisFrame compare that count, plus the skipped bytes, with the
 * length of the shown text. Measure runs a Render that only lays out, then folds the records
 * UpdateLineMetrics wrote during that walk into one width and one height.
 */
#include "present/text/text_object.h"

#include <algorithm>
#include <climits>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "platform/dx_graphics.h"
#include "state/system_state.h"

// ClampFontSize reads only platformId from this record, and its default of 2 makes the non-NT
// remapping tables inactive.
OsVersionInfo gOsVersion;

namespace {
// Bounds revealed in both directions, so the count stays far inside the int range that
// IsFullyShown and Step truncate it to.
constexpr double kRevealLimit = 50000000.0;
}  // namespace

TextObject::TextObject() {
  DxSetDefaultFontKind(kDxFontAntialias);
  DxSetDefaultFontWeight(5);
}

void TextObject::Restart() {
  previousText = sourceText;
  lineWidths.clear();
  lineTops.clear();
  lineHeights.clear();
  maxLinePixelWidth = 0;
  // With instant set, the count starts at 1000000, so the first drawing walk shows every byte up
  // to that many.
  revealed = instant ? 1000000.0 : 0.0;
  shownText = sourceText;
  waitPosition = waitCounter = pausePosition = skippedBytes = 0;
  paused = false;
  closeWhenShown = false;
  reportedKeys.clear();
  // If the three-byte sequence occurs at p, speed is capped so that one Reveal step covers every
  // byte up to and including its first byte. For example, p = 9 with divisor 1 gives a cap of 300,
  // so a speed of 480 becomes 300. The floor of 1 keeps the speed positive.
  size_t p = shownText.find(std::string_view("\x01\x06\x0c", 3));
  if (p != std::string::npos) {
    double cap = static_cast<double>(p + 1) * 30.0 / std::max(1, gScreenFacts.frameDivisor);
    speed = std::max(1.0, std::min(speed, cap));
  }
}

void TextObject::Reveal() {
  if (!paused && waitCounter <= 0) {
    // A negative speed (a script's value) never reveals; the count stays within its range.
    revealed = std::clamp(revealed + gScreenFacts.frameDivisor * speed / 30.0, -kRevealLimit, kRevealLimit);
  }
  // The wait counts down only while it is at least 1, and the reveal above stays frozen until it
  // drops to 0.
  if (waitCounter >= 1) waitCounter = std::max(INT_MIN + 100, waitCounter - gScreenFacts.frameDivisor);
}

bool TextObject::IsFullyShown() const {
  // Skipped bytes (code bytes and the part of a character beyond two bytes) count as shown, so
  // revealed is compared in reveal units and not in raw bytes.
  return static_cast<int64_t>(static_cast<int>(revealed)) + skippedBytes >= static_cast<int64_t>(shownText.size());
}

bool TextObject::FinishesThisFrame() const {
  // Checks whether the count from one Reveal step ago, plus one, already reaches the end. With
  // size 20, no skipped bytes and a step of 8, a revealed count of 27 gives 20 (true) and 26 gives
  // 19 (false).
  double shown = static_cast<double>(static_cast<int>(revealed)) + skippedBytes - gScreenFacts.frameDivisor * speed / 30.0 + 1.0;
  return shown >= static_cast<double>(shownText.size());
}

void TextObject::Measure(int& width, int& height) {
  // A layout walk at zoom 1 refills the line records. Width is the widest line in text units, and
  // height is the lowest line bottom, which is top plus height.
  Render(false, 0, 1, 1);
  width = 0;
  height = 0;
  for (int w : lineWidths) width = std::max(width, w);
  size_t lines = std::min(lineTops.size(), lineHeights.size());
  for (size_t i = 0; i < lines; ++i) {
    int64_t bottom = static_cast<int64_t>(lineTops[i]) + lineHeights[i];
    height = std::max(height, static_cast<int>(std::clamp<int64_t>(bottom, INT_MIN, INT_MAX)));
  }
}

void TextObject::UpdateLineMetrics(int lineHeight) {
  size_t need = static_cast<size_t>(std::max(0, lineIndex)) + 1;
  for (std::vector<int>* list : {&lineWidths, &lineTops, &lineHeights, &linePixelWidths}) {
    if (list->size() < need) list->resize(need, 0);
  }
  size_t i = need - 1;
  int divisor = std::max(1, scaleDivisor);
  // Converts penX from glyph pixels to text units: penX 90 with divisor 4 gives 45. A line keeps
  // only its widest point, and it stores that point's pixel width for AlignOffset.
  int w = static_cast<int>(static_cast<int64_t>(penX) * 2 / divisor);
  if (lineWidths[i] < w) {
    lineWidths[i] = w;
    linePixelWidths[i] = penX;
    maxLinePixelWidth = std::max(maxLinePixelWidth, penX);
  }
  // Top and height are overwritten on each call, so a line ends up with the values of the last
  // element placed on it.
  lineTops[i] = static_cast<int>(static_cast<int64_t>(penY) * 2 / divisor);
  lineHeights[i] = lineHeight;
}

int TextObject::ColourByIndex(int n) const {
  if (n >= 0 && static_cast<size_t>(n) < colourTable.size()) return colourTable[static_cast<size_t>(n)];
  // Any index outside the table, including the -1 defaults for the edge and shadow colours, gives
  // the value built from 0, 0, 0.
  return static_cast<int>(DxColorValue(0, 0, 0));
}

int GetFontDrawParameter() { return gSystemState.fontThickness; }

int ClampFontSize(int size) {
  int v = size;
  // When basic data value 15 is below 220, sizes get a lower cap (80 or 128) and, at draw scale 1,
  // a floor of 7 instead of 4.
  bool old = gBasicData.Value(15) < 220;
  bool notNt = gOsVersion.platformId < 2;
  auto remap = [&](std::initializer_list<std::pair<int, int>> pairs) {
    for (auto [from, to] : pairs) {
      if (v == from) {
        v = to;
        break;
      }
    }
  };
  // At draw scale 2 or more, the size is kept at 2 or above, remapped on non-NT, then capped at
  // 128 / drawScale. At scale 2, for example, a request of 100 becomes 64.
  if (gScreenFacts.drawScale >= 2) {
    if (old) v = std::min(v, 80);
    v = std::max(v, 2);
    if (notNt) remap({{4, 3}, {5, 6}, {9, 8}, {11, 10}, {13, 12}});
    return std::min(v, 128 / gScreenFacts.drawScale);
  }
  int lower = 4;
  if (old) {
    v = std::min(v, 128);
    lower = 7;
  }
  v = std::max(v, lower);
  // Otherwise the size is clamped between the floor and 128. For example, a request of 5 with
  // value 15 below 220 becomes 7, and on non-NT a request of 8 becomes 7.
  if (notNt) remap({{8, 7}, {10, 9}, {11, 9}, {13, 12}, {18, 17}, {22, 21}, {26, 25}});
  return std::min(v, 128);
}
