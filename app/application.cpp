/*
 * Starts the game and runs it until it ends. RunApplication reads the command line, then locates
 * the data: one archive beside the executable, or a folder whose archives are all of one kind. It
 * hands the extension and key text to the archive layer before any data is read, then loads the
 * basic data, fixes the screen from it, reads Game.ini, starts the graphics library, registers
 * fonts and preloads archives behind the loading screen, loads the databases and enters the outer
 * loop of scenes and title processing. ShutdownApplication and the restart release handler undo
 * the start-up in a fixed order.
 */
#include "app/application.h"
#include "app/save_game.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "services/startup_facts.h"
#include "app/debug_window.h"
#include "app/error_overlay.h"
#include "services/error_report.h"
#include "app/frame_pacing.h"
#include "app/game_scene.h"
#include "app/http_download.h"
#include "app/settings_file.h"
#include "data/save_files.h"
#include "data/archive_key_texts.h"
#include "data/archive_probe_file.h"
#include "data/archive_reader.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "services/text_utils.h"
#include "app/title_processing.h"
#include "app/window_caption.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "platform/dx_sound.h"
#include "platform/system_services.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "present/sound/midi_adapter.h"
#include "present/sound/sound_manager.h"
#include "services/fatal_request.h"
#include "services/shell_requests.h"
#include "map/game_map.h"
#include "interp/variable_store.h"

// Filled during RunApplication with the command line as given and the font files registered from
// it.
ShellSession gShellSession;
ShellWindow gShellWindow;

namespace {

// Limits of SplitCommandLine: later tokens are dropped and longer ones are cut.
constexpr size_t kMaxTokens = 50;
constexpr size_t kMaxTokenBytes = 255;
// Both command-line passes look only at the first 40 of the at most 50 kept tokens.
constexpr size_t kExaminedTokens = 40;
// Key texts longer than this are cut, both as found and as built for an archive kind.
constexpr size_t kMaxKeyText = 63;
// An archive of this size or more is never preloaded.
constexpr int64_t kPreloadLimitPerArchive = 134217728;  // 128 MiB
// Upper bound of the preload budget, which is otherwise 60 per cent of the available memory.
constexpr int64_t kPreloadBudgetCap = 3145728000LL;     // 3000 MiB


// Suffix test that ignores case: "Font.TTF" ends with ".ttf", and a name shorter than the suffix
// never matches.
bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() &&
         LowerAscii(name.substr(name.size() - suffix.size())) == LowerAscii(suffix);
}

// Start-up failures before the library runs are reported only through a message box.
void StartupMessage(const std::string& text) { platform::ShowMessageBox(text, "Error!"); }

// --- Loading screen -------------------------------------------------------------------------
struct LoadingImages {
  // Image handles of the background and the gauge; -1 means not loaded, and drawing checks for it.
  int background = -1;
  int gauge = -1;
  int gaugeWidth = 0;
  int gaugeHeight = 0;
  // Set when the gauge file name held "<LIGHT>"; it switches the gauge from blend mode 1 to 2.
  bool light = false;
  int backgroundWidth = 0;
  int backgroundHeight = 0;
};
// Kept between DrawLoadingScreen calls: loaded at -1000 and released at -999.
LoadingImages gLoading;

}  // namespace

// Splits only at spaces and tabs, so runs of blanks give no empty tokens: "a  b\tc" gives "a", "b"
// and "c". A token over 255 bytes is cut, but scanning resumes after its full length, so its rest
// never becomes a token of its own.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < commandLine.size() && tokens.size() < kMaxTokens) {
    while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
    if (i >= commandLine.size()) break;
    size_t end = i;
    while (end < commandLine.size() && commandLine[end] != ' ' && commandLine[end] != '\t') ++end;
    tokens.push_back(commandLine.substr(i, std::min(end - i, kMaxTokenBytes)));
    i = end;
  }
  return tokens;
}

// Runs before any path is built, so "-f" changes gStartup.gameFolder ahead of the data root. A
// "-f" with no following token leaves "/" as the folder, and the token after "-f" is consumed even
// when it is a keyword.
void ApplyCommandLineFirstPass(const std::vector<std::string>& tokens) {
  for (size_t i = 0; i < kExaminedTokens && i < tokens.size(); ++i) {
    if (tokens[i].empty()) break;
    if (tokens[i] == "Test_Of_Main") {
      gStartup.testPlay = true;
    } else if (tokens[i] == "-f") {
      std::string folder = i + 1 < tokens.size() ? tokens[i + 1] : std::string();
      gStartup.gameFolder = folder + "/";
      ++i;
    }
  }
}

