// What the flow, call and message commands share: the escape expansion of a script's texts with
// the running interpreter's ids, and the limits of loops and calls.
#pragma once
#include <string>

struct EventInterpreter;

// An unbounded loop ends after this many passes.
constexpr int kInfiniteLoopCount = 2000000000;
// Common-event calls deeper than this are refused by number (210) and warned about by name (300).
constexpr int kMaxCallDepth = 500;
// Calls of every kind nest on the C++ stack (a child runs inside its caller's frame): a call
// that would make more interpreters than this one chain is refused.
constexpr int kMaxCallNesting = 2000;
// Saves hold at most this many common events' self slots.
constexpr int kMaxSavedCommonEvents = 10000;
// A file command whose path leaves the game folder.
constexpr const char kOutsideMessage[] = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";

// Full expansion, no affixes: choices, debug texts, branches on texts, labels, call arguments.
std::string ExpandScriptText(const EventInterpreter& interpreter, const std::string& text);
// Value escapes only, with the current map in place of the start map (the name of a call by name).
std::string ExpandScriptValues(const EventInterpreter& interpreter, const std::string& text);
// A message: the prefix and suffix of system strings 26 and 27 and an "@n" first line.
std::string ExpandMessageText(const EventInterpreter& interpreter, const std::string& text);
