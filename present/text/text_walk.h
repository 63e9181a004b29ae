// The state of one walk of TextObject::Render, shared by the walk (codes, line breaks, layout)
// and the drawing of glyphs, icons, images and ruby.
#pragma once
#include <cstdint>
#include <string_view>

#include "present/text/text_object.h"
#include "services/safe_arithmetic.h"

class TextWalk {
 public:
  TextWalk(TextObject& text, bool draw, double angle, double zoomX, double zoomY);
  void Run();

 private:
  // --- walk (text_renderer.cpp) ---
  // False when the walk must stop.
  bool Step();
  bool ActOnCode(size_t start, size_t length);
  void LineBreak();
  void PenCode(unsigned char code, int n);

  // --- drawing (text_render_draw.cpp) ---
  // The glyph of `bytes` (at most 4) taking `countedBytes` in the text; false when it is
  // skipped entirely (no advance, no layout record).
  void Glyph(std::string_view bytes, int countedBytes);
  void Icon(int n, bool nearest);
  // The inline image whose name follows the code; false when the text ended.
  void Image(bool nearest);
  // False when the text ended inside the group.
  bool Ruby();
  void PlaceImage(int image, int w, int h, bool nearest);
  // Draws a piece of NUL-terminated text in the form the angle and zoom select, shadow first;
  // the main pass's result.
  int DrawPiece(const char* text, double px, double py, int handle);
  int AlignOffset() const;
  int Margin(int size, double zoom) const;
  int FontPixels(int size) const;
  int AskFont();
  // True the first time this key is reported for the current text.
  bool FirstReport(uint64_t key);
  int TextWidth(const char* text, int bytes, int handle) const;

  TextObject& t_;
  bool draw_;
  double angle_, zoomX_, zoomY_;
  int version_;
  int lineHeight_ = 0;
  int letterSpacing_ = 0;
  int lineSpacingOverride_;
  int alignment_ = 0;
  int smoothing_ = 0;
  bool instantSection_ = false;
  int shadowOffset_ = 0;
  int iconScale_ = 100;
  int lineStartX_ = 0;
  int elementCount_ = 0;
  int verticalFactor_ = 2;
  int renderScale_ = 100;
  int thickness_ = 5;
  int spacing10_ = 0;
  int screenW_ = 0, screenH_ = 0;
  int colourCount_ = 0;
  bool stopped_ = false;
};

