// Text-entry fields on SDL's text input. SDL delivers committed text (SDL_TEXTINPUT) and the
// input method's running composition (SDL_TEXTEDITING); the keys that edit and end the field
// come as key presses.
#include "platform/text_input.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/dx_graphics.h"
#include "platform/handle_kinds.h"
#include "platform/window_state.h"

namespace {

// One entry field: committed text with its cursor, plus the composition that DxDrawTextInput shows
// at the cursor. Once HandleKey moves `state` away from typing, TextInputHandleEvent ignores every
// further event for the field.
struct Field {
  std::string text;
  size_t cursor = 0;     // byte offset into text, always on a character boundary
  std::string preedit;   // the composition not yet committed
  size_t preeditCursor = 0;
  // Set once by DxNewTextInput within 1..kDxTextInputMaxBytes; Insert compares it with the current
  // text size to find how many bytes may still be added.
  size_t maxBytes = 0;
  bool cancelAllowed = false;
  int state = kDxTextInputTyping;
};

struct Colours {
  unsigned text = 0xFFFFFFu, cursor = 0xFFFFFFu, composingBack = 0x404040u, composingCursor = 0xFFFFFFu;
  unsigned composingUnderline = 0xFFFFFFu, textEdge = 0;
};

// Every field, keyed by its handle; `active` is the handle that receives events, with 0 meaning
// none.
struct TextInputs {
  std::map<int, Field> fields;
  int nextSerial = 1;
  int active = 0;
  bool imeOn = true;
  Colours colours;
};

TextInputs& Inputs() {
  static TextInputs inputs;
  return inputs;
}

Field* FindField(int handle) {
  auto it = Inputs().fields.find(handle);
  return it == Inputs().fields.end() ? nullptr : &it->second;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the UTF-8 character at `pos` (1 for a stray byte), never past the end.
size_t CharLength(const std::string& s, size_t pos) {
  auto c = static_cast<unsigned char>(s[pos]);
  // Lead-byte classes: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx four, anything
  // else one. For "é" (C3 A9), C3 >> 5 is 6, giving 2; a C3 at the very end is cut to 1 by the
  // min.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  n = std::min(n, s.size() - pos);
  for (size_t i = 1; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s[pos + i]))) return i;
  return n;
}

// Steps back over continuation bytes to the lead byte. In "aé" (61 C3 A9) from 3, byte 2 is a
// continuation, so the result is 1.
size_t PreviousBoundary(const std::string& s, size_t pos) {
  if (pos == 0) return 0;
  size_t p = pos - 1;
  while (p > 0 && IsContinuation(static_cast<unsigned char>(s[p]))) --p;
  return p;
}

// The whole characters of `in` that fit into `room` bytes, control characters dropped (the
// field holds one line).
std::string FittingText(std::string_view in, size_t room) {
  std::string out;
  std::string source(in);
  for (size_t pos = 0; pos < source.size();) {
    size_t n = CharLength(source, pos);
    auto c = static_cast<unsigned char>(source[pos]);
    // Only single-byte control characters are dropped; a multi-byte character always counts toward
    // the room.
    if (n == 1 && (c < 0x20 || c == 0x7F)) {
      pos += 1;
      continue;
    }
    // Stops at the first character that does not fit, so no later, shorter character is taken
    // either.
    if (out.size() + n > room) break;
    out.append(source, pos, n);
    pos += n;
  }
  return out;
}

void Insert(Field& f, std::string_view typed) {
  // With maxBytes 10 and 8 bytes held, room is 2, and a typed "あ" (3 bytes) adds nothing.
  size_t room = f.maxBytes > f.text.size() ? f.maxBytes - f.text.size() : 0;
  std::string add = FittingText(typed, room);
  f.text.insert(f.cursor, add);
  f.cursor += add.size();
}

