// The debug list screens of test play: every picture (F7) and every variable (F9), drawn over a
// copy of the screen; each polls the input itself until the developer leaves.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "app/debug_window.h"
#include "app/error_overlay.h"
#include "app/input_update.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "platform/dx_graphics.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/text/text_conversions.h"
#include "services/input_state.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "state/system_state.h"

// The picture-list page to open at: kept when the developer leaves early, reset to 0 when the list
// is paged past its end.
int gPictureListPage = 0;
// Horizontal shift of the variable list's columns in pixels; every text of that list is drawn this
// far to the left.
int gVariableListOffset = 0;

namespace {

// Keyboard scan codes of the two Ctrl keys, used as indexes into gInput.keys.
constexpr int kLeftCtrl = 0x1D, kRightCtrl = 0x9D;

unsigned White() { return DxColorValue(255, 255, 255); }
unsigned Yellow() { return DxColorValue(255, 255, 111); }
unsigned Grey() { return DxColorValue(220, 220, 220); }

// The screen as it is now, to draw the lists over; -1 when no image could be made.
int CaptureScreen() {
  // The image covers the whole scaled screen; each list deletes it when it closes normally.
  const int image = DxCreateRenderImage(gScreenFacts.width, gScreenFacts.height);
  if (image >= 0) DxCaptureScreenRect(0, 0, gScreenFacts.width, gScreenFacts.height, image);
  return image;
}

// The capture under a dark veil.
void DrawVeiledCapture(int capture) {
  if (capture >= 0) DxDrawImageAt(0, 0, capture, 0);
  // The black veil at alpha 190 is drawn even when no capture exists.
  DxSetBlendMode(kDxBlendAlpha, 190);
  DxDrawRectangle(0, 0, gScreenFacts.width, gScreenFacts.height, DxColorValue(0, 0, 0), 1);
  DxSetBlendMode(kDxBlendNone, 255);
}

void Draw(int x, int y, const std::string& text, unsigned colour) { DxDrawTextDefault(x, y, text.c_str(), colour); }

// A number as printf's "%<flags>d" writes it for the flags "-" and "0", a width and a precision.
std::string PadNumber(const std::string& flags, long long value) {
  // Examples: flags "05" with -42 give "-0042", "-4" with 7 give "7   ", ".2" with 3 give "03",
  // and ".0" with 0 gives an empty text.
  const bool left = flags.find('-') != std::string::npos;
  const size_t dot = flags.find('.');
  std::string widthText = flags.substr(0, dot);
  widthText.erase(0, widthText.find_first_not_of("- "));
  // Zero fill applies only without a precision and without "-".
  const bool zero = !widthText.empty() && widthText[0] == '0' && dot == std::string::npos && !left;
  // Width and precision are each capped at 64.
  const int width = std::min(std::atoi(widthText.c_str()), 64);
  const int precision = dot == std::string::npos ? -1 : std::min(std::atoi(flags.c_str() + dot + 1), 64);
  // The magnitude is taken in unsigned arithmetic, so the most negative value still yields its
  // digits.
  std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value));
  if (precision == 0 && value == 0) digits.clear();
  if (precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  const std::string sign = value < 0 ? "-" : "";
  const int fill = width - static_cast<int>(sign.size() + digits.size());
  if (fill <= 0) return sign + digits;
  if (left) return sign + digits + std::string(static_cast<size_t>(fill), ' ');
  if (zero) return sign + std::string(static_cast<size_t>(fill), '0') + digits;
  return std::string(static_cast<size_t>(fill), ' ') + sign + digits;
}

}  // namespace

