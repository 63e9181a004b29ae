// Draws one character's sheet cell with its shadow, overlays, opacity, blend and colour effects,
// zoomed with the map's view. Sheet sizes, facings and script values may be anything: every cell
// is checked against its cache entry before it is drawn.
#include "map/character_sprite.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/game_settings.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"

namespace {

// Counts the handles in a cache entry, or returns 0 when the entry does not exist. The cell range
// checks in Draw therefore fail for a sheet that is missing.
int CountOf(int entry) {
  const std::vector<int>* e = gGraphicsCache.HandlesAt(entry);
  return e ? static_cast<int>(e->size()) : 0;
}
// Returns one handle of a cache entry, or -1 for a missing entry or an element outside it. Element
// 0 serves as the whole sheet (see SizeOf and drawParts), and cells are numbered from 1.
int HandleOf(int entry, int element) {
  const std::vector<int>* e = gGraphicsCache.HandlesAt(entry);
  if (!e || element < 0 || element >= static_cast<int>(e->size())) return -1;
  return (*e)[static_cast<size_t>(element)];
}
// Sizes element 0 of an entry. On a missing entry or a failed size call, w and h stay 0, so the
// later cell divisions yield 0 rather than stale sizes.
bool SizeOf(int entry, int* w, int* h) {
  *w = *h = 0;
  int whole = HandleOf(entry, 0);
  return whole >= 0 && DxGetImageSize(whole, w, h) == 0;
}
// Patterns per facing are 5 when basic setting 7 is 5, and 3 otherwise.
int Patterns() { return gBasicData.Setting(7) == 5 ? 5 : 3; }
// With 3 patterns, kind 1 gives 4 columns, kind 2 gives 6 and kind 0 gives 3. Diagonal sheets
// double these to 8, 12 and 6. Kind -1 is always one column, whatever the diagonal flag.
int SheetColumns(int kind, bool diagonal, int patterns) {
  int straight = kind == 1 ? patterns + 1 : kind == 2 ? 2 * patterns : kind == -1 ? 1 : patterns;
  return kind == -1 ? 1 : diagonal ? 2 * straight : straight;
}
// Row of a facing on its half of the sheet, and whether it is a diagonal.
int RowOf(int direction, bool diagonal, bool* isDiagonal) {
  *isDiagonal = false;
  // The four straight facings take rows 0 to 3 in both layouts.
  switch (direction) {
    case 2: return 0;
    case 4: return 1;
    case 6: return 2;
    case 8: return 3;
    default: break;
  }
  // Without diagonal sheets, every other direction falls back to row 0 and is treated as straight.
  if (!diagonal) return 0;
  *isDiagonal = direction == 1 || direction == 3 || direction == 7 || direction == 9;
  // Diagonals reuse the straight rows (1 row 0, 3 row 1, 7 row 2, 9 row 3) and are drawn from the
  // right half of the sheet, because CellOf then adds cols/2.
  switch (direction) {
    case 3: return 1;
    case 7: return 2;
    case 9: return 3;
    default: return 0;
  }
}

}  // namespace

// Cells are 1-based and row-major. Example: kind 0, cols 3, direction 4 (row 1), pattern 2 gives 3
// + 3 = 6. For direction 3 with diagonal sheets (cols 6, pattern 0), the result is 6 + 1 + 3 = 10.
// Kind 1 uses column 1 when still and pattern+2 when animating, while kind 2 shifts by one block
// of patterns when animating. The sum is computed in 64 bits and then saturated.
int CharacterSprite::CellOf(int kind, int direction, bool diagonal, int pattern, bool animating, int cols, int patterns) {
  bool isDiagonal = false;
  const int64_t row = RowOf(direction, diagonal, &isDiagonal);
  int64_t c = row * cols;
  if (kind == 1) c += animating ? int64_t{pattern} + 2 : 1;
  else if (kind == 2) c += (animating ? patterns : 0) + int64_t{pattern} + 1;
  else c += int64_t{pattern} + 1;
  if (isDiagonal) c += cols / 2;
  return SaturateInt(c);
}