bool CommandLineAsksDebugWindow(const std::vector<std::string>& tokens) {
  for (size_t i = 0; i < kExaminedTokens && i < tokens.size(); ++i) {
    if (tokens[i].empty()) break;
    if (tokens[i] == "Use_Debug_Window") return true;
  }
  return false;
}

// A probe result of -1, or no file at all, falls back to a folder check on the path without its
// extension.
int ProbeDataArchive(const std::string& path) {
  // Plain file access: the archive layer is not configured yet.
  ArchiveProbeFile probe;
  int result = platform::FileExists(path) ? probe.Probe(path) : -1;
  if (result == -1) {
    // The extension is dropped only when the last dot comes after the last separator: "x/Data.ext"
    // gives "x/Data", while "x/a.b/Data" keeps the whole path.
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                           ? path
                           : path.substr(0, dot);
    // A plain file at the stem also counts as found (0).
    return platform::DirectoryExists(stem) || platform::FileExists(stem) ? 0 : -1;
  }
  // Any other probe result, an archive kind or an error code, is returned unchanged.
  return result;
}

DataLocation LocateGameData() {
  DataLocation result;
  // Besides the key text, this call stores the archive extension that the paths below use, so it
  // must come first.
  std::string key = LocateArchiveKeyFile(-1, &gStartup.archiveExtension);
  if (key.size() > kMaxKeyText) key.resize(kMaxKeyText);
  result.keyText = key;

  // The folder without its trailing "/": "Data/" gives "Data", so the archive sought is exeFolder
  // + "Data" + extension.
  std::string folder = gStartup.gameFolder.empty() ? std::string() : gStartup.gameFolder.substr(0, gStartup.gameFolder.size() - 1);
  std::string archivePath = gStartup.exeFolder + folder + gStartup.archiveExtension;
  int probe = ProbeDataArchive(archivePath);
  std::string shownPath = archivePath;
  // Nothing was found at the archive path or as a folder, so the message names the data folder
  // itself.
  if (probe == -1) {
    result.message = FormatText(
        LookupMessage("以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s"),
        {gStartup.exeFolder + gStartup.gameFolder});
    return result;
  }
  if (probe == -3) {
    result.message = FormatText(
        LookupMessage("以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s"), {archivePath});
    return result;
  }
  // An archive beside the executable keeps its probed kind; in folder mode the scan below replaces
  // it.
  int kind = probe;
  if (probe == 0) {
    LocateArchiveKeyFile(0, &gStartup.archiveExtension);  // folder mode: only the extension counts
    kind = 0;
    std::string remembered;
    int rememberedKind = 0;
    // Folders list in the platform's sorted order, so the outcome does not depend on the disk.
    for (const DxFindData& entry : platform::ListDirectory(gStartup.dataRoot)) {
      // Only files carrying the archive extension are probed, whatever their case.
      if (entry.isDirectory || !EndsWithNoCase(entry.name, gStartup.archiveExtension)) continue;
      int r = ProbeDataArchive(gStartup.dataRoot + entry.name);
      // Kinds 10 to 12 may appear in any number of files, but all must agree; the first file that
      // differs stops start-up, and the message names both files.
      if (r >= 10 && r <= 12) {
        if (rememberedKind != 0 && rememberedKind != r) {
          result.message = FormatText(
              LookupMessage("以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s"),
              {remembered, gStartup.gameFolder + entry.name});
          return result;
        }
        remembered = gStartup.gameFolder + entry.name;
        rememberedKind = r;
      } else if (r == -3) {
        result.message = FormatText(
            LookupMessage("以下の暗号化データは、現在の Game.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s"),
            {gStartup.gameFolder + entry.name});
        return result;
      } else if (r == 9) {
        result.message = FormatText(
            LookupMessage("以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s"),
            {gStartup.gameFolder + entry.name});
        return result;
      }
      // Every result not rejected above becomes the kind, so after the loop the kind is that of
      // the last listed file. A last file of kind -2 fails below under its own name, and a folder
      // with no archives keeps kind 0.
      kind = r;
      shownPath = gStartup.gameFolder + entry.name;
    }
  }
  result.kind = kind;
  // An encrypted kind replaces the key text found at the start with the one built for that kind.
  if (kind >= 10 && kind <= 12) {
    result.keyText = BuildArchiveKindKeyText(kind);
  } else if (kind == -2 || kind == 9) {
    result.message = FormatText(
        LookupMessage("以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s"),
        {shownPath});
    return result;
  }
  if (result.keyText.size() > kMaxKeyText) result.keyText.resize(kMaxKeyText);
  result.ok = true;
  return result;
}