// Only %s, %d and %i take arguments, in order, with an empty text once the arguments run out; %%
// gives %, and any other conversion is copied as written. Example: "%.2i" with "7" gives "07", and
// "%5d" with "-3" gives "   -3".
std::string FormatDebugListText(const char* key, std::initializer_list<std::string> args) {
  const std::string format = LookupMessage(key);
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A % at the very end of the format is copied as it stands.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    size_t end = i + 1;
    while (end < format.size() && (std::isdigit(static_cast<unsigned char>(format[end])) || format[end] == '.' ||
                                   format[end] == '-' || format[end] == ' '))
      ++end;
    const char kind = end < format.size() ? format[end] : 0;
    if (kind == '%' && end == i + 1) {
      out += '%';
    } else if (kind == 's' || kind == 'd' || kind == 'i') {
      std::string arg = next != args.end() ? *next++ : std::string();
      // Numbers are reformatted only when flags are present; a bare %d copies its argument text
      // unchanged.
      if (kind != 's' && end > i + 1) arg = PadNumber(format.substr(i + 1, end - i - 1), std::strtoll(arg.c_str(), nullptr, 10));
      out += arg;
    } else {
      // When the format ends inside the flags, the rest is copied and the loop ends.
      out.append(format, i, end - i + (kind ? 1 : 0));
    }
    i = kind ? end : format.size();
  }
  return out;
}