// Resolves the kind and index against the live player, follower list and event list on every call.
// An index past the current list yields null, so Draw simply does nothing for a character that is
// gone.
Game_Character* CharacterSprite::Character() const {
  switch (characterKind) {
    case 1: return &gPlayer;
    case 2:
      if (characterIndex >= 0 && static_cast<size_t>(characterIndex) < gPlayer.followers.size())
        return &gPlayer.followers[static_cast<size_t>(characterIndex)];
      return nullptr;
    case 3:
      if (characterIndex >= 0 && static_cast<size_t>(characterIndex) < gGameMap.events.size())
        return &gGameMap.events[static_cast<size_t>(characterIndex)];
      return nullptr;
    default: return nullptr;
  }
}

// Resets every field, then matches the pointer by address: the player first, then the followers,
// then the events, which are searched only when no follower matched. A pointer found nowhere
// leaves kind 0. The back pointer is set only when the character resolves.
void CharacterSprite::Construct(const Game_Character* character) {
  *this = CharacterSprite();
  columns = 6;
  if (character == &gPlayer) {
    characterKind = 1;
  } else if (character) {
    for (size_t i = 0; i < gPlayer.followers.size(); ++i)
      if (character == &gPlayer.followers[i]) characterKind = 2, characterIndex = static_cast<int>(i);
    for (size_t i = 0; i < gGameMap.events.size() && characterKind == 0; ++i)
      if (character == &gGameMap.events[i]) characterKind = 3, characterIndex = static_cast<int>(i);
  }
  if (Game_Character* c = Character()) c->sprite = this;
  Draw();
}