void HandleKey(Field& f, const SDL_KeyboardEvent& key) {
  // While a composition is shown, editing keys belong to the input method and leave the field
  // alone.
  bool composing = !f.preedit.empty();
  switch (key.keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // While composing, Enter belongs to the input method (it commits the composition).
      if (!composing && !key.repeat) f.state = kDxTextInputFinished;
      break;
    case SDL_SCANCODE_ESCAPE:
      if (!composing && !key.repeat && f.cancelAllowed) f.state = kDxTextInputCancelled;
      break;
    case SDL_SCANCODE_BACKSPACE:
      if (!composing && f.cursor > 0) {
        size_t start = PreviousBoundary(f.text, f.cursor);
        f.text.erase(start, f.cursor - start);
        f.cursor = start;
      }
      break;
    case SDL_SCANCODE_DELETE:
      if (!composing && f.cursor < f.text.size()) f.text.erase(f.cursor, CharLength(f.text, f.cursor));
      break;
    case SDL_SCANCODE_LEFT:
      if (!composing) f.cursor = PreviousBoundary(f.text, f.cursor);
      break;
    case SDL_SCANCODE_RIGHT:
      if (!composing && f.cursor < f.text.size()) f.cursor += CharLength(f.text, f.cursor);
      break;
    case SDL_SCANCODE_HOME:
      if (!composing) f.cursor = 0;
      break;
    case SDL_SCANCODE_END:
      if (!composing) f.cursor = f.text.size();
      break;
    default:
      break;
  }
}

// The byte offset of the `chars`-th character of a UTF-8 text (its end when it is shorter).
size_t OffsetOfChar(const std::string& s, int chars) {
  size_t pos = 0;
  for (int i = 0; i < chars && pos < s.size(); ++i) pos += CharLength(s, pos);
  return pos;
}

// Adapts DxDeleteTextInput to the deleter signature that DxNewTextInput registers for TextInput
// handles.
int DeleteFieldHandle(int handle) { return DxDeleteTextInput(handle); }

}  // namespace

int DxNewTextInput(int maxBytes, int cancelAllowed, int, int, int, int) {
  // Registration happens once, when the first field is made.
  static bool registered = false;
  if (!registered) {
    platform::RegisterHandleDeleter(platform::HandleKind::TextInput, DeleteFieldHandle);
    registered = true;
  }
  TextInputs& t = Inputs();
  // With fewer fields than kHandleSerialMask, some serial in 1..kHandleSerialMask is held by no
  // field, so the search below can end.
  if (t.fields.size() >= static_cast<size_t>(platform::kHandleSerialMask)) return -1;
  int handle;
  do {
    handle = platform::MakeHandle(platform::HandleKind::TextInput, t.nextSerial);
    // Serials wrap from kHandleSerialMask back to 1, skipping 0, and the loop passes over handles
    // still in use.
    t.nextSerial = t.nextSerial >= platform::kHandleSerialMask ? 1 : t.nextSerial + 1;
  } while (t.fields.count(handle));
  Field& f = t.fields[handle];
  // A maximum of 0 or below becomes 1; 9000 becomes 5000.
  f.maxBytes = static_cast<size_t>(std::clamp(maxBytes, 1, kDxTextInputMaxBytes));
  f.cancelAllowed = cancelAllowed != 0;
  return handle;
}

int DxActivateTextInput(int handle) {
  if (!FindField(handle)) return -1;
  // The previously active field keeps its text and state but no longer receives events.
  Inputs().active = handle;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
  return 0;
}

int DxSetTextInputString(int handle, const char* utf8) {
  Field* f = FindField(handle);
  if (!f || !utf8) return -1;
  // Only the committed text is replaced; the composition and state stay as they were.
  f->text = FittingText(utf8, f->maxBytes);
  f->cursor = f->text.size();
  return 0;
}

int DxGetTextInputString(int handle, std::string* out) {
  Field* f = FindField(handle);
  // `out` is emptied before the checks, so a dead handle leaves it empty.
  if (out) out->clear();
  if (!f || !out) return -1;
  *out = f->text;
  return 0;
}

int DxTextInputState(int handle) {
  Field* f = FindField(handle);
  return f ? f->state : -1;
}