namespace {

std::string Format(const char* key, std::initializer_list<std::string> args) { return FormatDebugListText(key, args); }
std::string Int(int64_t v) { return std::to_string(v); }

// A list closes when the window does: the game then ends.
bool PumpClosed() {
  if (DxPumpMessages() == 0) return false;
  // State -1 also ends the outer loop of RunApplication.
  gScene.state = -1;
  return true;
}

bool CtrlPressed() {
  // True only in the pass in which a Ctrl key goes down, not while it stays held.
  return (gInput.keys[kLeftCtrl] && !gInput.lastKeys[kLeftCtrl]) || (gInput.keys[kRightCtrl] && !gInput.lastKeys[kRightCtrl]);
}

// --- Picture list --------------------------------------------------------------------------------

// The value a tween shows now: end + (start - end) x remaining / duration.
double Tweened(double end, double start, int remaining, int duration) { return end + (start - end) * remaining / duration; }
// Example: end 100, start 0 and 30 of 60 frames left give 50. The difference is taken in 64 bits,
// so extreme values cannot overflow before the division.
int TweenedInt(int end, int start, int remaining, int duration) {
  return static_cast<int>(end + (int64_t{start} - end) * remaining / duration);
}

// Anchors 0 to 6 have names; any other gives nullptr, which the caller shows as an empty text.
const char* OriginKey(int anchor) {
  static const char* const kNames[] = {"左上", "中心", "左下", "右上", "右下", "中央上", "中央下"};
  return anchor >= 0 && anchor <= 6 ? kNames[anchor] : nullptr;
}

void DrawPictureEntry(const PictureRecord& p, int y, int fs, int k) {
  // Remaining frames below 0 count as 0 and a duration below 1 as 1, so no tween divides by zero
  // and a finished move shows its end values.
  const int r = std::max(p.moveLeft, 0);
  const int d = p.moveFrames > 0 ? p.moveFrames : 1;
  const unsigned lineColour = DxColorValue(127, 127, 255);
  if (p.freeCorners) {
    int cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
      cx[i] = static_cast<int>(Tweened(p.cornerX[i], p.cornerXFrom[i], r, d));
      cy[i] = static_cast<int>(Tweened(p.cornerY[i], p.cornerYFrom[i], r, d));
    }
    Draw(0, y, Format("■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s",
                      {Int(p.number), Int(cx[0]), Int(cy[0]), Int(cx[1]), Int(cy[1]), Int(cx[2]), Int(cy[2]),
                       Int(cx[3]), Int(cy[3]), LookupMessage("自由変形:"), p.fileName}),
         White());
    // Free corners are drawn into a fixed box at x 550, scaled down by k.
    DxDrawRectangle(549, y - 1, 591, y + 31, DxColorValue(155, 155, 155), 0);
    int px[4], py[4];
    for (int i = 0; i < 4; ++i) px[i] = 550 + cx[i] / k, py[i] = y + cy[i] / k;
    const unsigned fill = DxColorValue(105, 55, 55), edge = DxColorValue(255, 105, 105);
    // The triangles 0-1-2 and 3-1-2 cover the quadrilateral, and the edges run 0-1-3-2 around it,
    // the corners being upper left, upper right, lower left and lower right.
    DxDrawTri(px[0], py[0], px[1], py[1], px[2], py[2], fill, 1);
    DxDrawTri(px[3], py[3], px[1], py[1], px[2], py[2], fill, 1);
    DxDrawSegment(px[0], py[0], px[1], py[1], edge);
    DxDrawSegment(px[1], py[1], px[3], py[3], edge);
    DxDrawSegment(px[3], py[3], px[2], py[2], edge);
    DxDrawSegment(px[2], py[2], px[0], py[0], edge);
  } else {
    double x = Tweened(p.x, p.xFrom, r, d), yy = Tweened(p.y, p.yFrom, r, d);
    if (p.followsMap) {
      x -= gGameMap.displayX / 4;
      yy -= gGameMap.displayY / 4;
    }
    const double zoomX = Tweened(p.zoomX, p.zoomXFrom, r, d), zoomY = Tweened(p.zoomY, p.zoomYFrom, r, d);
    const auto [w, h] = PictureListSize(p);
    const char* origin = OriginKey(p.anchor);
    std::string label, source;
    if (p.isString) {
      label = LookupMessage("文字列:");
      const std::string text = ConvertCodesToEscapes(StripControlCodes(p.text.sourceText));
      // A string picture shows the head that TextHead cuts at 150, with control codes removed and
      // codes turned back into escapes.
      source = std::string(TextHead(text, 150, 65001));
    } else {
      label = LookupMessage(p.isWindow ? "ウィンドウ:" : "ファイル:");
      source = p.fileName;
    }
    Draw(0, y, Format("■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s",
                      {Int(p.number), Int(static_cast<int64_t>(x)), Int(static_cast<int64_t>(yy)),
                       origin ? LookupMessage(origin) : std::string(), Int(w), Int(h), label, source}),
         White());
    // The miniature: the screen at 1/k with where the picture lies.
    const int bx = gScreenFacts.width > 800 ? 630 : 500;
    // Wider screens put the miniature further right. Its box is 32 pixels high and width x 30 /
    // height + 2 wide, 42 for 640x480.
    DxDrawRectangle(bx - 1, y - 1, bx + 1 + gScreenFacts.width * 30 / std::max(gScreenFacts.height, 1), y + 31,
                    DxColorValue(155, 155, 155), 0);
    const int left = static_cast<int>(x) / k, top = static_cast<int>(yy) / k;
    // Right and bottom apply the zoom percentages; min and max keep the rectangle upright when a
    // negative zoom puts them before left and top.
    const int right = static_cast<int>(x + w * zoomX / 100) / k, bottom = static_cast<int>(yy + h * zoomY / 100) / k;
    DxSetBlendMode(kDxBlendAlpha, 120);
    DxDrawRectangle(bx + std::min(left, right), y + std::min(top, bottom), bx + 1 + std::max(left, right),
                    y + 1 + std::max(top, bottom), DxColorValue(205, 105, 105), 1);
    DxSetBlendMode(kDxBlendNone, 255);
    DxDrawRectangle(bx + std::min(left, right), y + std::min(top, bottom), bx + 1 + std::max(left, right),
                    y + 1 + std::max(top, bottom), DxColorValue(255, 105, 105), 0);
  }
  // The delay shown is the frames left of the first pending entry, and only when at least two are
  // queued.
  const int delay = p.delayed.size() >= 2 ? p.delayed.front().framesLeft : 0;
  Draw(0, y + fs, Format("　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)",
                         {Int(TweenedInt(p.opacity, p.opacityFrom, r, d)), Int(TweenedInt(p.angle, p.angleFrom, r, d)),
                          Int(static_cast<int64_t>(Tweened(p.zoomX, p.zoomXFrom, r, d))),
                          Int(static_cast<int64_t>(Tweened(p.zoomY, p.zoomYFrom, r, d))), Int(r), Int(delay)}),
       Grey());
  // Which events showed and moved the picture is not recorded here: the pieces stay empty.
  Draw(0, y + 2 * fs, Format("　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】", {"", ""}), Grey());
  // The separator stops at x 770, or 30 pixels short of the right edge if that comes first.
  DxDrawSegment(0, y + 3 * fs + 4, std::min(gScreenFacts.width - 30, 770), y + 3 * fs + 4, lineColour);
}

