/*
 * Chooses the default font face for the game's language, keeps a cache of font handles keyed by
 * slot, edge size, smoothing and pixel size, and loads the numbered message icons.
 * SelectDefaultFont sets up the slot faces and the font kinds and then empties the cache. After
 * that, GetFontHandle creates handles on demand and FontHandle only reads them. SetFontFace and
 * LoadMessageIcons also clear the cache, which deletes every platform font, so each handle is
 * remade on its next request. LoadMessageIcons reads the encoded icon list, scans the icon folder
 * when the list cannot be opened, and keeps one image and its size per icon number.
 */
#include "present/text/text_resources.h"

#include <algorithm>
#include <string_view>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "data/basic_data.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "state/system_state.h"

TextResources gTextResources;

namespace {

constexpr int kUtf8Charset = 7;

struct FaceRow {
  int first, last;  // TextLanguage mod 100
  std::vector<std::string_view> candidates;
  std::string_view lastResort;
};

// The first row whose range holds the language value is used. Its candidates are tried in order,
// and lastResort is taken without checking that it is installed.
const FaceRow kFaceRows[] = {
    {-99, 1, {"Meiryo"}, "MS UI Gothic"},
    {2, 2, {"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"},
    {3, 3, {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"}, "Microsoft JhengHei"},
    {4, 4, {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
     "Microsoft YaHei"},
    {5, 5, {"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System"}, "Arial"},
    {6, 7, {"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"},
};

bool Installed(const std::string& face, int charset) { return DxCountFontFaces(face.c_str(), charset) != 0; }

// The decimal digits at the start of `s` (none give 0).
int LeadingNumber(std::string_view s) {
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct IconEntry {
  std::string name;
  int number;
};

// Two passes match "icon" plus three or four characters. "icon007.png" gives 7. A four-character
// name counts only from 1000 up, so "icon0007.png" is dropped rather than doubling icon 7. A
// non-digit stops the number early, so "icon0a1.png" gives 0. Three-character entries are listed
// before four-character ones.
void ListIconFolder(std::vector<IconEntry>* entries) {
  std::string folder = gStartup.dataRoot + "BasicData/";
  DxFindData found;
  std::vector<DxFindData> threeDigits, fourDigits;
  for (auto [pattern, out] : {std::pair{"icon???.png", &threeDigits}, std::pair{"icon????.png", &fourDigits}}) {
    int find = DxFindFirst((folder + pattern).c_str(), &found);
    // A negative find handle means nothing matched this pattern, so the next pattern is tried.
    if (find < 0) continue;
    do {
      if (!found.isDirectory) out->push_back(found);
    } while (DxFindNext(find, &found) == 0);
    DxFindClose(find);
  }
  for (const DxFindData& f : threeDigits) {
    entries->push_back({"BasicData/" + f.name, LeadingNumber(std::string_view(f.name).substr(4, 3))});
  }
  for (const DxFindData& f : fourDigits) {
    int number = LeadingNumber(std::string_view(f.name).substr(4, 4));
    if (number >= 1000) entries->push_back({"BasicData/" + f.name, number});
  }
}

// False when the list file cannot be opened.
bool ReadIconList(std::vector<IconEntry>* entries) {
  std::vector<unsigned char> bytes;
  if (!ReadGameFile(gStartup.dataRoot + "BasicData/EncodedIconList.xxxxx", &bytes)) return false;
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char b : bytes) {
    // CR bytes are dropped so that CR LF lines split cleanly on LF.
    if (b != '\r') text.push_back(static_cast<char>(b));
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() < 4) continue;
    // A line names a file of the icon folder and nothing beyond it.
    if (!IsSafeRelativePath(line, true) || line.find('\0') != std::string::npos) continue;
    // The number comes from the four characters after the first four. For example, "icon12.png"
    // reads "12.p" and gives 12.
    entries->push_back({"BasicData/" + line, LeadingNumber(std::string_view(line).substr(4, 4))});
  }
  return true;
}

}  // namespace

void TextResources::SelectDefaultFont() {
  slotFaces.assign(4, std::string());
  for (int i = 0; i < 4; ++i) slotFaces[i] = gBasicData.Text(3 + i);
  DxSetDefaultFontSize(10);
  DxSetDefaultFontWeight(5);
  // The setting is read as a signed byte, so a stored 255 reads as -1 and picks the first row.
  // Values from 8 up match no row and leave defaultFace as it was.
  int r = static_cast<int8_t>(gBasicData.Setting(17)) % 100;
  for (const FaceRow& row : kFaceRows) {
    if (r < row.first || r > row.last) continue;
    bool found = false;
    for (std::string_view candidate : row.candidates) {
      defaultFace = std::string(candidate);
      if (Installed(defaultFace, -1)) {
        found = true;
        break;
      }
    }
    // Without this, defaultFace would hold the last candidate tried, even though it is not
    // installed.
    if (!found) defaultFace = std::string(row.lastResort);
    break;
  }
  textCodePage = 65001;
  gSystemState.systemFontFace = defaultFace;
  DxSetDefaultFontFace(defaultFace.c_str(), kUtf8Charset);
  for (int i = 0; i < 4; ++i) {
    // This runs after the default is chosen, so a slot whose author text is empty takes the
    // language's default face.
    if (slotFaces[i].empty()) slotFaces[i] = defaultFace;
    slotCharset[i] = kUtf8Charset;
  }
  // Emptying the cache here means no handle made with an earlier face or kind survives.
  ClearFontCache();
  renderScalePercent = 100;
  // Setting 14: 0 gives antialiased kinds with smoothing on, 1 gives plain kinds with smoothing
  // off, and 2 gives plain kinds at a 200% render scale while keeping the previous smoothing. Any
  // other value keeps the previous kinds.
  switch (gBasicData.Setting(14)) {
    case 0:
      plainFontKind = kDxFontAntialias;
      edgedFontKind = kDxFontAntialiasEdge;
      defaultSmoothing = 1;
      break;
    case 1:
      defaultSmoothing = 0;
      plainFontKind = kDxFontPlain;
      edgedFontKind = kDxFontEdge;
      break;
    case 2:
      renderScalePercent = 200;
      plainFontKind = kDxFontPlain;
      edgedFontKind = kDxFontEdge;
      break;
    default: break;
  }
}

// Never creates a font. With slot at most 4 and edge at most 9, ListIndex stays within 0..99,
// inside the 100 lists.
int TextResources::FontHandle(int slot, int pixelSize, int edgeSize, int smoothing) const {
  slot = std::clamp(slot, 0, 4);
  edgeSize = std::clamp(edgeSize, 0, 9);
  smoothing = smoothing != 0 ? 1 : 0;
  pixelSize = std::clamp(pixelSize, 1, kLargestPixelSize);
  const std::vector<int>& list = FontHandleCache[ListIndex(slot, edgeSize, smoothing)];
  return static_cast<size_t>(pixelSize) < list.size() ? list[static_cast<size_t>(pixelSize)] : 0;
}

int TextResources::GetFontHandle(int slot, int pixelSize, int thickness, int edgeSize, int smoothingMode) {
  DxSetFontCacheGlyphs(170);
  // The cache has 5 slots and 10 edge sizes; a size beyond the platform's reach is brought in.
  slot = std::clamp(slot, 0, 4);
  edgeSize = std::clamp(edgeSize, 0, 9);
  pixelSize = std::clamp(pixelSize, 1, kLargestPixelSize);
  int kinds[2] = {plainFontKind, edgedFontKind};
  int smoothing = defaultSmoothing != 0 ? 1 : 0;
  // Mode 0 forces plain and mode 1 forces antialiased. Any other mode keeps the kinds and
  // smoothing that SelectDefaultFont chose. Edge size 0 takes the non-edged kind.
  if (smoothingMode == 0) {
    kinds[0] = kDxFontPlain, kinds[1] = kDxFontEdge, smoothing = 0;
  } else if (smoothingMode == 1) {
    kinds[0] = kDxFontAntialias, kinds[1] = kDxFontAntialiasEdge, smoothing = 1;
  }
  int kind = kinds[edgeSize == 0 ? 0 : 1];
  // Once more than 100 fonts have been made since the last clear, every font is deleted and the
  // count starts again.
  if (createdFontCount > 100) ClearFontCache();
  std::vector<int>& list = FontHandleCache[ListIndex(slot, edgeSize, smoothing)];
  // After a clear, each list is 500 entries long, so larger pixel sizes (up to 2048) grow it here.
  if (list.size() <= static_cast<size_t>(pixelSize)) list.resize(static_cast<size_t>(pixelSize) + 1, 0);
  if (int existing = list[static_cast<size_t>(pixelSize)]; existing != 0) return existing;
  if (slotFaces.size() < 4) slotFaces.resize(4);
  // Slot 4 is the platform's default font, whose face the system state keeps.
  std::string& face = slot < 4 ? slotFaces[slot] : gSystemState.systemFontFace;
  int charset = slot < 4 ? slotCharset[slot] : kUtf8Charset;
  // The lambda holds face by reference, so the reassignment below changes the face used for the
  // final attempt.
  auto create = [&] { return DxNewFont(face.c_str(), pixelSize, thickness, kind, charset, edgeSize, 0); };
  int handle = create();
  // A failed creation is tried once more after all fonts are deleted.
  if (handle <= 0) {
    ClearFontCache();
    handle = create();
  }
  if (handle <= 0) {
    // Counted as reported only when the report is shown: a silent overlay (title processing) tells nobody.
    if (ErrorOverlayShows() && reportedUnmadeFonts.emplace(face, pixelSize).second) {
      ShowErrorOverlay(true, face, "This font was not generable.", "");
    }
    // face refers to the slot's own entry, so the default face replaces it permanently and later
    // requests for this slot use it directly.
    face = defaultFace;
    handle = create();
  }
  // A clear above may have shortened the list: store through it anew.
  std::vector<int>& after = FontHandleCache[ListIndex(slot, edgeSize, smoothing)];
  if (after.size() <= static_cast<size_t>(pixelSize)) after.resize(static_cast<size_t>(pixelSize) + 1, 0);
  after[static_cast<size_t>(pixelSize)] = handle;
  ++createdFontCount;
  return handle;
}

void TextResources::ClearFontCache() {
  DxDeleteAllFonts();
  createdFontCount = 0;
  // Each list is reset to kListLength zeros, which means no handle.
  for (std::vector<int>& list : FontHandleCache) list.assign(kListLength, 0);
}

// Status 1 means the face is installed. Status -1 means it is not, and the slot falls back to the
// author's face from the basic data or else the default. Status 0 means an empty request. Slot 4
// sets the system font face instead of a slot face.
bool TextResources::SetFontFace(int slot, std::string face) {
  if (slot < 0 || slot > 4) return true;  // saved data may hold more entries than slots
  SystemState& state = gSystemState;
  if (state.fontFaceRequests.size() < 5) state.fontFaceRequests.resize(5);
  if (state.fontFaceStatus.size() < 5) state.fontFaceStatus.resize(5, 0);
  if (slotFaces.size() < 4) slotFaces.resize(4);
  state.fontFaceRequests[slot] = face;
  if (!face.empty() && Installed(face, kUtf8Charset)) {
    state.fontFaceStatus[slot] = 1;
    if (slot < 4) {
      slotFaces[slot] = face;
    } else {
      state.systemFontFace = face;
    }
  } else {
    state.fontFaceStatus[slot] = -1;
    if (slot < 4) {
      const std::string& author = gBasicData.Text(3 + slot);
      slotFaces[slot] = author.empty() ? defaultFace : author;
    } else {
      state.systemFontFace = defaultFace;
    }
  }
  // An empty request replaces the -1 set above with 0.
  if (face.empty()) state.fontFaceStatus[slot] = 0;
  ClearFontCache();
  return true;
}

void TextResources::LoadMessageIcons() {
  ClearFontCache();
  for (int handle : iconHandles) {
    if (handle > 0) DxDeleteImage(handle);
  }
  iconHandles.clear();
  iconWidths.assign(kIconCount, 0);
  iconHeights.assign(kIconCount, 0);
  std::vector<IconEntry> entries;
  // The folder is scanned only when the list file cannot be opened. An opened list with no usable
  // lines gives no icons.
  if (!ReadIconList(&entries)) ListIconFolder(&entries);
  for (const IconEntry& e : entries) {
    if (e.number < 0 || e.number >= kIconCount) continue;
    int image = LoadDividedImage(1, 1, nullptr, true, e.name);
    // A failed load leaves any earlier image of the same number in place.
    if (image == -1) continue;
    if (iconHandles.size() <= static_cast<size_t>(e.number)) iconHandles.resize(static_cast<size_t>(e.number) + 1, 0);
    int& slot = iconHandles[static_cast<size_t>(e.number)];
    if (slot > 0) DxDeleteImage(slot);  // a later entry replaces an earlier one
    slot = image;
    int w = 0, h = 0;
    DxGetImageSize(image, &w, &h);
    iconWidths[static_cast<size_t>(e.number)] = w;
    iconHeights[static_cast<size_t>(e.number)] = h;
  }
}