// Runs three stages, each with its own change test. The base sheet reloads when the tile, name or
// kind changed or a reload is requested. The shadow reloads when the base was just loaded or the
// chip setting changed. Overlays are handled only while the character's graphicsChanged flag is
// set. A failed base or grid overlay load sets loadFailed and returns early.
void CharacterSprite::LoadChip() {
  Game_Character* ch = Character();
  if (!ch) return;
  const int P = Patterns();
  // A non-positive tile size falls back to 32, so tile cells and the later divisions have a size.
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const bool diagonal = ch->diagonalGraphics != 0;
  const bool base = gScreen.eventGraphicsReload || tileId != ch->tileGraphic || graphicName != ch->graphicName ||
                    sheetKind != ch->sheetKind;
  bool sheetLoaded = false;
  if (base) {
    tileId = ch->tileGraphic;
    graphicName = ch->graphicName;
    // A tile graphic draws from the map's first tile image in ts by ts cells. Tile 0 is cell 1
    // because cells are 1-based.
    if (tileId >= 0) {
      const std::string tiles = gGameMap.tileImageNames.empty() ? std::string() : gGameMap.tileImageNames[0];
      LoadGraphicCached(ts, ts, 1, tiles);
      image = gGraphicsCache.Find(tiles);
      cell = tileId + 1;
      cellWidth = cellHeight = ts;
      halfWidth = ts / 2;
      columns = 8;
    } else if (graphicName.empty()) {
      sheetKind = 0;
      columns = 2 * P;
      image = shadowImage = -1;
    } else {
      sheetKind = ch->sheetKind;
      columns = SheetColumns(sheetKind, diagonal, P);
      bool ok = sheetKind == -1 ? LoadGraphicCached(1, 1, 0, graphicName) : LoadGraphicCached(columns, 4, 0, graphicName);
      if (!ok) {
        loadFailed = true;
        return;
      }
      image = gGraphicsCache.Find(graphicName);
      int w = 0, h = 0;
      SizeOf(image, &w, &h);
      // Cells are the sheet size divided by its grid. Example: a 288x256 sheet with 6 columns
      // gives 48x64 cells and a halfWidth of 24.
      cellWidth = sheetKind == -1 ? w : w / columns;
      cellHeight = sheetKind == -1 ? h : h / 4;
      halfWidth = cellWidth / 2;
      sheetLoaded = true;
    }
  }
  // The cell size is copied to the character on every call, even when nothing was reloaded.
  ch->chipWidth = cellWidth;
  ch->chipHeight = cellHeight;

  // The shadow number comes from the first chip setting, or 0 when there is none. It is stored on
  // the character so the shadow reloads only when the number changes, and 255 means no shadow.
  const int shadowNumber = ch->chipSettings.empty() ? 0 : ch->chipSettings[0];
  if (sheetLoaded || (ch->loadedChipSetting != shadowNumber && !ch->graphicName.empty())) {
    ch->loadedChipSetting = static_cast<int16_t>(shadowNumber);
    // The shadow grid has P columns, or 2P with diagonal sheets, and always 4 rows, whatever the
    // sheet kind.
    shadowColumns = diagonal ? 2 * P : P;
    shadowImage = -1;
    // A shadow loads only when basic setting 5 is 1. An empty database name or a failed load
    // leaves shadowImage at -1 without failing the sprite.
    if (shadowNumber != 255 && gBasicData.Setting(5) == 1) {
      std::string name = gSystemDatabase.GetString(9, shadowNumber, 0);
      if (!name.empty() && LoadGraphicCached(shadowColumns, 4, 0, name)) {
        shadowImage = gGraphicsCache.Find(name);
        int w = 0, h = 0;
        SizeOf(shadowImage, &w, &h);
        shadowHalfWidth = (w / shadowColumns) / 2;
        shadowCellHeight = h / 4;
      }
    }
  }

  // When the base reloaded, a reload was requested or the overlay count changed, every slot is
  // reset. Otherwise only slots whose name differs from the stored one are reloaded.
  if (!ch->graphicsChanged) return;
  const size_t count = ch->extraGraphics.size();
  const bool all = base || gScreen.eventGraphicsReload || overlayNames.size() != count;
  if (all) {
    overlayImages.assign(count, -1);
    overlayNames.assign(count, std::string());
    overlayHalfWidths.assign(count, 0);
    overlayCellHeights.assign(count, 0);
    overlayCellWidths.assign(count, 0);
  }
  const int rows = sheetKind == -1 ? 1 : 4;
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = ch->extraGraphics[i];
    if (!all && name == overlayNames[i]) continue;
    overlayNames[i] = name;
    overlayImages[i] = -1;
    if (name.empty()) continue;
    // For a grid sheet, a failed overlay fails the whole sprite. For kind -1, that slot just stays
    // empty.
    bool ok = sheetKind == -1 ? LoadGraphicCached(1, 1, 0, name) : LoadGraphicCached(columns, 4, 0, name);
    if (!ok) {
      if (sheetKind != -1) {
        loadFailed = true;
        return;
      }
      continue;
    }
    int entry = gGraphicsCache.Find(name);
    int w = 0, h = 0;
    SizeOf(entry, &w, &h);
    // An overlay must match the base sheet's full size exactly. Example: 48x64 cells in 6 columns
    // need a 288x256 overlay. On a mismatch the name is cleared on both the character and the
    // sprite, so it is not retried until it is set again.
    const int64_t baseW = int64_t{cellWidth} * (sheetKind == -1 ? 1 : columns), baseH = int64_t{cellHeight} * rows;
    if (w != baseW || h != baseH) {
      ShowErrorOverlay(true,
                       FormatText(LookupMessage("重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"),
                                  {std::to_string(w), std::to_string(h), std::to_string(baseW), std::to_string(baseH)}),
                       name, DescribeProcessingPoint());
      ch->extraGraphics[i].clear();
      overlayNames[i].clear();
      continue;
    }
    overlayImages[i] = entry;
    overlayCellWidths[i] = sheetKind == -1 ? w : w / columns;
    overlayCellHeights[i] = sheetKind == -1 ? h : h / 4;
    overlayHalfWidths[i] = overlayCellWidths[i] / 2;
  }
  // The flag is cleared only after every overlay was handled; the early failure returns leave it
  // set.
  ch->graphicsChanged = 0;
}

// Draws unstretched only when the scale is 1 and the size equals the base cell. Otherwise the
// image is stretched to x..x+w and y..y+h, each multiplied by scale.
void CharacterSprite::DrawFigure(int handle, int x, int y, int w, int h, int scale) const {
  if (handle < 0) return;
  if (scale == 1 && w == cellWidth && h == cellHeight) {
    DxDrawImageAt(x, y, handle, 1);
    return;
  }
  DxDrawImageStretched(SaturateInt(int64_t{x} * scale), SaturateInt(int64_t{y} * scale), SaturateInt((int64_t{x} + w) * scale),
                       SaturateInt((int64_t{y} + h) * scale), handle, 1);
}