struct PictureListView {
  int capture = -1;
  // Font size, also the row unit: each entry takes 4 rows.
  int fs = 10;
  // Divisor from screen coordinates to miniature coordinates.
  int k = 1;
  PictureListLayout layout;
  // Filled by ShowPictureList, so a filtered list pages through the listed pictures only.
  std::vector<size_t> listed;  // indexes into gPictureList of the pictures listed
};

void DrawPicturePage(const PictureListView& v, int page) {
  DrawVeiledCapture(v.capture);
  Draw(0, 0, LookupMessage("■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"), Yellow());
  const int total = static_cast<int>(v.listed.size());
  const int first = v.layout.perPage * page;
  int y = 2 * v.fs, drawn = 0, examined = first;
  // The page is full after perPage entries or when the next would start below the screen; the
  // first entry of a page is always drawn, however low the screen.
  for (int i = first; i < total; ++i) {
    DrawPictureEntry(gPictureList.records[v.listed[static_cast<size_t>(i)]], y, v.fs, v.k);
    y += 4 * v.fs;
    ++drawn;
    examined = i + 1;
    if (drawn >= v.layout.perPage || y >= gScreenFacts.height - 28) break;
  }
  Draw(0, y, Format("■■■■  %d / %d ■■■■", {Int(PictureListFooterCount(page, v.layout.perPage, total)), Int(total)}),
       Yellow());
  // At least 1, so an empty list never divides by zero.
  const int t = std::max(total, 1);
  DxSetBlendMode(kDxBlendAlpha, 190);
  // The scroll bar appears only at 640 wide or less, on a fixed 470-pixel track, and at 800 or
  // more, on the screen's height less 10; widths in between get none. Example: page 2 of 25
  // pictures at 10 a page draws 5, so at 640 wide the thumb runs from 381 to 475.
  if (gScreenFacts.width <= 640) {
    DxDrawRectangle(620, 5, 636, 475, DxColorValue(225, 225, 255), 0);
    DxDrawRectangle(620, 5 + (examined - drawn) * 470 / t, 636, 5 + examined * 470 / t, DxColorValue(125, 125, 255), 1);
  } else if (gScreenFacts.width >= 800) {
    const int64_t span = gScreenFacts.height - 10;
    DxDrawRectangle(780, 5, 796, gScreenFacts.height - 5, DxColorValue(225, 225, 255), 0);
    DxDrawRectangle(780, static_cast<int>(5 + (examined - drawn) * span / t), 796, static_cast<int>(5 + examined * span / t),
                    DxColorValue(125, 125, 255), 1);
  }
  DxSetBlendMode(kDxBlendNone, 255);
  DxPresentScreen();
}

// --- Variable list -------------------------------------------------------------------------------

struct VariableListView {
  int capture = -1;
  // Page width in pixels, a whole number of 320-pixel columns.
  int pageWidth = 320;
  // The number of names the pass will list, used for the progress bar.
  int total = 0;
  // Entries drawn so far in this pass; headings do not count.
  int drawn = 0;
  // The value of drawn when the current page began; the bar spans from it to drawn.
  int pageStart = 0;
  // Top left of the next line within the page, before the offset is applied.
  int x = 0, y = 0;
  int heldPasses = 0;  // kept from page to page while the input stays held
  bool left = false;    // the developer left before the last page
};

// The keys that leave a list early: those of the picture list, so both lists leave alike.
bool LeaveRequested() { return CtrlPressed() || gInput.cancel || gInput.mouseRight; }

// Waits for confirm or a click (or holding them for more than 30 passes); false when the window
// closed or the developer left the list (`left` tells which).
bool WaitForNextPage(VariableListView& v) {
  // Each pass sleeps 16 ms, so the first page turns after about half a second of holding. Because
  // heldPasses carries over, every later pass while still held turns another page.
  for (;;) {
    if (PumpClosed()) return false;
    UpdateInput();
    if (LeaveRequested()) {
      v.left = true;
      return false;
    }
    if (gInput.confirmPressed || gInput.mouseLeftPressed) return true;
    if (gInput.confirm || gInput.mouseLeft) {
      if (++v.heldPasses > 30) return true;
    } else {
      v.heldPasses = 0;
    }
    DxSleepPumping(16);
  }
}