// Example: tile byte 0x20, size 320x240, scale byte 0 and byte21 1 give tile 32, scale 2 and a
// 640x480 screen. An unknown tile byte keeps currentTileSize.
ScreenSetup ComputeScreenSetup(int tileSizeByte, int width, int height, int scaleByte, int byte21,
                               int frameRateByte, int currentTileSize) {
  ScreenSetup s;
  switch (tileSizeByte) {
    case 0x30: s.tileSize = 48; break;
    case 0x28: s.tileSize = 40; break;
    case 0x20: s.tileSize = 32; break;
    case 0x10: s.tileSize = 16; break;
    default: s.tileSize = currentTileSize; break;
  }
  // A size below 1 would leave no screen; the default size stands in.
  if (width < 1) width = 640;
  if (height < 1) height = 480;
  // A scale below 1 would give no screen either; it counts as 1.
  s.drawScale = scaleByte < 1 ? 1 : scaleByte;
  // This override wins over the scale byte, but only for exactly 320x240.
  if (byte21 == 1 && width == 320 && height == 240) s.drawScale = 2;
  s.width = width * s.drawScale;
  s.height = height * s.drawScale;
  s.frameDivisor = FrameDivisorFromRate(frameRateByte);
  return s;
}

void DrawLoadingScreen(int n) {
  if (n == -1000) {
    DrawLoadingScreen(-999);  // loading again replaces the images instead of leaking them
    gLoading.light = false;
    std::string missing;
    // Basic-data texts 9 and 10 name the background and gauge files relative to the data folder;
    // an empty text leaves that image out.
    std::string background = gBasicData.Text(9);
    if (!background.empty()) {
      gLoading.background = DxLoadImage((gStartup.gameFolder + background).c_str());
      DxGetImageSize(gLoading.background, &gLoading.backgroundWidth, &gLoading.backgroundHeight);
      if (gLoading.background == -1)
        missing += FormatText(LookupMessage("%s が見つかりません"), {background}) + "\r\n\r\n";
    }
    std::string gauge = gBasicData.Text(10);
    if (!gauge.empty()) {
      std::string path = gStartup.gameFolder + gauge;
      // The marker is removed from the path, so the file on disk is named without it.
      if (FindInCodedText(path, "<LIGHT>", 0) >= 0) {
        gLoading.light = true;
        path = ReplaceAll(path, "<LIGHT>", "");
      }
      gLoading.gauge = DxLoadImage(path.c_str());
      DxGetImageSize(gLoading.gauge, &gLoading.gaugeWidth, &gLoading.gaugeHeight);
      if (gLoading.gauge == -1)
        missing += FormatText(LookupMessage("%s が見つかりません"), {gauge}) + "\r\n\r\n";
    }
    // Missing images are listed on screen for 1.5 seconds, and start-up then goes on without them.
    if (!missing.empty()) {
      DxSetDefaultFontSize(14);
      DxDrawTextDefault(10, 120, missing.c_str(), DxColorValue(255, 255, 255));
      DxPresentScreen();
      DxSleepPumping(1500);
    }
    return;
  }
  if (n == -999) {
    if (gLoading.background != -1) DxDeleteImage(gLoading.background);
    gLoading.background = -1;
    if (gLoading.gauge != -1) DxDeleteImage(gLoading.gauge);
    gLoading.gauge = -1;
    gLoading.gaugeWidth = gLoading.gaugeHeight = 0;
    return;
  }
  // Apart from the two commands above, values outside -100..199 draw nothing.
  if (n < -100 || n > 199) return;
  int s = gScreenFacts.drawScale;
  DxClearDrawTargetRect(nullptr);
  DxSetBlendMode(1, 255);
  if (gLoading.background != -1)
    DxDrawImageStretched(0, 0, gLoading.backgroundWidth * s, gLoading.backgroundHeight * s,
                         gLoading.background, 1);
  // In setting 33, bit 1 enables the black fade before the gauge and bit 2 the fade after it.
  int fades = gBasicData.Setting(33);
  if (n < 0) {
    if (fades & 1) {
      // Opacity falls as n rises: -100 gives 255 (all black), -50 gives 127 and -10 gives 25.
      DxSetBlendMode(1, n * -255 / 100);
      DxDrawRectangle(0, 0, gScreenFacts.width, gScreenFacts.height, DxColorValue(0, 0, 0), 1);
    }
  } else if (gLoading.gauge != -1) {
    // Beyond 100 per cent only the part inside the image is drawn.
    int part = std::min(n, 100) * gLoading.gaugeWidth / 100;
    // Basic-data values 19 and 20 place the gauge in unscaled coordinates; every position and size
    // is multiplied by the draw scale.
    int gx = gBasicData.Value(19), gy = gBasicData.Value(20);
    DxSetBlendMode(gLoading.light ? 2 : 1, 255);
    // Example: a 200-pixel gauge at n 17 draws its left 34 pixels; at n 0 nothing is drawn.
    if (part > 0) {
      // The gauge is cut to a sub-image of the shown width rather than squeezed, and the sub-image
      // is deleted after each draw.
      int piece = DxSubImage(0, 0, part, gLoading.gaugeHeight, gLoading.gauge);
      DxDrawImageStretched(gx * s, gy * s, (gx + part) * s, (gy + gLoading.gaugeHeight) * s, piece, 1);
      DxDeleteImage(piece);
    }
  }
  if (n > 100 && (fades & 2)) {
    // n 150 gives opacity 127 and n 199 gives 252.
    DxSetBlendMode(1, (n - 100) * 255 / 100);
    DxDrawRectangle(0, 0, gScreenFacts.width, gScreenFacts.height, DxColorValue(0, 0, 0), 1);
  }
  // Resets the blend mode so that later drawing is not affected.
  DxSetBlendMode(0, 255);
  DxPresentScreen();
}

