// The panorama and the fog: one image each, repeated across the screen as four pieces, scrolled
// by its own speed and by the map with a parallax divisor, shaken and zoomed with the map. Image
// numbers, texts, speeds and divisors come from scripts: no size of 0 is divided by and the
// scrolling is done in 64 bits.
#include "map/panorama_fog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/game_settings.h"
#include "services/text_utils.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "present/text/text_conversions.h"

// Null until a map view sets them; ChangePanorama, ChangeFog, LoadPanorama and LoadFog do nothing
// when handed null.
PanoramaState* gPanoramaState = nullptr;
FogState* gFogState = nullptr;

namespace {

// Where the two records keep their settings.
struct Settings {
  // fog picks the fog's side wherever the two differ: speed divided rather than multiplied by the
  // frame divisor, error texts, keeping a missing image's name, carriage returns in loaded text,
  // blend mode and the transparent flag.
  bool fog;
  int* number;
  int* speedX;
  int* speedY;
  int* parallax;
  std::string* text;
  bool* textChanged;
};

// Built anew on each call, so the pointers always address the current global system state and
// screen flags.
Settings PanoramaSettings() {
  SystemState& s = gSystemState;
  return {false, &s.panoramaImage, &s.panoramaScrollX, &s.panoramaScrollY, &s.panoramaParallax, &s.panoramaFileName,
          &gScreen.panoramaChanged};
}
Settings FogSettings() {
  SystemState& s = gSystemState;
  return {true, &s.fogImage, &s.fogScrollX, &s.fogScrollY, &s.fogParallax, &s.fogFileName, &gScreen.fogChanged};
}


// False with *entry untouched when the cache load fails, and -1 when the entry has no handle; w
// and h are zeroed first, so a failed size query yields 0 x 0.
bool LoadImageEntry(const std::string& name, int* entry, int* w, int* h) {
  if (!LoadGraphicCached(1, 1, 0, name)) return false;
  *entry = gGraphicsCache.Find(name);
  if (*entry < 0 || gGraphicsCache.handles[static_cast<size_t>(*entry)].empty()) {
    *entry = -1;
    return false;
  }
  *w = *h = 0;
  DxGetImageSize(gGraphicsCache.handles[static_cast<size_t>(*entry)][0], w, h);
  return true;
}

// Positions count eighths of a pixel, so W8 and H8 are the image size in those units. The fog's
// speed is divided by the frame divisor (at least 1) and the panorama's multiplied: speed 6 with
// divisor 2 steps the fog by 3 and the panorama by 12.
template <typename State>
void UpdateState(State& st, const Settings& set) {
  if (st.imageNumber == -1 || st.imageEntry < 0) return;
  const int64_t W8 = int64_t{8} * st.imageWidth, H8 = int64_t{8} * st.imageHeight;
  if (W8 <= 0 || H8 <= 0) return;
  const int64_t d = std::max(gScreenFacts.frameDivisor, 1);
  const int64_t p = *set.parallax;
  int64_t stepX = set.fog ? *set.speedX / d : int64_t{*set.speedX} * d;
  int64_t stepY = set.fog ? *set.speedY / d : int64_t{*set.speedY} * d;
  // Keep the accumulators inside one image size so that no speed makes them overflow.
  st.accumX = Wrap(st.accumX, W8) + Wrap(stepX, W8) + W8;
  st.accumY = Wrap(st.accumY, H8) + Wrap(stepY, H8) + H8;
  // Parallax subtracts twice the map's display offset over the divisor: displayX 400 with parallax
  // 4 shifts by -200 eighths; 0 ignores map scrolling. The y sum carries an extra H8.
  const int64_t x = st.accumX + (p != 0 ? (-2 * int64_t{gGameMap.displayX}) / p : 0) + gGameMap.mapShakeX;
  const int64_t y = st.accumY + (p != 0 ? (-2 * int64_t{gGameMap.displayY}) / p : 0) + H8 + gGameMap.mapShakeY;
  // Whole image sizes come off the accumulator: W8 800 and x 900 remove 1700 / 800 * 800 = 1600;
  // H8 800 and y 1000 remove 800.
  if (x > 0) st.accumX -= (x + W8) / W8 * W8;
  if (y > H8) st.accumY -= y / H8 * H8;
  // x + W8 and y are each wrapped into one image size for DrawState.
  st.positionX = static_cast<int>(Wrap(x + W8, W8));
  st.positionY = static_cast<int>(Wrap(y, H8));
}

template <typename State>
void ChangeState(State& st, const Settings& set) {
  // Entry -1 keeps UpdateState and DrawState idle until an image loads; scrolling restarts from 0.
  st.imageWidth = st.imageHeight = 2;
  st.imageEntry = -1;
  st.positionX = st.positionY = 0;
  st.accumX = st.accumY = 0;
  int n = *set.number;
  // Numbers below -2 count as -1, no image, which also clears the text; -2 takes the script's text
  // as the name.
  if (n < -2) n = -1;
  std::string name;
  if (n == -1) {
    set.text->clear();
  } else if (n == -2) {
    name = ConvertCodesToEscapes(*set.text);
  } else if (n < gSystemDatabase.GetDataCount(13)) {
    // A row the database lacks leaves the image off without a read past its end.
    name = gSystemDatabase.GetString(13, n, 0);
    *set.speedX = gSystemDatabase.GetInt(13, n, 1);
    *set.speedY = gSystemDatabase.GetInt(13, n, 2);
    // With fewer than four fields the earlier parallax is kept.
    if (gSystemDatabase.GetFieldCount(13) >= 4) *set.parallax = gSystemDatabase.GetInt(13, n, 3);
  }
  // An empty name loads nothing, so imageEntry stays -1 and nothing is drawn.
  if (!name.empty()) {
    int w = 0, h = 0;
    if (LoadImageEntry(name, &st.imageEntry, &w, &h)) {
      st.imageWidth = w;
      st.imageHeight = h;
      *set.text = name;
    } else {
      const char* key = set.fog ? "フォグ画像%d番に変更されましたが、画像がありません！"
                                : "遠景画像%d番に変更されましたが、画像がありません！";
      ShowErrorOverlay(true, FormatText(LookupMessage(key), {std::to_string(n)}), name, "");
      st.imageEntry = -1;
      // The panorama drops its text and returns without Update; the fog keeps the name as its text
      // and falls through.
      if (!set.fog) {
        set.text->clear();
        st.imageNumber = n;
        return;
      }
      *set.text = name;
    }
  }
  // Recording n stops DrawState reapplying the number; Update then positions the new image at
  // once.
  st.imageNumber = n;
  st.Update();
}

// The text is a file name optionally followed by lines for x speed, y speed and parallax:
// "a.png\n3\n-2" sets speeds 3 and -2 and keeps parallax; lines past the fourth are ignored. The
// flag is cleared first, so a failing load is not retried each frame.
template <typename State>
void LoadState(State& st, const Settings& set) {
  *set.textChanged = false;
  std::string text = *set.text;
  std::string name;
  if (text.find('\n') != std::string::npos) {
    // The panorama's text loses its carriage returns; the fog's keeps them as it always did.
    if (!set.fog) std::erase(text, '\r');
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    name = ConvertCodesToEscapes(lines[0]);
    int* targets[3] = {set.speedX, set.speedY, set.parallax};
    for (size_t i = 1; i < lines.size() && i <= 3; ++i) {
      // strtoll gives 0 for a non-number and stops at a trailing carriage return; speeds saturate
      // into int.
      long long v = std::strtoll(lines[i].c_str(), nullptr, 10);
      if (i == 3) v = std::clamp<long long>(v, -999, 999);
      *targets[i - 1] = SaturateInt(v);
    }
  } else {
    name = ConvertCodesToEscapes(text);
  }
  *set.text = name;
  // The number -1 makes the next DrawState run ChangeState, which clears the image, unless the
  // record already holds -1.
  if (name.empty()) {
    *set.number = -1;
    return;
  }
  int w = 0, h = 0;
  if (!LoadImageEntry(name, &st.imageEntry, &w, &h)) {
    const char* key = set.fog ? "フォグ画像が変更されましたが、以下の画像はありません！"
                              : "遠景画像が変更されましたが、以下の画像はありません！";
    ShowErrorOverlay(true, LookupMessage(key), name, "");
    st.imageEntry = -1;
  } else {
    st.imageWidth = w;
    st.imageHeight = h;
    const int s = std::max(gScreenFacts.drawScale, 1);
    // Only a warning: at width 640 and draw scale 2 an image narrower than 320 is reported but
    // still used.
    if (w < gScreenFacts.width / s || h < gScreenFacts.height / s) {
      const char* key = set.fog ? "変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"
                                : "変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)";
      ShowErrorOverlay(true,
                       FormatText(LookupMessage(key), {std::to_string(w), std::to_string(h),
                                                       std::to_string(gScreenFacts.width / s), std::to_string(gScreenFacts.height / s)}),
                       name, LookupMessage("このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
    }
  }
  // Both numbers at -2 keep DrawState from running ChangeState, which would reread the text; the
  // position waits for the next Update.
  st.positionX = st.positionY = 0;
  st.accumX = st.accumY = 0;
  *set.number = -2;
  st.imageNumber = -2;
}

template <typename State>
void DrawState(State& st, const Settings& set) {
  // ChangeState runs first, so a text change in the same frame wins and leaves the number at -2.
  if (st.imageNumber != *set.number) ChangeState(st, set);
  if (*set.textChanged) LoadState(st, set);
  if (st.imageNumber == -1 || st.imageEntry < 0 || static_cast<size_t>(st.imageEntry) >= gGraphicsCache.handles.size())
    return;
  const std::vector<int>& handles = gGraphicsCache.handles[static_cast<size_t>(st.imageEntry)];
  if (handles.empty()) return;
  const int image = handles[0];
  if (!set.fog) {
    if (gGameSettings.softModeFlag == 1) DxSetBlendMode(1, 254);
    else DxSetBlendMode(0, 255);
  } else {
    // Fog mode 0 or below gives blend mode 1, 1 gives 2, 2 gives 3, higher gives 4.
    const int type = gSystemState.fogDrawMode;
    const int mode = type <= 0 ? 1 : type == 1 ? 2 : type == 2 ? 3 : 4;
    DxSetBlendMode(mode, std::clamp(gSystemState.fogOpacity, 0, 255 - gGameSettings.softModeFlag));
  }
  const int transparent = set.fog ? 1 : 0;
  const int64_t W = st.imageWidth, H = st.imageHeight;
  int64_t posX = st.positionX, posY = st.positionY;
  const int64_t z = gGameMap.viewZoom, s = std::max(gScreenFacts.drawScale, 1);
  // Zoom 50 at scale 2 also counts as unscaled. When scaled, 4 to 7 eighths round up to one pixel.
  const bool unscaled = z * s == 100;
  if (!unscaled) {
    if (posX >= 4 && posX <= 7) posX = 8;
    if (posY >= 4 && posY <= 7) posY = 8;
  }
  // Capping at the size keeps every piece's width and height at 0 or more.
  const int64_t px = std::min(posX / 8, W), py = std::min(posY / 8, H);
  // Source rectangle and destination corner of each piece, so that the image's point
  // (W - px, H - py) lands on the screen's top-left corner.
  struct Piece { int64_t sx, sy, w, h, dx, dy; bool right, lower; };
  // px 0 gives the second and third pieces width 0, so only the first and fourth are drawn.
  const Piece pieces[4] = {
      {0, 0, W - px, H - py, px, py, true, true},
      {W - px, H - py, px, py, 0, 0, false, false},
      {W - px, 0, px, H - py, 0, py, false, true},
      {0, H - py, W - px, py, px, 0, true, false},
  };
  if (unscaled) {
    for (const Piece& p : pieces) {
      if (p.w <= 0 || p.h <= 0) continue;
      DxDrawImagePart(SaturateInt(p.dx), SaturateInt(p.dy), SaturateInt(p.sx), SaturateInt(p.sy), SaturateInt(p.w), SaturateInt(p.h), image,
                      transparent);
    }
    return;
  }
  const int64_t cx = gGameMap.viewX, cy = gGameMap.viewY;
  // Image coordinate u lands at u * s pushed from view x by (z - 100)%: z 200, s 1, viewX 160, px
  // 10, W 640 give x0 -160, x1 posX / 8 - 150, x2 1120.
  const int64_t x0 = -(z - 100) * cx * s / 100, x1 = posX * s / 8 + (px - cx) * (z - 100) * s / 100,
                x2 = W * s + (W - cx) * (z - 100) * s / 100;
  const int64_t y0 = -(z - 100) * cy * s / 100, y1 = posY * s / 8 + (py - cy) * (z - 100) * s / 100,
                y2 = H * s + (H - cy) * (z - 100) * s / 100;
  for (const Piece& p : pieces) {
    if (p.w <= 0 || p.h <= 0) continue;
    const int64_t left = p.right ? x1 : x0, right = p.right ? x2 : x1;
    const int64_t top = p.lower ? y1 : y0, bottom = p.lower ? y2 : y1;
    // One sub-image per piece per frame, deleted after drawing; a failed cut skips the piece.
    const int sub = DxSubImage(SaturateInt(p.sx), SaturateInt(p.sy), SaturateInt(p.w), SaturateInt(p.h), image);
    if (sub < 0) continue;
    DxDrawImageStretched(SaturateInt(left), SaturateInt(top), SaturateInt(right), SaturateInt(bottom), sub, transparent);
    DxDeleteImage(sub);
  }
}

}  // namespace

void PanoramaState::Reset() {
  imageNumber = -1;
  imageEntry = -1;
  imageWidth = imageHeight = 0;
  positionX = positionY = 0;
}
// Only the fog's reset zeroes its parallax; neither clears the accumulators, and size 0 stops
// UpdateState at its size check.
void FogState::Reset() {
  imageNumber = -1;
  imageEntry = -1;
  imageWidth = imageHeight = 0;
  positionX = positionY = 0;
  gSystemState.fogParallax = 0;
}
void PanoramaState::Update() { UpdateState(*this, PanoramaSettings()); }
void FogState::Update() { UpdateState(*this, FogSettings()); }
void PanoramaState::Draw() { DrawState(*this, PanoramaSettings()); }
void FogState::Draw() { DrawState(*this, FogSettings()); }
void ChangePanorama(PanoramaState* state) {
  if (state) ChangeState(*state, PanoramaSettings());
}
void ChangeFog(FogState* state) {
  if (state) ChangeState(*state, FogSettings());
}
void LoadPanorama(PanoramaState* state) {
  if (state) LoadState(*state, PanoramaSettings());
}
void LoadFog(FogState* state) {
  if (state) LoadState(*state, FogSettings());
}
