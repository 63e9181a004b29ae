// Text conversion between UTF-8 (the game's own text), UTF-16 and the legacy code pages of older
// game data; control-code aware search and stripping; encodings for downloads; small file helpers.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// --- Conversions ------------------------------------------------------------------------------
// The Convert... functions that return a reference give it from a ring of 10 results per function
// and per thread: a result stays valid for the next nine calls of the same function on the same
// thread. Callers use it at once or copy it.
const std::u16string& ConvertUtf8ToWide(std::string_view utf8);
const std::string& ConvertWideToUtf8(std::u16string_view wide);
// `locale` is a locale string such as "jpn_jpn.932": the digits after its first "." name the
// code page; "" (or no digits) is the system's code page, which is UTF-8 here.
const std::u16string& ConvertLegacyToWide(std::string_view locale, std::string_view bytes);
// A leading byte-order mark is skipped when the text has at least two characters.
const std::string& ConvertWideToLegacy(std::string_view locale, std::u16string_view wide);
const std::string& ConvertUtf8ToLegacy(std::string_view locale, std::string_view utf8);
std::string ConvertLegacyToUtf8(std::string_view locale, std::string_view bytes,
                                size_t* lengthOut = nullptr);
// Like ConvertLegacyToUtf8, but the embedded control codes are kept byte for byte.
std::string ConvertLegacyCodedToUtf8(std::string_view locale, std::string_view bytes);
// The code page a locale string names (0 when none).
int CodePageOfLocale(std::string_view locale);
// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// --- Texts with control codes (0x01, class byte L, code, arguments: L + 1 bytes) --------------
// The one reader of control codes, for every walk over coded text: the length of the code that
// starts at text[pos] (a 0x01). A class of 2..6 with the whole code inside the text gives
// class + 1; any other class gives 1 (the 0x01 is no code); a 0x01 at the end or a code that
// runs past the end gives 0 (it does not fit).
size_t ControlCodeLength(std::string_view text, size_t pos);
// Byte length of the UTF-8 character at text[pos] by its lead byte: at least 1 and never past
// the end of the text (0 at or past the end).
size_t Utf8CharLength(std::string_view text, size_t pos);
// Index of `pattern` at or after `start`, never inside a control code (unless the pattern itself
// starts one); -1 when absent or the pattern is empty.
int FindInCodedText(std::string_view text, std::string_view pattern, int start = 0);
std::string StripControlCodes(std::string_view text);

// --- Plain text helpers -----------------------------------------------------------------------
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::u16string ReplaceAllWide(std::u16string text, std::u16string_view from, std::u16string_view to);
std::string FormatInt(int n);
// A..Z lowered, every other byte kept.
std::string LowerAscii(std::string s);
// True when `text` begins with `prefix`.
inline bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
// The UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Fills the placeholders %d, %i, %lld, %I64d and %s of a (looked-up) message in order with `args`;
// "%%" gives "%". Missing arguments give "", extra ones are ignored.
std::string FormatText(std::string_view format, std::initializer_list<std::string> args);
std::string EncodeBase64(const void* bytes, size_t count);
std::string EncodeUrl(std::string_view text);
bool IsValidUtf8(std::string_view text);
int CountDisplayColumns(std::string_view utf8);
// The platform's list of movie extensions (the files DxLoadImage plays as movies).
bool IsMovieFileName(std::string_view name);
// Chip number of a character sheet: 0..7 stay, 8 and up +24, -34..-11 map to 8..31; other values
// are reported on the error overlay and give 0.
int ConvertChipNumber(int n);

// --- System helpers ---------------------------------------------------------------------------
bool SetClipboardText(const std::string& utf8);
std::u16string GetClipboardText();
// The executable folder with "/" separators and a trailing "/".
std::string GetExeFolder();
std::u16string GetExeFolderWide();
// Creates every folder of `relativePath` below `baseFolder` ("\" and "/" separate, ".." is
// removed) and returns the path's last part (the file name).
std::string CreateDirectoryPath(const std::string& relativePath, const std::string& baseFolder);
// Moves the contents of `source` into `target` (entries whose name begins with "." stay).
// 1 on success; 0 when a path is empty or missing, the target lies at or below the source, or a
// copy fails.
int CopyOrDeleteFolderTree(const std::string& source, const std::string& target);
// Replaces the file with the text; on failure a message box and false.
bool WriteTextFile(const std::string& text, const std::string& path);