bool ShowVariablePage(VariableListView& v) {
  DxSetBlendMode(kDxBlendAlpha, 190);
  // Progress bar at alpha 190, marking this page's entries along the bottom.
  DrawDebugBar(v.pageStart, v.drawn, v.total);
  DxSetBlendMode(kDxBlendAlpha, 255);
  DxPresentScreen();
  if (!WaitForNextPage(v)) return false;
  v.pageStart = v.drawn;
  return true;
}

// Moves to the next column when the current one is full; a full page waits first.
bool NextColumnIfFull(VariableListView& v, int limit) {
  // A 320-pixel column is full once y reaches the limit. Headings may go 20 pixels lower than
  // entries, which leave room for the bar at the bottom.
  if (v.y < limit) return true;
  v.x += 320;
  v.y = 0;
  if (v.x < v.pageWidth) return true;
  if (!ShowVariablePage(v)) return false;
  // The next page starts on a freshly veiled capture.
  DrawVeiledCapture(v.capture);
  v.x = 0;
  return true;
}

bool Heading(VariableListView& v, const char* key) {
  if (!NextColumnIfFull(v, gScreenFacts.height - 8)) return false;
  Draw(v.x - gVariableListOffset, v.y, LookupMessage(key), Yellow());
  v.y += 10;
  return true;
}

bool Entry(VariableListView& v, const std::string& text) {
  if (!NextColumnIfFull(v, gScreenFacts.height - 28)) return false;
  Draw(v.x - gVariableListOffset, v.y, text, White());
  v.y += 10;
  ++v.drawn;
  return true;
}

// A negative count from the database counts as none.
int DataCount(int type) { return std::max(0, gSystemDatabase.GetDataCount(type)); }
std::string Name(int type, int j) { return gSystemDatabase.GetDataName(type, j); }
std::string Head32(const std::string& text) { return std::string(TextHead(text, 32, 65001)); }

// One whole pass over the list; false when the window closed.
bool DrawVariableList(VariableListView& v) {
  const int sets = static_cast<int>(gVariables.variableSets.size());
  DrawVeiledCapture(v.capture);
  Draw(-gVariableListOffset, 0, Format("Ev%d CommonEv%d %d行", {Int(gMainInterpreter.mapEventId),
                                                                 Int(gMainInterpreter.commonEventId), Int(gMainInterpreter.line)}),
       White());
  // The total counts every entry the pass will draw, so on the last page the bar reaches its right
  // end.
  v.total = DataCount(4) + DataCount(6) + DataCount(5);
  for (int i = 0; i < sets; ++i) v.total += DataCount(14 + i);
  v.drawn = v.pageStart = 0;
  v.x = 0;
  v.y = 10;
  if (!Heading(v, "■通常変数-----")) return false;
  for (int i = 0; i < sets; ++i) {
    for (int j = 0, n = DataCount(14 + i); j < n; ++j) {
      // Number variables of set i are read at 2000000 + 100000 x i + j, so set 1, entry 5 reads
      // 2100005.
      if (!Entry(v, Format("■V%d-%.2i:%5d(%s)", {Int(i), Int(j), Int(gVariables.GetNumber(2000000 + 100000 * i + j)),
                                                   Name(14 + i, j)})))
        return false;
    }
  }
  struct Section {
    const char* heading;
    const char* format;
    int type;
    int base;
    bool text;
  };
  // Each section lists one database type's names with values read at base + j; text values are cut
  // by Head32.
  static const Section kSections[] = {
      {"■文字列変数---", "●S%.2i:%s(%s)", 4, 3000000, true},
      {"■ｼｽﾃﾑ変数-----", "★Sys%.2i:%5d(%s)", 6, 9000000, false},
      {"■ｼｽﾃﾑ文字列(読み取り専用)---", "※SysS%.2i:%s(%s)", 5, 9900000, true},
  };
  for (const Section& s : kSections) {
    if (!Heading(v, s.heading)) return false;
    for (int j = 0, n = DataCount(s.type); j < n; ++j) {
      const std::string value = s.text ? Head32(gVariables.GetString(s.base + j)) : Int(gVariables.GetNumber(s.base + j));
      if (!Entry(v, Format(s.format, {Int(j), value, Name(s.type, j)}))) return false;
    }
  }
  // The last, partly filled page is shown and waited for like the others.
  return ShowVariablePage(v);
}

}  // namespace