int DxDeleteTextInput(int handle) {
  TextInputs& t = Inputs();
  if (!t.fields.erase(handle)) return -1;
  // SDL's text input stops only when the active field goes; deleting any other field leaves it
  // running.
  if (t.active == handle) {
    t.active = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  }
  return 0;
}

int DxEnableIme(int on) {
  Inputs().imeOn = on != 0;
  // Dropping the compositions makes `composing` false at once, so Enter, Escape and the editing
  // keys work again.
  if (!Inputs().imeOn)
    for (auto& [handle, field] : Inputs().fields) field.preedit.clear();
  return 0;
}

int DxSetTextInputColours(unsigned text, unsigned cursor, unsigned composingBack, unsigned composingCursor,
                          unsigned composingUnderline, unsigned, unsigned, unsigned textEdge, unsigned, unsigned,
                          int, int, int, int, int, int, int) {
  Colours& c = Inputs().colours;
  c.text = text;
  c.cursor = cursor;
  c.composingBack = composingBack;
  c.composingCursor = composingCursor;
  c.composingUnderline = composingUnderline;
  c.textEdge = textEdge;
  return 0;
}

int DxDrawTextInput(int x, int y, int handle, int visible) {
  Field* f = FindField(handle);
  if (!f) return -1;
  if (!visible) return 0;
  const Colours& c = Inputs().colours;
  // The line height, at least 1, sizes the composition background, its underline and the cursor.
  int height = std::max(1, DxGetDefaultFontSize());
  std::string before = f->text.substr(0, f->cursor);
  std::string after = f->text.substr(f->cursor);
  int penX = x;
  DxDrawTextDefault(penX, y, before.c_str(), c.text, c.textEdge);
  penX += DxTextWidthDefault(before.c_str(), -1);
  int cursorX = penX;
  unsigned cursorColour = c.cursor;
  if (!f->preedit.empty()) {
    int width = DxTextWidthDefault(f->preedit.c_str(), -1);
    DxDrawRectangle(penX, y, penX + width, y + height, c.composingBack, 1);
    DxDrawTextDefault(penX, y, f->preedit.c_str(), c.text, c.textEdge);
    DxDrawRectangle(penX, y + height - 1, penX + width, y + height, c.composingUnderline, 1);
    // preeditCursor is a byte offset from OffsetOfChar, passed as the count to measure, which
    // places the cursor inside the composition.
    cursorX = penX + DxTextWidthDefault(f->preedit.c_str(), static_cast<int>(f->preeditCursor));
    cursorColour = c.composingCursor;
    penX += width;
  }
  DxDrawTextDefault(penX, y, after.c_str(), c.text, c.textEdge);
  // Drawn last and two pixels wide, so it lies over the text.
  DxDrawRectangle(cursorX, y, cursorX + 2, y + height, cursorColour, 1);
  return 0;
}

namespace platform {

void TextInputHandleEvent(const SDL_Event& event) {
  TextInputs& t = Inputs();
  Field* f = t.active ? FindField(t.active) : nullptr;
  // A finished or cancelled field takes nothing more, and neither does any field that is not
  // active.
  if (!f || f->state != kDxTextInputTyping) return;
  switch (event.type) {
    case SDL_TEXTINPUT:
      // Committed text replaces the composition it came from.
      f->preedit.clear();
      Insert(*f, event.text.text);
      break;
    case SDL_TEXTEDITING:
      if (!t.imeOn) break;
      // The composition is bounded only by SDL's event buffer, not by the field's room; Insert
      // trims the committed text.
      f->preedit = FittingText(event.edit.text, sizeof event.edit.text);
      // SDL's start counts characters, with negatives taken as 0: in "かな" (6 bytes) a start of 1
      // gives byte offset 3.
      f->preeditCursor = OffsetOfChar(f->preedit, std::max(0, static_cast<int>(event.edit.start)));
      break;
    case SDL_KEYDOWN:
      HandleKey(*f, event.key);
      break;
    default:
      break;
  }
}

}  // namespace platform
