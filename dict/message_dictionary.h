// Every user-visible message passes through here: keys are the Japanese texts (UTF-8).
#pragma once
#include <atomic>
#include <string>
#include <string_view>

// 0 Japanese, 1 English. Written on the main thread, read on the download worker too.
extern std::atomic<int> gLanguage;

// The message in the current language; "<ERROR STRING>" for a key the table does not hold.
std::string LookupMessage(std::string_view key);
// The same as UTF-16.
std::u16string LookupMessageWide(std::string_view key);
