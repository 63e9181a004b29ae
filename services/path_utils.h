// The one check of a relative path that comes from game data, scripts, archives or addresses
// before it is joined to a folder of the game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a kind of path may hold. Every rule refuses what could name something outside the folder
// the path is joined to: a NUL byte (the system would cut the path there: "..\0x" names the
// parent), a leading separator, ":" (a drive or a stream), and a ".." component; "\" separates
// like "/". The other fields are the refusals each kind of path has always had.
struct PathRule {
  enum class DoubleDots : uint8_t {
    kAsComponent,     // only a whole ".." component
    kAfterFirstChar,  // also anywhere after the first character ("..x" passes, "a..b" does not)
    kAnywhere,        // anywhere
  };
  bool singleName = false;           // no separator at all
  bool nonEmpty = false;
  bool noTrailingSeparator = false;  // names a file, not a folder
  bool noPercent = false;            // "%" (an environment variable where the games are made)
  DoubleDots doubleDots = DoubleDots::kAsComponent;
  bool noDotBeforeSeparator = false;  // "./" or ".\" anywhere ("a./b" included)
  bool noDotComponents = false;       // "." as a component
  bool noEmptyComponents = false;     // "a//b"; a trailing separator stays allowed
  bool noControlBytes = false;        // bytes below 0x20 and 0x7F
  bool utf8 = false;                  // valid UTF-8 only
  size_t maxLength = SIZE_MAX;
};

// The longest path the system names (its 4,096-byte limit holds the closing NUL): a longer one
// can never be opened, and making its folders one by one only wastes time.
inline constexpr size_t kLongestSystemPath = 4095;
// Paths the scripts and game data name below the game folder (files, folders, a download's folder).
inline constexpr PathRule kScriptPathRule{.noPercent = true,
                                          .doubleDots = PathRule::DoubleDots::kAfterFirstChar,
                                          .noDotBeforeSeparator = true,
                                          .maxLength = kLongestSystemPath};
// A save file's name: a script path that names a file.
inline constexpr PathRule kSaveFileRule{.nonEmpty = true,
                                        .noTrailingSeparator = true,
                                        .noPercent = true,
                                        .doubleDots = PathRule::DoubleDots::kAfterFirstChar,
                                        .noDotBeforeSeparator = true,
                                        .maxLength = kLongestSystemPath};
// An archive entry's name once decoded (a trailing "/" marks a folder entry).
inline constexpr PathRule kArchiveEntryRule{.nonEmpty = true,
                                            .noDotComponents = true,
                                            .noEmptyComponents = true,
                                            .noControlBytes = true,
                                            .utf8 = true};
// The file name a download takes from its address.
inline constexpr PathRule kDownloadNameRule{.singleName = true,
                                            .nonEmpty = true,
                                            .doubleDots = PathRule::DoubleDots::kAnywhere,
                                            .noControlBytes = true,
                                            .maxLength = 2559};

// True when `path` follows `rule`; every check of a relative path goes through here.
bool IsSafeRelativePath(std::string_view path, const PathRule& rule);
// The script path rule. `strict` is kept for the callers that name it: both modes refuse the
// same paths (the "../" that strict mode once added is refused as a ".." in either).
bool IsSafeRelativePath(const std::string& path, bool strict);

// The folder a download writes to, from the script's folder text: "\" turned into "/", relative
// to the executable folder. False (and `folder` untouched) for a text that could leave it; the
// command checks with a null `folder` before it asks for the download.
bool DownloadFolderFromText(const std::string& text, std::string* folder = nullptr);

// The game's own files, which no script may write, replace, move or delete by a name it gives:
// the running executable, the basic data (".dat" and ".project" files in a "BasicData" folder)
// and the packed archives (every name with the archive extension: the file layer reads any
// "<folder><extension>" below the executable folder in place of that folder, so a new one
// replaces game data as surely as an old one). Reading them stays allowed.
enum class GameFile : uint8_t { kNone, kExecutable, kBasicData, kArchive };
// Which of them `path` names: relative to the executable folder (or absolute), tested as written
// and as the file layer would resolve it, names in any letter case with full-width letters as
// their ASCII forms. Reads the start-up facts (the executable folder, its path, the archive
// extension), which are fixed before any download thread runs.
GameFile GameFileAt(const std::string& path);
inline bool IsGameFile(const std::string& path) { return GameFileAt(path) != GameFile::kNone; }