// --- Pieces ---------------------------------------------------------------------------------------

PictureListLayout PictureListLayoutFor(int screenHeight, int fontSize, int total) {
  PictureListLayout layout;
  // Example: 480 high with font 10 gives (480 - 20 - 28) / 40 = 10 entries a page, and 25 pictures
  // then give pages 0 to 2.
  const int fs = std::max(fontSize, 1);
  // Low screens still list one picture a page.
  layout.perPage = std::max((screenHeight - 2 * fs - 28) / (4 * fs), 1);
  // With no pictures there is one empty page, page 0.
  layout.lastPage = total > 0 ? (total - 1) / layout.perPage : 0;
  return layout;
}

int PictureListFooterCount(int page, int perPage, int total) {
  // Example: page 2 at 10 a page with 25 pictures gives 25. The product is taken in 64 bits.
  return static_cast<int>(std::min<int64_t>(int64_t{page + 1} * perPage, total));
}

std::pair<int, int> PictureListSize(const PictureRecord& p) {
  // Window pictures report their cell scaled by the zoom percentages; image pictures report their
  // unscaled image size.
  if (p.isWindow) return {static_cast<int>(p.cellWidth * p.zoomX / 100), static_cast<int>(p.cellHeight * p.zoomY / 100)};
  // A string picture has no image file: its image is the text, measured into the cell size.
  if (p.isString) return {p.cellWidth, p.cellHeight};
  return {p.imageWidth, p.imageHeight};
}

int VariableListPageWidth() {
  const int s = std::max(gScreenFacts.drawScale, 1);
  // Rounds the width down to a multiple of the draw scale, adds 20 and keeps whole columns: 640
  // gives 640, 630 also gives 640, and 300 gives the minimum of 320.
  return std::max((gScreenFacts.width / s * s + 20) / 320 * 320, 320);
}

// --- Interfaces -----------------------------------------------------------------------------------

void DrawDebugBar(int start, int end, int total) {
  // Without any variable names there is nothing to place on a bar.
  if (total <= 0) return;
  // 64-bit values keep start x width in range before the division by total.
  const int64_t w = gScreenFacts.width, h = gScreenFacts.height;
  DxDrawRectangle(5, static_cast<int>(h - 10), static_cast<int>(w - 5), static_cast<int>(h), DxColorValue(225, 225, 255), 0);
  // Example: at 640 wide, entries 20 to 40 of 80 fill the bar from x 162 to 320.
  DxDrawRectangle(static_cast<int>(start * (w - 10) / total + 5), static_cast<int>(h - 10),
                  static_cast<int>(end * (w - 10) / total + 5), static_cast<int>(h), DxColorValue(125, 125, 255), 1);
}

