// What the string operation's files share: the text input's opening, the queries and the file
// and folder operators.
#pragma once
#include <cstdint>
#include <string>

#include "data/event_command.h"

struct EventInterpreter;

// A result text above this many bytes is refused (nothing stored), and so is a file read or
// taken as Base64 that is larger.
constexpr size_t kMaxStringResultBytes = size_t{256} << 20;
// The limit in force: kMaxStringResultBytes (tests lower it to reach it with small texts).
extern size_t gStringResultLimit;

// The text-input start of source kind 3: false while another input is open (the command waits).
// The target's text `kept` becomes the text a cancel restores, and is emptied.
bool OpenTextInput(EventInterpreter& run, const EventCommand& command, int32_t target, std::string* kept);

// Operator 0x500: S is a query or a path, and becomes its answer or the file's text. False: the
// command ends with nothing stored.
bool ReadQueryOrFile(EventInterpreter& run, const EventCommand& command, std::string* s);
// Operator 0xE00: S becomes the Base64 text of the file S. False: nothing stored.
bool ReadFileAsBase64(std::string* s);
// Operator 0x600: writes T into the file S (the command always ends without storing).
void WriteTextToFile(const EventCommand& command, const std::string& s, const std::string& t);
// Operator 0x700: S becomes the names in the folder S. False: nothing stored.
bool ListFolder(std::string* s);

// Byte length of the character at text[pos] as the character operators walk: a control code is
// one character (0 when it is cut short by the end, which ends a walk), anything else the
// library's UTF-8 length, at least 1 and never past the end; 0 at the end.
size_t StringCharacterLength(const std::string& text, size_t pos);
// `text` without every occurrence of `pattern`, removed again and again until none is left
// (linear in the text's length).
std::string RemoveEveryOccurrence(const std::string& text, const std::string& pattern);
// Every occurrence replaced, the search going on after each inserted text; false (and `text`
// unchanged) when the result would exceed gStringResultLimit.
bool ReplaceEveryOccurrence(std::string* text, const std::string& pattern, const std::string& replacement);