// Draw loads the sheets, picks the cell, sets opacity and blend, culls, and then draws the shadow,
// base and overlays. With a colour effect it draws everything a second time additively, and
// finally reapplies the screen tone.
void CharacterSprite::Draw() {
  Game_Character* ch = Character();
  if (!ch) return;
  LoadChip();
  // The back pointer is set again on each draw, because the character object may have been
  // replaced since Construct.
  ch->sprite = this;
  if (loadFailed) return;
  gScreenMask.SetMaskEnabled(ch->masked);
  const int P = Patterns();
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const int S = gScreenFacts.drawScale > 0 ? gScreenFacts.drawScale : 1;
  const bool animating = ch->IsBusy() || ch->animateAlways == 1;
  const int count = CountOf(image);
  if (tileId < 0) {
    if (sheetKind == -1) {
      cell = 1;
    } else {
      const bool diagonal = ch->diagonalGraphics != 0;
      cell = CellOf(sheetKind, ch->direction, diagonal, ch->pattern, animating, columns, P);
      bool isDiagonal = false;
      const int row = RowOf(ch->direction, diagonal, &isDiagonal);
      // The shadow cell uses the shadow sheet's own column count and ignores kind offsets.
      // Example: P 3, direction 6 (row 2), pattern 1 gives 6 + 1 + 1 = 8.
      shadowCell = SaturateInt(int64_t{row} * shadowColumns + ch->pattern + 1 + (isDiagonal ? shadowColumns / 2 : 0));
      // A fixed pattern from 1 to count-1 overrides the computed cell. Values outside that range
      // are ignored.
      if (ch->fixedPattern >= 1 && ch->fixedPattern < count) cell = ch->fixedPattern;
    }
  }

  // The tween of the character's zoom is added to the opacity as it always was; the sum is then
  // held to what a blend parameter can be.
  const int64_t tween = int64_t{ch->zoomTarget} - (int64_t{ch->zoomTarget} - ch->zoomStart) * ch->zoomRemaining /
                                                        std::max(ch->zoomDuration, 1);
  // The tween is zoomTarget - (zoomTarget - zoomStart) * remaining / duration. For example, target
  // 100, start 0 and 5 of 10 frames remaining give 50. The opacity, capped at 255 minus the
  // soft-mode flag, plus the tween is clamped to 0..255. At 0 nothing is drawn.
  const int O = SaturateInt(std::clamp<int64_t>(std::min<int64_t>(ch->opacity, 255 - gGameSettings.softModeFlag) + tween, 0, 255));
  if (O == 0) return;
  // A bush is a semi-transparent floor under a character that is not jumping and has height 0 or
  // less. In that case q is 3, dividing the opacity used for the lower part.
  const bool bush = gGameMap.IsSemiTransparentFloorAt(ch->x, ch->y) && ch->jumpCount == 0 && ch->height <= 0;
  const int q = bush ? 3 : 1;
  // Blend modes 0 to 3 select engine modes. Only an opaque mode 0 outside a bush uses engine mode
  // 0. Other values leave the previous blend in place.
  switch (ch->blendMode) {
    case 0:
      if (O == 255 && !bush) DxSetBlendMode(0, 255);
      else DxSetBlendMode(1, O / q);
      break;
    case 1: DxSetBlendMode(2, O / q); break;
    case 2: DxSetBlendMode(3, O / q); break;
    case 3: DxSetBlendMode(11, O / q); break;
    default: break;
  }
  bool anyOverlay = false;
  for (int e : overlayImages) anyOverlay = anyOverlay || e >= 0;
  if (image == -1 && !anyOverlay) return;
  // A base cell outside its cache entry skips the whole figure, overlays and shadow included.
  if (image >= 0 && (cell < 1 || cell >= count)) return;

  // Positions are zoomed around the view point: X + (X - cx) * (z - 100) / 100. Example: z 200, cx
  // 160 and X 200 give 240.
  const int64_t z = gGameMap.viewZoom;
  const int64_t cx = gGameMap.viewX, cy = gGameMap.viewY;
  int64_t X = int64_t{ch->ScreenX(true)} + gGameMap.mapShakeX;
  int64_t Y = int64_t{ch->ScreenY(true)} + gGameMap.mapShakeY;
  int64_t F = int64_t{ch->ScreenSortY()} + gGameMap.mapShakeY;
  X += (X - cx) * (z - 100) / 100;
  Y += (Y - cy) * (z - 100) / 100;
  F += (F - cy) * (z - 100) / 100;
  auto zoomed = [&](int v) { return SaturateInt(int64_t{v} * z / 100); };
  const int cw = zoomed(cellWidth), chh = zoomed(cellHeight), hw = zoomed(halfWidth);
  // Culls a figure lying more than a tile past the screen, measured in unscaled units (width / S).
  // The sort foot F may lie up to four tiles above the top.
  if (!(X + cw >= -ts && X - cw <= gScreenFacts.width / S + ts && F >= -4 * ts && Y - chh <= gScreenFacts.height / S + ts)) return;
  // The system value offset is added after culling, so the cull does not see it.
  Y += gSystemState.systemValue49;
  F += gSystemState.systemValue49;
  const int x = SaturateInt(X), y = SaturateInt(Y), f = SaturateInt(F);

  // The shadow cell is clamped to 1..count-1. Its inset grows with height. Example: height 40 and
  // zoomed half width 16 give dx = 10 and dy = 5, so a 12-wide shadow ends dy above the foot.
  if (shadowImage >= 0 && gBasicData.Setting(5) == 1) {
    const int sc = std::min(std::max(shadowCell, 1), CountOf(shadowImage) - 1);
    const int handle = HandleOf(shadowImage, sc);
    if (handle >= 0 && sc >= 1) {
      const int h = std::max(ch->height, 0), w2 = zoomed(shadowHalfWidth), sh = zoomed(shadowCellHeight);
      const int dx = std::min(h / 4, w2 * 4 / 5), dy = std::min(h / 8, w2 / 2);
      DxDrawImageStretched(SaturateInt((int64_t{x} - w2 + dx) * S), SaturateInt((int64_t{f} - sh + dy) * S),
                           SaturateInt((int64_t{x} + w2 - dx) * S), SaturateInt((int64_t{f} - dy) * S), handle, 1);
    }
  }

  // Colour effect: per channel offset in brightness steps.
  int offset[3] = {0, 0, 0};
  // fr is flash progress in thousandths; for example, count 5 of duration 10 gives 500. Blink mode
  // 0 uses |phase - period| / period, mode 1 uses (period - phase) / period, and other modes reuse
  // fr. Each channel byte (k 0 takes bits 16-23, k 1 bits 8-15, k 2 bits 0-7) minus 100 is scaled
  // and multiplied by 2.55. Example: byte 200 at b 500 gives 50 * 2.55 = 127.5.
  const bool coloured = ch->flashCount >= 1 || ch->blinkPeriod >= 1;
  if (coloured) {
    const int64_t fr = int64_t{ch->flashCount} * 1000 / std::max(ch->flashDuration, 1);
    int64_t b = fr;
    if (ch->blinkMode == 0) b = std::abs(int64_t{ch->blinkPhase} - ch->blinkPeriod) * 1000 / std::max(ch->blinkPeriod, 1);
    else if (ch->blinkMode == 1) b = (int64_t{ch->blinkPeriod} - ch->blinkPhase) * 1000 / std::max(ch->blinkPeriod, 1);
    for (int k = 0; k < 3; ++k) {
      const int shift = 16 - 8 * k;
      const int64_t flash = ((ch->flashColor >> shift) & 0xFF) - 100;
      const int64_t blink = ((ch->blinkColor >> shift) & 0xFF) - 100;
      const double v = static_cast<double>(static_cast<int64_t>(blink * b / 1000)) * 2.55 +
                       static_cast<double>(static_cast<int64_t>(static_cast<double>(flash * fr) / 1000 * 2.55));
      offset[k] = SaturateInt(static_cast<int64_t>(std::clamp(v, -1e9, 1e9)));
    }
    // The first pass uses 255 plus the offset, capped at 255, so only negative offsets darken it.
    // Positive offsets go to the additive pass below. Example: offset 127 gives 255 then 127, and
    // offset -50 gives 205 then 0.
    DxSetBrightness(std::min(offset[0] + 255, 255), std::min(offset[1] + 255, 255), std::min(offset[2] + 255, 255));
  }

  // Outside a bush, the base and every overlay are drawn whole at the same cell, bottom-centred on
  // x, y.
  auto drawAll = [&](bool additive) {
    if (!bush) {
      DrawFigure(HandleOf(image, cell), x - hw, y - chh, cw, chh, S);
      for (size_t i = 0; i < overlayImages.size(); ++i) {
        const int w = zoomed(overlayCellWidths[i]), h = zoomed(overlayCellHeights[i]);
        DrawFigure(HandleOf(overlayImages[i], cell), x - zoomed(overlayHalfWidths[i]), y - h, w, h, S);
      }
      return;
    }
    // Bush: the bottom half tile at a third of the opacity, the rest as the blend mode says.
    const int lowerRows = std::min(ts / 2, cellHeight);
    // Columns are floored at 1 for the cell division.
    const int cols = std::max(columns, 1);
    // Source position from the 1-based cell: cell 8 with 6 columns of 48x64 gives sx 48 and sy 64.
    // The lower part (the bottom rows, up to half a tile) is drawn first at opacity O/q, and the
    // upper part after it at O.
    auto drawParts = [&](int entry, int cw0, int ch0, int halfW) {
      const int sheet = HandleOf(entry, 0);
      if (sheet < 0 || cell < 1) return;
      const int64_t sx = int64_t{(cell - 1) % cols} * cw0, sy = int64_t{(cell - 1) / cols} * ch0;
      const int lower = std::min(lowerRows, ch0);
      const int upper = ch0 - lower;
      // The lower part's screen height is half a zoomed tile; for example, ts 32 at z 100 gives
      // 16.
      const int zoomedLower = SaturateInt(z * ts / 200);
      // Mode 0 needs its reduced opacity here. Other modes already carry O/q from the switch in
      // Draw.
      if (!additive) {
        if (ch->blendMode == 0) DxSetBlendMode(1, O / q);
      } else {
        DxSetBlendMode(2, 255);
      }
      // Unscaled drawing copies the source rectangle directly. Otherwise a temporary sub-image is
      // cut, stretched and deleted on every draw.
      const bool unscaled = S == 1 && z == 100;
      if (unscaled) {
        DxDrawImagePart(x - halfW, y - lower, SaturateInt(sx), SaturateInt(sy + upper), cw0, lower, sheet, 1);
      } else {
        const int sub = DxSubImage(SaturateInt(sx), SaturateInt(sy + upper), cw0, lower, sheet);
        if (sub >= 0) {
          DrawFigure(sub, x - zoomed(halfW), y - zoomedLower, zoomed(cw0), zoomedLower, S);
          DxDeleteImage(sub);
        }
      }
      // After the lower part, the blend is raised to the full O for the upper part.
      if (!additive) {
        switch (ch->blendMode) {
          case 0: DxSetBlendMode(1, O); break;
          case 1: DxSetBlendMode(2, O); break;
          case 2: DxSetBlendMode(3, O); break;
          case 3: DxSetBlendMode(4, O); break;
          default: break;  // no engine mode follows: the mode stays as it is
        }
      } else {
        DxSetBlendMode(2, O);
      }
      // A cell no taller than half a tile has no upper part.
      if (upper <= 0) return;
      if (unscaled) {
        DxDrawImagePart(x - halfW, y - ch0, SaturateInt(sx), SaturateInt(sy), cw0, upper, sheet, 1);
      } else {
        const int sub = DxSubImage(SaturateInt(sx), SaturateInt(sy), cw0, upper, sheet);
        if (sub >= 0) {
          DrawFigure(sub, x - zoomed(halfW), y - zoomed(ch0), zoomed(cw0), zoomed(ch0) - zoomedLower, S);
          DxDeleteImage(sub);
        }
      }
    };
    drawParts(image, cellWidth, cellHeight, halfWidth);
    for (size_t i = 0; i < overlayImages.size(); ++i)
      drawParts(overlayImages[i], overlayCellWidths[i], overlayCellHeights[i], overlayHalfWidths[i]);
  };
  drawAll(false);
  // The second, additive pass adds the positive parts of the colour offset.
  if (coloured) {
    DxSetBlendMode(2, 255);
    DxSetBrightness(std::clamp(offset[0], 0, 255), std::clamp(offset[1], 0, 255), std::clamp(offset[2], 0, 255));
    drawAll(true);
  }
  // Reached only when drawing went through; the earlier returns skip it.
  gSystemState.ApplyScreenTone(false, false, nullptr);
}

// Returns the columns and 4 rows only for a loaded sheet, not a tile; otherwise 1 and 1. Kind 2
// returns the cell picked by the last Draw, and any other kind returns 0.
int CharacterSprite::GetChipInfo(int kind) const {
  const bool sheet = tileId < 0 && image >= 0;
  switch (kind) {
    case 0: return sheet ? columns : 1;
    case 1: return sheet ? 4 : 1;
    case 2: return cell;
    default: return 0;
  }
}