void ShowPictureList() {
  // Both lists open only in test play.
  if (!gStartup.testPlay) return;
  // Holding Shift or the middle button as the list opens restricts it to pictures whose GetInfo(8)
  // is at least 1.
  const bool filter = gInput.keys[kLeftShift] || gInput.keys[kRightShift] || gInput.mouseMiddle;
  PictureListView v;
  v.capture = CaptureScreen();
  DxSetBrightness(255, 255, 255);
  // The font is smaller for 16-pixel tiles at scale 1.
  v.fs = gScreenFacts.tileSize == 16 && gScreenFacts.drawScale == 1 ? 9 : 10;
  SetDebugFont();
  DxSetDefaultFontSize(v.fs);
  for (size_t i = 0; i < gPictureList.records.size(); ++i)
    if (!filter || gPictureList.records[i].GetInfo(8) >= 1) v.listed.push_back(i);
  const int total = static_cast<int>(v.listed.size());
  v.layout = PictureListLayoutFor(gScreenFacts.height, v.fs, total);
  // k maps the screen onto the 30-pixel miniatures: 480 high at scale 1 gives 16.
  v.k = std::max(gScreenFacts.height / 30 / std::max(gScreenFacts.drawScale, 1), 1);
  // The remembered page is clamped, since the number of listed pictures may have shrunk.
  int page = std::clamp(gPictureListPage, 0, v.layout.lastPage);
  DrawPicturePage(v, page);
  int confirmHeld = 0, upHeld = 0;
  auto show = [&](int next) {
    page = next;
    DrawPicturePage(v, page);
    // Every page change restarts both hold counters, so a held key pages again every 13 passes.
    confirmHeld = upHeld = 0;
  };
  for (;;) {
    // Closing the window returns at once, leaving the capture and the font size as they are.
    if (PumpClosed()) return;
    UpdateInput();
    const bool next = gInput.dirPressed == 2 || gInput.mouseWheel < 0;
    const bool previous = gInput.dirPressed == 8 || gInput.mouseWheel > 0;
    const bool more = int64_t{page + 1} * v.layout.perPage < total;
    // On the last page, confirm or a click leaves and resets the remembered page to 0, while down
    // or the wheel does nothing.
    if (gInput.confirmPressed || gInput.mouseLeftPressed || next) {
      if (more) {
        show(page + 1);
      } else if (!next) {
        gPictureListPage = 0;
        break;
      }
    } else if (gInput.confirm || gInput.mouseLeft || gInput.dir4 == 2) {
      if (++confirmHeld > 12) {
        if (more) {
          show(page + 1);
        } else if (gInput.dir4 != 2) {
          gPictureListPage = 0;
          break;
        }
      }
    } else {
      confirmHeld = 0;
    }
    // Paging back from page 0 redraws page 0.
    if (previous) show(std::max(page - 1, 0));
    if (gInput.dir4 == 8) {
      if (++upHeld > 12) show(std::max(page - 1, 0));
    } else {
      upHeld = 0;
    }
    // Ctrl, cancel or a right click leaves and keeps the page for the next opening.
    if (LeaveRequested()) {
      gPictureListPage = page;
      break;
    }
    DxSleepPumping(16);
  }
  if (v.capture >= 0) DxDeleteImage(v.capture);
  DxSetDefaultFontSize(gSystemState.defaultFontSize);
}

void ShowVariableList(bool restart) {
  if (!gStartup.testPlay) return;
  if (restart) gVariableListOffset = 0;
  VariableListView v;
  v.capture = CaptureScreen();
  DxSetBrightness(255, 255, 255);
  SetDebugFont();
  v.pageWidth = VariableListPageWidth();
  // A second pass shows the columns that lay beyond the screen; the offset only grows, so it ends.
  for (int pass = 0; pass < 64; ++pass) {
    if (!DrawVariableList(v)) {
      // Leaving early still runs the clean-up below.
      if (v.left) break;
      return;  // the window closed: the engine's shutdown takes the capture
    }
    // The left of the last column drawn, on the last page; it is always less than the page width.
    const int lastColumn = v.x;
    // Example: 1920x1080 with a 1920-pixel page, the last column at 1600 and 32-pixel tiles at
    // scale 1. The first pass goes on (0 is not above 520), the offset becomes min(1792, 1920) =
    // 1792, and the second pass stops (1792 > 520). At 640x480 the last column is at most 320, so
    // one pass is all.
    if (gVariableListOffset > lastColumn - gScreenFacts.height) break;
    const int next = std::min(lastColumn + 6 * gScreenFacts.tileSize * gScreenFacts.drawScale, v.pageWidth + gVariableListOffset);
    if (next <= gVariableListOffset) break;
    gVariableListOffset = next;
  }
  if (v.capture >= 0) DxDeleteImage(v.capture);
  DxSetDefaultFontSize(gSystemState.defaultFontSize);
}
