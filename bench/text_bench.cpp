// The text renderer and the escape parser: a 200-character message laid out and drawn each frame
// (kana, kanji, ASCII; edge, shadow, three colours, one icon) beside the same glyphs drawn one by
// one through the platform; 500 distinct characters on screen; parsing 64 KB with 10,000 escapes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "interp/variable_store.h"
#include "state/system_state.h"
#include "present/text/message_parser.h"
#include "present/text/text_object.h"
#include "present/text/text_resources.h"
#include "bench/shell_hooks.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// Counting replacements of the global allocation; kept out of line so that the compiler pairs
// each call with its own replacement.
__attribute__((noinline)) void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

void SetUpScreen() {
  static bool done = false;
  if (done) return;
  done = true;
  gScreenFacts.width = 640;
  gScreenFacts.height = 480;
  gScreenFacts.drawScale = 1;
  gScreenFacts.tileSize = 32;
  platform::GraphicsStart(640, 480);
  gBasicData.SetDefaults();
  gSystemDatabase.types.resize(13);
  gSystemDatabase.definitions.resize(13);
  DatabaseType& colours = gSystemDatabase.types[12];
  colours.fieldKinds = {1000, 1001, 1002};
  colours.entries.clear();
  for (int i = 0; i < 14; ++i) {
    DataEntry e;
    e.ints = {255 - i * 10, 100 + i * 10, 50 + i * 5};
    colours.entries.push_back(e);
  }
  gSystemDatabase.types.resize(24);
  gSystemDatabase.types[14].entries.resize(100);  // the normal variables
  gVariables = VariableStore();
  gSystemState.textFontSize = 22;
  gTextResources.SelectDefaultFont();
  gTextResources.iconWidths.assign(10000, 0);
  gTextResources.iconHeights.assign(10000, 0);
  gTextResources.iconHandles = {0, DxCreateBlankImage(24, 24)};
  gTextResources.iconWidths[1] = gTextResources.iconHeights[1] = 24;
}

// 200 characters: kana, kanji and ASCII over four lines, with codes between them.
std::string Message200() {
  const std::string line1 = "\\E\\sh+\\i[1]Welcome, traveller! ようこそ\\c[1]ぐるっくす\\c[0]の村へ。";
  const std::string line2 = "湖の畔には古い塔があり、\\c[2]夜になると灯りが\\c[0]ともります。 The tower";
  const std::string line3 = "keeps its secrets well; 勇者よ、その扉を開けてみよ。 Ask the elder";
  const std::string line4 = "for the key (鍵) and bring three stones: 赤、青、そして白。 Good luck!!";
  return ParseMessageCodes(MessageParseArgs{}, line1 + "\n" + line2 + "\n" + line3 + "\n" + line4);
}

void BM_MessageRender(benchmark::State& state) {
  SetUpScreen();
  TextObject text;
  text.sourceText = Message200();
  text.originX = 16;
  text.originY = 300;
  text.Render(false, 0, 1, 1);
  text.revealed = 1e6;
  text.Render(true, 0, 1, 1);  // the first frame makes the fonts and glyphs
  long before = gAllocations.load();
  for (auto _ : state) text.Render(true, 0, 1, 1);
  state.counters["allocations_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MessageRender)->Unit(benchmark::kMicrosecond);

// The baseline: the same 200 glyphs drawn one by one with a width query each.
void BM_BaselineGlyphs(benchmark::State& state) {
  SetUpScreen();
  std::string plain = "Welcome, traveller! ようこそぐるっくすの村へ。湖の畔には古い塔があり、夜になると灯りがともります。 The tower"
                      "keeps its secrets well; 勇者よ、その扉を開けてみよ。 Ask the elderfor the key (鍵) and bring three stones: 赤、青、そして白。 Good luck!!";
  gTextResources.GetFontHandle(0, 22, 5, 1, -1);
  int font = gTextResources.FontHandle(0, 22, 1, gTextResources.defaultSmoothing);
  char glyph[8] = {};
  for (size_t i = 0; i < plain.size();) {  // warm the glyph cache
    size_t n = static_cast<unsigned char>(plain[i]) < 0x80 ? 1 : 3;
    std::memcpy(glyph, plain.data() + i, n);
    glyph[n] = 0;
    DxTextWidthWithFont(glyph, -1, font);
    i += n;
  }
  for (auto _ : state) {
    int x = 16, y = 300;
    for (size_t i = 0; i < plain.size();) {
      size_t n = static_cast<unsigned char>(plain[i]) < 0x80 ? 1 : 3;
      std::memcpy(glyph, plain.data() + i, n);
      glyph[n] = 0;
      DxDrawTextWithFont(x, y, glyph, 0xFFFFFF, font, 0);
      x += DxTextWidthWithFont(glyph, -1, font);
      if (x > 600) x = 16, y += 24;
      i += n;
    }
  }
}
BENCHMARK(BM_BaselineGlyphs)->Unit(benchmark::kMicrosecond);

// 500 distinct kanji on screen: drawn from the glyph cache after the first frame.
void BM_FiveHundredDistinctCharacters(benchmark::State& state) {
  SetUpScreen();
  std::string text = "\\f[12]";
  for (int i = 0; i < 500; ++i) {
    char32_t cp = 0x4E00 + static_cast<char32_t>(i * 7);
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
    if (i % 50 == 49) text += "\n";
  }
  TextObject t;
  t.sourceText = ParseMessageCodes(MessageParseArgs{}, text);
  t.Render(false, 0, 1, 1);
  t.revealed = 1e6;
  t.Render(true, 0, 1, 1);
  for (auto _ : state) t.Render(true, 0, 1, 1);
}
BENCHMARK(BM_FiveHundredDistinctCharacters)->Unit(benchmark::kMicrosecond);

void BM_Parse64KiloBytes(benchmark::State& state) {
  SetUpScreen();
  std::string text;
  for (int i = 0; i < 10000; ++i) text += i % 2 ? "\\c[2]" : "\\v[1]";
  while (text.size() < 65536) text += "plain words of a long message ";
  for (auto _ : state) benchmark::DoNotOptimize(ParseMessageCodes(MessageParseArgs{}, text));
}
BENCHMARK(BM_Parse64KiloBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
