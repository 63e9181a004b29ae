// Every user-visible message passes through here: keys are the Japanese texts (UTF-8).
#pragma once
#include <atomic>
#include <string>
#include <string_view>

// 0 Japanese, 1 English (the value before start-up decides). Written on the main thread, read on the
// download worker too.
extern std::atomic<int> gLanguage;

// What a lookup gives for a key the table does not hold, or while gLanguage is neither 0 nor 1.
inline constexpr std::string_view kMessageNotFound = "<ERROR STRING>";

// The message in the current language; "<ERROR STRING>" for a key the table does not hold.
// Returned by value, so it is safe from any thread and stays valid as long as the caller keeps it.
std::string LookupMessage(std::string_view key);
// The same as UTF-16.
std::u16string LookupMessageWide(std::string_view key);
