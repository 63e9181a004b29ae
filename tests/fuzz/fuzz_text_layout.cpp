// The text walk over arbitrary texts: laid out, revealed and drawn, also turned and zoomed.
#include <cstdint>
#include <string>

#include "services/startup_facts.h"
#include "platform/back_buffer.h"
#include "present/text/text_object.h"
#include "present/text/text_resources.h"
#include "tests/fuzz/fuzz_text_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteTextSeeds();
  gScreenFacts.width = 160;
  gScreenFacts.height = 120;
  platform::GraphicsStart(160, 120);
  gTextResources.SelectDefaultFont();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Long inputs add nothing new to the walk but rasterise many glyphs.
  if (size > 512) size = 512;
  TextObject text;
  text.sourceText.assign(reinterpret_cast<const char*>(data), size);
  int width = 0, height = 0;
  text.Measure(width, height);
  for (int frame = 0; frame < 4; ++frame) {
    text.Reveal();
    text.Render(true, 0, 1, 1);
    if (text.paused) text.paused = false;
  }
  text.speed = -1e300;
  text.Reveal();
  text.revealed = 1e6;
  text.Render(true, 0.5, 1.5, 0.75);
  text.IsFullyShown();
  text.FinishesThisFrame();
  return 0;
}