namespace {

// Each folder is listed once for ".ttf" and once for ".ttc", so all .ttf files register before any
// collection. With the prefix, the names recorded are relative to the executable folder.
void RegisterFontsIn(const std::string& folder, const std::string& prefix) {
  for (const char* ext : {".ttf", ".ttc"}) {
    for (const DxFindData& entry : platform::ListDirectory(folder)) {
      if (entry.isDirectory || !EndsWithNoCase(entry.name, ext)) continue;
      platform::AddPrivateFontFile((folder + entry.name).c_str());
      gShellSession.fontFiles.push_back(prefix + entry.name);
    }
  }
}

// Hands archives to PreloadArchive within a budget of 60 per cent of the available memory, capped
// at 3000 MiB. With 4 GiB available the budget is 2576980374 bytes. When the available memory
// reads as 0 or less, the budget is 0 and nothing is preloaded.
void PreloadArchives() {
  int64_t available = platform::AvailableMemoryBytes();
  int64_t budget = available > 0 ? std::min(available / 10 * 6, kPreloadBudgetCap) : 0;
  std::string folder = gStartup.gameFolder.empty() ? std::string() : gStartup.gameFolder.substr(0, gStartup.gameFolder.size() - 1);
  std::string single = gStartup.exeFolder + folder + ".grux";
  // When a single archive lies beside the executable, it is the only candidate and the data folder
  // is not scanned.
  if (platform::FileExists(single)) {
    int64_t size = DxFileSize(single.c_str());
    if (size > 0 && size < kPreloadLimitPerArchive && size < budget && PreloadArchive(single, false) >= 0)
      gPreloadedArchives.push_back(single);
    return;
  }
  for (const DxFindData& entry : platform::ListDirectory(gStartup.dataRoot)) {
    if (entry.isDirectory || !EndsWithNoCase(entry.name, ".grux")) continue;
    // Each file under 128 MiB that still fits takes its size from the budget, even when its
    // preload then fails; files of size 0 are skipped.
    if (entry.size != 0 && entry.size < kPreloadLimitPerArchive && entry.size < budget) {
      budget -= entry.size;
      std::string path = gStartup.dataRoot + entry.name;
      if (PreloadArchive(path, false) >= 0) gPreloadedArchives.push_back(path);
    }
    // Messages are pumped once per listed file, including skipped ones.
    DxPumpMessages();
  }
}

// Progress lines are logged only in test play, the only case in which the log file was enabled.
void LogLibrary(const char* key) {
  if (gStartup.testPlay) DxLogText(LookupMessage(key).c_str());
}

// A fatal condition found during the frame: its report is shown and logged (and waits for a key
// like any other), then the program ends with the request's exit code.
[[noreturn]] void EndForFatalRequest() {
  // The three report lines go to the overlay in order.
  FatalRequest request = TakeFatalRequest();
  ShowErrorOverlay(true, request.lines[0], request.lines[1], request.lines[2]);
  ShutdownApplication(request.exitCode);
}

// What a restart lets go of before the program runs again. Unlike the shutdown, a running
// download and the preloaded archives are left to the process's end.
void ReleaseForRestart() {
  if (DebugWindowIsOpen()) DestroyDebugWindow();
  DxDeleteAllImages(0);
  DxDeleteAllSounds(0);
  DxDeleteAllFonts();
  WriteGameIni(0, gFrameState.frameSkipMode);
  platform::RemovePrivateFonts();
  DxShutdownLibrary();
}

}  // namespace

