// Text-entry fields: one line of UTF-8 text typed through SDL's text input, with the input
// method's composition (preedit) shown in place until it is committed. Handles carry
// HandleKind::TextInput; only the active field receives keys and text.
#pragma once
#include <string>

// Field states reported by DxTextInputState.
enum DxTextInputStateValue { kDxTextInputTyping = 0, kDxTextInputFinished = 1, kDxTextInputCancelled = 2 };

// The longest text a field holds, in UTF-8 bytes; a larger maximum is cut to this.
constexpr int kDxTextInputMaxBytes = 5000;

// A new field holding at most `maxBytes` bytes of UTF-8 (1..kDxTextInputMaxBytes; a character is
// never split). Escape cancels it only when `cancelAllowed`. The four restriction flags (single
// byte only, digits only, double byte only, several lines) are accepted and ignored: every field
// takes any text on one line. A handle > 0, or -1.
int DxNewTextInput(int maxBytes, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly,
                   int multiline);
// Makes the field the one that receives the keyboard (SDL's text input is started).
int DxActivateTextInput(int handle);
// Replaces the field's text (cut to its maximum) and puts the cursor at its end.
int DxSetTextInputString(int handle, const char* utf8);
// The field's committed text; 0, or -1 for a dead handle (`out` emptied).
int DxGetTextInputString(int handle, std::string* out);
// kDxTextInputTyping, kDxTextInputFinished or kDxTextInputCancelled; -1 for a dead handle.
int DxTextInputState(int handle);
int DxDeleteTextInput(int handle);
// Off: the input method's composition is not shown (its committed text still arrives).
int DxEnableIme(int on);
// Colours of every field, in this order: text, cursor, background of the text being composed,
// cursor while composing, underline of the text being composed, the selected candidate, the
// input-mode text; then the edges of the text, the candidate and the mode text. The seven
// further colours of the candidate list are accepted for the callers' sake (-1: the defaults);
// this field shows no candidate list of its own.
int DxSetTextInputColours(unsigned text, unsigned cursor, unsigned composingBack, unsigned composingCursor,
                          unsigned composingUnderline, unsigned candidate, unsigned modeText, unsigned textEdge,
                          unsigned candidateEdge, unsigned modeEdge, int listBack, int listFrame, int listText,
                          int listSelected, int listSelectedBack, int listScroll, int listEdge);
// Draws the field with the default font at (x, y): the text, the composition at the cursor
// (underlined, on its background) and the cursor. Nothing when `visible` is 0 or the handle is dead.
int DxDrawTextInput(int x, int y, int handle, int visible);