void InstallShellHooks() {
  InstallErrorOverlay();
  InstallSaveHooks();
  InstallGraphicsReload();
  InstallDownloadWorker();
  SetRestartReleaseHandler(ReleaseForRestart);
  ConnectVariablesToText();
  ConnectMapToPictures();
}

int RunApplication(const std::string& commandLine) {
  InstallShellHooks();
  gShellSession.commandLine = commandLine;
  std::vector<std::string> tokens = SplitCommandLine(commandLine);
  // Test play and the game folder are settled before logging is set up and before any path is
  // built.
  ApplyCommandLineFirstPass(tokens);
  DxEnableLogFile(gStartup.testPlay ? 1 : 0);
  // Code page 65001 (UTF-8) for narrow strings.
  DxSetNarrowCharset(65001);
  DxUseXAudio2(1);
  // 0 on a Japanese system, 1 otherwise.
  gLanguage = platform::SystemLanguageIsJapanese() ? 0 : 1;
  // The desktop colour depth, read before any screen mode is set, chooses 16- or 32-bit colour and
  // triggers the 24-bit window-mode refusal below.
  int desktopBits = DxDesktopColorBits();
  LogLibrary("Main 初期化開始\n");
  DxUseDirectInput(1);
  DxSetWindowIcon(100);
  DxUseHardwareDrawing(1);

  gStartup.exeFolder = GetExeFolder();
  gStartup.exePath = platform::ExecutablePath();
  // The data root is built only after the first pass had its chance to change the game folder.
  gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
  // The marker file is looked for only in test play.
  if (gStartup.testPlay && platform::FileExists(gStartup.exeFolder + "Game_PosErrorStop.txt")) gStartup.positionErrorStop = true;
  InitArchiveManager();
  SetArchiveUse(true);
  RemoveDownloadFolder();
  RemoveStaleSaveTemporaries(gStartup.exeFolder);

  DataLocation location = LocateGameData();
  // Start-up ends here, before the library starts, showing the message LocateGameData prepared.
  if (!location.ok) {
    StartupMessage(location.message);
    return -1;
  }
  const std::string& extension = gStartup.archiveExtension;
  // The archive layer takes the extension without its leading dot, so ".ext" becomes "ext"; an
  // extension of one character is passed as it is.
  SetArchiveFileExtension(extension.size() > 1 ? extension.substr(1) : extension);
  SetArchiveKeyText(location.keyText.c_str());
  SetArchiveLookupOrder(0);
  // Once the key text is handed over, the local copy is overwritten with NUL characters of the
  // same length.
  location.keyText.assign(location.keyText.size(), '\0');

  // The basic data comes from BasicData/Game.dat under the data folder and supplies the screen and
  // loading settings used below.
  LoadBasicData(gStartup.exeFolder + gStartup.gameFolder + "BasicData/" + "Game.dat", true);
  DxSetImageCreateFlagA(0);
  // Basic-data value 15 picks the volume curve: 210 or less selects curve 1, anything higher curve
  // 0.
  DxSelectVolumeCurve(gBasicData.Value(15) <= 210 ? 1 : 0);
  DxSetRunWhileInactive(1);
  gStartup.midiEnabled = true;
  // Settings 15 and 16 are raised to at least 4; the size check stops a short settings list from
  // being written past its end.
  for (int k : {15, 16})
    if (gBasicData.Setting(k) < 4 && static_cast<size_t>(k) < gBasicData.settings.size())
      gBasicData.settings[static_cast<size_t>(k)] = 4;
  LogLibrary("ゲーム基本情報ファイル読み込み完了\n");

  // The arguments come from settings 0, 32, 21 and 4 and from values 16 and 17, the width and
  // height.
  ScreenSetup screen = ComputeScreenSetup(gBasicData.Setting(0), gBasicData.Value(16), gBasicData.Value(17), gBasicData.Setting(32),
                                          gBasicData.Setting(21), gBasicData.Setting(4), gScreenFacts.tileSize);
  gScreenFacts.tileSize = screen.tileSize;
  gScreenFacts.drawScale = screen.drawScale;
  gScreenFacts.width = screen.width;
  gScreenFacts.height = screen.height;
  gScreenFacts.frameDivisor = screen.frameDivisor;
  // Only a 16-bit desktop keeps 16-bit colour; every other depth, 24 included, uses 32.
  int colourBits = desktopBits == 16 ? 16 : 32;
  DxSetScreenMode(gScreenFacts.width, gScreenFacts.height, colourBits, 60);
  DxAllowWindowResize(1, 1);
  DxSetScreenScaleFilter(gBasicData.Setting(18) == 1 ? 0 : 1, 0);

  gSystemState.Reset();
  int start = 0;
  // start is Game.ini's record of the previous start; the other values go into gGameSettings.
  ReadGameIni(&start, &gGameSettings.softModeFlag, &gGameSettings.windowModeFlag, &gGameSettings.seAndBgm, &gGameSettings.frameSkip);

  // On a 24-bit desktop window mode is turned off, and the player is told the game starts full
  // screen.
  if (desktopBits == 24 && gGameSettings.windowModeFlag == 1) {
    gGameSettings.windowModeFlag = 0;
    platform::ShowMessageBox(
        LookupMessage("24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。"),
        LookupMessage("画面モード調整"));
  }
  int displays = DxCountDisplays();
  // A display number the system does not have selects the default display.
  if (gShellSettings.displayNumber >= 1 && gShellSettings.displayNumber <= displays) {
    DxSelectDisplay(gShellSettings.displayNumber - 1);
  } else {
    DxSelectDisplay(-1);
    // With no valid display chosen, the display under the mouse supplies startMonitorRect; a
    // failed query (non-zero result) leaves the rectangle all zero.
    int under = DxDisplayUnderMouse();
    int* r = gShellWindow.startMonitorRect;
    if (DxGetDisplayRect(under, &r[0], &r[1], &r[2], &r[3]) != 0) r[0] = r[1] = r[2] = r[3] = 0;
  }
  DxChangeWindowMode(gGameSettings.windowModeFlag == 1 ? 1 : 0);
  if (gShellSettings.oldDirectXUse == 1) DxSelectDirect3D(1);

  // A start value of 1 forces window mode and shows the message on switching to software mode.
  if (start == 1) {
    gGameSettings.windowModeFlag = 1;
    DxChangeWindowMode(1);
    platform::ShowMessageBox(
        LookupMessage("前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"),
        LookupMessage("起動中です、初期化処理を行っています"));
  }
  // Software mode turns off hardware drawing and Direct3D 11.
  if (gGameSettings.softModeFlag == 1) {
    DxUseHardwareDrawing(0);
    DxAllowDirect3D11(0);
    DxSetImageCreateFlagB(0);
  } else {
    // Outside software mode, Game.ini gets 1 before the library starts and 0 once start-up is
    // through. A start that dies in between leaves the 1, which ReadGameIni returns as start next
    // time. In software mode the 1 is never written.
    WriteGameIni(1, 0);
  }

  gFirstStart = true;
  DxSetWindowStyle(7);
  UpdateWindowCaption(-1);
  DxSetWindowScale(1.0, -1.0);
  // A failed start writes 0 back, so the next start does not take this one as an interrupted
  // start.
  if (DxStartLibrary() == -1) {
    platform::ShowMessageBox(
        LookupMessage("起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。"),
        LookupMessage("エラー"));
    WriteGameIni(0, 0);
    return -1;
  }
  UpdateWindowCaption(0);
  // Loads the loading images, then fades in over 11 frames, n going from -100 to 0 in steps of 10,
  // with a 16 ms pause each.
  DrawLoadingScreen(-1000);
  for (int n = -100; n <= 0; n += 10) {
    DrawLoadingScreen(n);
    DxSleepPumping(16);
  }

  gShellSession.fontFiles.clear();
  // The list is cleared first; fonts in the executable folder then register before those in the
  // data folder.
  RegisterFontsIn(gStartup.exeFolder, "");
  RegisterFontsIn(gStartup.dataRoot, gStartup.gameFolder);
  PreloadArchives();

  // The gauge at 7, 12 and 17 per cent marks the later start-up steps.
  DrawLoadingScreen(7);
  gShellWindow.mainWindow = DxMainWindowHandle();
  DxSetMessageHook(WindowStateHook);
  DxSetImageTransferFlag(0);
  RemoveErrorLog();
  DxSetHookHandled(0);
  UpdateWindowCaption(1);
  // The debug window opens only when the command line asks for it and the game runs in a window.
  if (CommandLineAsksDebugWindow(tokens) && gGameSettings.windowModeFlag != 0) CreateDebugWindow();

  // Setting 3 enables MIDI; when its library cannot be loaded, MIDI alone is disabled for this
  // run.
  if (gBasicData.Setting(3) == 1) {
    if (LoadMidiLibrary() != 0) {
      platform::ShowMessageBox(
          LookupMessage("実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
          LookupMessage("初期化失敗"), platform::MessageBoxButtons::OkCancel);
      gStartup.midiEnabled = false;
    } else {
      MidiOpenDevice(gBasicData.Setting(6) == 0 ? -1 : -1100);
    }
  }
  WriteGameIni(0, 0);
  gStartup.startClipboardText = platform::GetClipboardText();

  DrawLoadingScreen(12);
  gFirstTitle = true;
  LoadDatabases(false);
  BuildDatabaseIndexes();
  // The scene is owned here; gGameScene only points at it and is cleared before the scene is
  // freed.
  auto scene = std::make_unique<GameScene>();
  gGameScene = scene.get();
  DxSetRestoreHandler(RestoreGraphics);
  DrawLoadingScreen(17);
  LogLibrary("タイトル処理開始\n");

  gFirstFade = true;
  // Title processing runs once before the loop, and again with a screen reload pending whenever a
  // scene leaves the state at 0.
  RunTitleProcessing();
  bool closed = false;
  for (;;) {
    // A non-zero pump result means the window closed: the loop ends, and ShutdownApplication
    // follows after the clean-up.
    if (DxPumpMessages() != 0) {
      closed = true;
      break;
    }
    scene->RunCurrentScene();
    // A fatal request ends the program from inside the loop and never returns here.
    if (FatalExitRequested()) EndForFatalRequest();
    if (gScene.state == 0) {
      gScreen.reloadPending = true;
      RunTitleProcessing();
      continue;
    }
    // State -1 ends the loop; RunApplication then returns 0 without calling ShutdownApplication.
    if (gScene.state == -1) break;
  }
  scene->Destroy();
  gGameScene = nullptr;
  scene.reset();
  // Pending saves are flushed after the scene is gone, whichever way the loop ended.
  FlushPendingSaves();
  if (closed) ShutdownApplication();
  return 0;
}

// Beyond what ReleaseForRestart does, this cancels the download and releases every preloaded
// archive, then ends the process with exitCode.
void ShutdownApplication(int exitCode) {
  if (DebugWindowIsOpen()) DestroyDebugWindow();
  CancelDownload();
  for (const std::string& path : gPreloadedArchives) ReleasePreloadedArchive(path);
  DxDeleteMaskLayer();
  DxDeleteAllImages(0);
  DxDeleteAllSoftImages();
  DxDeleteAllFonts();
  DxDeleteAllSounds(0);
  // Skipped when loading the MIDI library failed at start-up.
  if (gStartup.midiEnabled) MidiClearList();
  // Writes the frame-skip mode in use back to Game.ini.
  WriteGameIni(0, gFrameState.frameSkipMode);
  DxSleepPumping(100);
  platform::RemovePrivateFonts();
  DxShutdownLibrary();
  EndArchiveManager();
  platform::ExitProcessNow(exitCode);
}
