/*
 * Saves the running game into a file, loads and checks saves, and reads or writes single values
 * inside saves through the per-path cache gSaveManager. Each save is produced twice by one
 * routine, first measuring and then writing. It is then sealed and written through a temporary
 * file and a rename. A load reads the whole file, unseals it, and checks the marker, title, body,
 * end marker and checksum on a scratch image. Only then is the save cached, handed to the replay,
 * or parked in gPendingLoad until ApplyPendingLoad puts it into the live game. Pokes edit the
 * cached image and mark its path in gPendingSaves, and FlushNow writes those paths out later;
 * InstallSaveHooks connects these operations to the data layer.
 */
#include "app/save_game.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/input_replay.h"
#include "app/save_image.h"
#include "data/basic_data.h"
#include "data/data_file_envelope.h"
#include "data/save_files.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "platform/dx_file.h"
#include "platform/dx_system.h"
#include "platform/system_services.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "services/error_report.h"
#include "services/startup_facts.h"
#include "services/text_utils.h"

namespace {

// A load that passed every check, waiting for the reload point.
struct PendingLoad {
  std::vector<uint8_t> bytes;  // the whole file, descrambled
  // Stream position just after the title block; ApplyPendingLoad skips every byte before it
  // instead of reading the title again.
  int64_t bodyStart = 0;
  // The version read from the title, handed to the stream so body readers know which layout to
  // expect.
  int16_t version = SaveStream::kWriteVersion;
  // Taken from header byte 6 at check time.
  bool textIsUtf8 = true;
  // Becomes gSystemState.lastSaveSlot once the load is applied.
  int slot = 0;
};
// Holds at most one load: a second kApply load before the reload point replaces the first.
std::unique_ptr<PendingLoad> gPendingLoad;

// The title every save carries; CheckSaveTitle compares it with the file's title.
const std::string& GameTitle() { return gBasicData.Text(0); }

// Run twice per save on the same image, once while measuring and once while writing, so both
// passes must emit identical bytes. The layout is kSaveHeaderSize zero bytes, the marker, the
// title, the body and the marker again.
void ProduceFile(SaveImage& image, SaveStream& s) {
  // Cleared for each pass so a short measure cannot leave the write pass flagged.
  s.overrun = false;
  for (size_t i = 0; i < kSaveHeaderSize; ++i) s.WriteByte(0);
  s.WriteByte(kSaveMarker);
  WriteSaveTitle(s);
  WriteSaveBody(image, s);
  s.WriteByte(kSaveMarker);
}

// Single-value peeks and pokes ignore number ids in these two ranges; strings refuse only the
// second range.
bool IsRefusedNumberId(int32_t id) {
  return (id >= 1100000 && id < 1200000) || (id >= 1600000 && id < 1700000);
}

bool IsRefusedStringId(int32_t id) { return id >= 1600000 && id < 1700000; }

// The full path of a save, or "" when the name is refused.
std::string FullSavePath(int slot, const std::string& prefixOrName) {
  std::string relative;
  // BuildSavePath turns a slot or name into a path relative to the executable folder and refuses
  // some names; the relative part is appended to the folder as is.
  if (!BuildSavePath(slot, prefixOrName, &relative)) return {};
  return gStartup.exeFolder + relative;
}

void ReportCannotWrite(const std::string& path) {
  ShowErrorOverlay(false, LookupMessage("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                   path, DescribeProcessingPoint());
}

// Resets and invalidates the cached image so a later peek reads the file again, then renames the
// file with ".broken". It always returns false, so callers can return its result directly.
bool RefuseDamaged(const std::string& path) {
  gSaveManager.Image(path).Reset();
  gSaveManager.SetImageValid(path, false);
  RenameAsBroken(path, ".broken");
  ShowErrorOverlay(true, LookupMessage("セーブデータが破損しています、.brokenファイルに置き換えました"), path, "");
  return false;
}

// Creates the folders of a save path below the executable folder.
void CreateSaveFolders(const std::string& path) {
  // CreateDirectoryPath works below a base folder, so the executable folder prefix is removed when
  // present; any other path is passed unchanged.
  const std::string relative = path.compare(0, gStartup.exeFolder.size(), gStartup.exeFolder) == 0 ? path.substr(gStartup.exeFolder.size()) : path;
  CreateDirectoryPath(relative, gStartup.exeFolder);
}

}  // namespace

void WriteSaveTitle(SaveStream& stream) {
  stream.WriteShortText(GameTitle());
  stream.WriteInt16(SaveStream::kWriteVersion);
  // The stream carries the written version so the body writers see the layout they produce.
  stream.version = SaveStream::kWriteVersion;
}

bool WriteSaveFile(bool report, const std::string& path) {
  SaveImage& image = gSaveManager.Image(path);
  SaveStream s;
  s.BeginMeasure();
  ProduceFile(image, s);
  s.BeginWrite();
  ProduceFile(image, s);
  // Only the bytes actually produced, up to Position, become the file.
  std::vector<uint8_t> bytes(s.Buffer().begin(), s.Buffer().begin() + s.Position());
  s.Release();
  SealSaveFile(bytes, static_cast<uint32_t>(DxWallClockSeconds()));
  RemoveStaleSaveTemporaries(gStartup.exeFolder);
  CreateSaveFolders(path);
  // The folder is kept with its trailing '/'. With no '/', find_last_of gives npos, npos + 1 wraps
  // to 0, the folder is empty and the executable folder is measured instead.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const int64_t free = platform::FreeDiskBytes(folder.empty() ? gStartup.exeFolder : folder);
  // A negative result means the free space is unknown, and the write goes ahead. For a 10000-byte
  // file the save is refused only below 9800 free bytes.
  if (free >= 0 && free < static_cast<int64_t>(bytes.size()) - 200) {
    if (report)
      ShowErrorOverlay(true, LookupMessage("セーブ処理エラー：ハードディスク容量が足りませんでした"),
                       LookupMessage("不要なデータを削除して、ファイル容量を増やしてください"), DescribeProcessingPoint());
    return false;
  }
  if (!platform::WriteFileAtomic(path, bytes.data(), bytes.size())) {
    if (report) ReportCannotWrite(path);
    return false;
  }
  // After a successful write the image matches the file, the file exists, and its pending flag is
  // set to 0.
  gSaveManager.SetImageValid(path, true);
  gSaveManager.SetFileMissing(path, false);
  gSaveManager.ClearPending(path);
  return true;
}

bool SaveGame(int slot, const std::string& prefixOrName) {
  // While a replay plays back, saving does nothing but reports success so the running script goes
  // on.
  if (gReplayPlaying) return true;
  const std::string path = FullSavePath(slot, prefixOrName);
  if (path.empty()) {
    // A refused path is shown only in test play; otherwise the save fails silently.
    if (gStartup.testPlay)
      ShowErrorOverlay(true,
                       LookupMessage("[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                       LookupMessage("ゲームフォルダ外部にはファイル出力できません。"), DescribeProcessingPoint());
    return false;
  }
  SaveImage& image = gSaveManager.Image(path);
  // Copies every live part into the path's cached image, which is the image WriteSaveFile writes.
  image.variables.Assign(gVariables);
  image.system = gSystemState;
  image.map = gGameMap;
  image.player = gPlayer;
  image.pictures = gPictureList;
  image.changeable.CopyAssign(gChangeableDatabase);
  // After the copies, the image's variables are relinked to the image's own system state instead
  // of the live one.
  image.variables.LinkSystemState(&image.system);
  // The slot is set in both the live state and the image, so the file written now already records
  // it.
  gSystemState.lastSaveSlot = slot;
  image.system.lastSaveSlot = slot;
  const bool ok = WriteSaveFile(true, path);
  // The image just written is clean again and may be dropped if the cache is over its limit.
  gSaveManager.TrimCleanImages();
  return ok;
}

bool CheckSaveTitle(SaveStream& stream, const std::string& path) {
  std::string title;
  int16_t version = 0;
  if (!stream.ReadShortText(title) || !stream.ReadInt16(version)) {
    // A short title block counts as damage: LoadGame sees overrun and renames the file ".broken".
    stream.overrun = true;
    return false;
  }
  stream.version = version;
  const bool otherGame = title != GameTitle();
  // Older versions are accepted, and stream.version tells the readers which layout follows; only
  // another title or a newer version is refused.
  if (!otherGame && version <= SaveStream::kWriteVersion) return true;
  const std::string renamed = RenameAsBroken(path, ".anotherGame");
  // When the rename yields no new name, the message names the original path.
  const std::string line3 = FormatText(LookupMessage("ファイル 「%s」 を削除して下さい"), {renamed.empty() ? path : renamed});
  if (otherGame)
    ShowErrorOverlay(true, LookupMessage("【セーブエラー】"),
                     FormatText(LookupMessage("異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"), {title}),
                     line3);
  else
    ShowErrorOverlay(true, LookupMessage("【セーブエラー】"),
                     LookupMessage("新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"),
                     line3);
  // False without overrun, so LoadGame gives up without treating the file as damaged.
  return false;
}

bool LoadGame(int slot, LoadMode mode, const std::string& prefixOrName) {
  const std::string path = FullSavePath(slot, prefixOrName);
  if (path.empty()) return false;
  // kCacheOnly answers from the cache when the image is valid, or when the file is already known
  // to be missing.
  if (mode == LoadMode::kCacheOnly) {
    if (gSaveManager.ImageValid(path) && gSaveManager.HasImage(path)) return true;
    if (gSaveManager.FileMissing(path)) return false;
  }
  gSaveManager.currentPath = path;
  // Saves are plain files: an archive's entries never stand in for them.
  const int64_t size = platform::FileSize(path);
  if (size < 0) {
    // A directory of that name is not remembered as missing, so it is looked at again on every
    // load.
    if (!platform::DirectoryExists(path)) gSaveManager.SetFileMissing(path, true);
    return false;
  }
  gSaveManager.SetFileMissing(path, false);
  // A file that is too small is ignored without renaming; one that is too large counts as damaged.
  if (size < kMinSaveFileSize) return false;
  if (size > kMaxSaveFileSize) return RefuseDamaged(path);
  std::vector<uint8_t> bytes;
  if (!platform::ReadWholeFile(path, &bytes) || bytes.size() < static_cast<size_t>(kMinSaveFileSize)) return false;
  UnsealSaveFile(bytes);
  // The byte right after the header must be the marker.
  if (bytes[kSaveHeaderSize] != kSaveMarker) return RefuseDamaged(path);

  SaveStream s;
  s.overrun = false;
  s.textIsUtf8 = bytes[6] == 'U';
  s.BeginRead(bytes);
  uint8_t skipped = 0;
  // Reads kSaveHeaderSize + 1 bytes, which covers the header and the marker checked above.
  for (size_t i = 0; i <= kSaveHeaderSize; ++i) s.ReadByte(skipped);
  if (!CheckSaveTitle(s, path)) return s.overrun ? RefuseDamaged(path) : false;
  const int64_t bodyStart = s.Position();
  // Everything is checked on a scratch image before anything of the game or the cache changes.
  auto scratch = std::make_unique<SaveImage>();
  const bool read = ReadSaveBody(*scratch, s);
  // The body must end within 200 bytes of the file's end. For example, a 5000-byte file whose body
  // stops at position 4700 is refused.
  if (!read || s.overrun || s.Size() - 200 > s.Position()) return RefuseDamaged(path);
  uint8_t marker = 0;
  if (!s.ReadByte(marker) || marker != kSaveMarker) return RefuseDamaged(path);
  // The checksum covers the bytes up to and including the end marker.
  if (!SaveChecksumMatches(bytes, static_cast<size_t>(s.Position()))) return RefuseDamaged(path);
  scratch->system.systemValue24 = 1;

  // kApply keeps the checked bytes rather than the scratch image. The cache is left as it was, and
  // ApplyPendingLoad reads the body again into the live game.
  if (mode == LoadMode::kApply) {
    auto pending = std::make_unique<PendingLoad>();
    pending->bodyStart = bodyStart;
    pending->version = s.version;
    pending->textIsUtf8 = s.textIsUtf8;
    pending->slot = slot;
    // The stream lets go of its buffer before the bytes are moved into the pending load.
    s.Release();
    pending->bytes = std::move(bytes);
    gPendingLoad = std::move(pending);
    return true;
  }
  if (mode == LoadMode::kReplay) {
    gScene.state = 0;
    gReplayPlaying = true;
    gReplayStopRequest = false;
    gReplay = std::move(scratch->replay);
    // The scratch replay is emptied so the cached image does not hold a second copy of the live
    // recording.
    scratch->replay = InputReplay();
  }
  // The move assignment replaces the whole cached image and relinks its variables to its own
  // system state.
  gSaveManager.Image(path) = std::move(*scratch);
  gSaveManager.SetImageValid(path, true);
  gSaveManager.TrimCleanImages();
  return true;
}

bool LoadPending() { return gPendingLoad != nullptr; }

void ApplyPendingLoad() {
  if (!gPendingLoad) return;
  // The load empties the save cache: values poked since the load was asked for go to disk
  // first, or a later flush would write an empty image over their file.
  FlushPendingSaves();
  // The load is taken out first, so LoadPending is already false while the body is applied.
  std::unique_ptr<PendingLoad> load = std::move(gPendingLoad);
  SaveStream s;
  s.BeginRead(std::move(load->bytes));
  s.overrun = false;
  s.version = load->version;
  s.textIsUtf8 = load->textIsUtf8;
  uint8_t skipped = 0;
  // Skips the header, marker and title; the version and text encoding come from the pending load
  // instead.
  while (s.Position() < load->bodyStart && s.ReadByte(skipped)) {
  }
  ApplySaveBody(s);
  // No types in the changeable database after the apply means the save held no game to continue,
  // so the game reports this and shuts down.
  if (gChangeableDatabase.GetTypeCount() == 0) {
    // A save written by single values alone holds no game to go on with.
    gScreen.reloadPending = false;
    gScene.state = 1;
    ShowErrorOverlay(true,
                     LookupMessage("マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"),
                     DescribeProcessingPoint(), "");
    gScene.state = -1;
    ShutdownApplication(0);
  }
  gSystemState.lastSaveSlot = load->slot;
  // Saves were flushed above, so dropping every cached image here loses no poked value.
  gSaveManager.Clear();
}

int32_t PeekSaveVariable(int slot, int32_t id, const std::string& prefixOrName) {
  // A refused id, a negative slot or a save that cannot be loaded all give 0, which cannot be told
  // apart from a stored 0.
  if (slot < 0 || IsRefusedNumberId(id)) return 0;
  if (!LoadGame(slot, LoadMode::kCacheOnly, prefixOrName)) return 0;
  // Computes the same path LoadGame used, so this finds the image it just validated.
  SaveImage& image = gSaveManager.Image(FullSavePath(slot, prefixOrName));
  return image.variables.GetNumber(id, &image.changeable);
}

std::string PeekSaveString(int slot, int32_t id, const std::string& prefixOrName) {
  // A negative slot returns an error text as the value, not an empty string.
  if (slot < 0) return LookupMessage("ERROR -1番目以下のデータを読みに行っています");
  if (IsRefusedStringId(id)) return {};
  if (!LoadGame(slot, LoadMode::kCacheOnly, prefixOrName)) return {};
  SaveImage& image = gSaveManager.Image(FullSavePath(slot, prefixOrName));
  return image.variables.GetString(id, &image.changeable);
}

namespace {

// The image a single value goes into: the file's when it loaded, else one made from nothing
// with an empty file created where no file is.
SaveImage* PokeTarget(int slot, const std::string& prefixOrName) {
  const std::string path = FullSavePath(slot, prefixOrName);
  if (path.empty()) return nullptr;
  // The result is not needed: validity is checked right after, whatever the load did.
  LoadGame(slot, LoadMode::kCacheOnly, prefixOrName);
  if (!gSaveManager.ImageValid(path)) {
    // A save that is there but could not be read is never replaced by one made from nothing.
    if (platform::FileExists(path) || platform::DirectoryExists(path)) {
      ReportCannotWrite(path);
      return nullptr;
    }
    // With no file present, the poke starts from a fresh image and an empty file. A failed create
    // is reported, but the value still goes into the cache.
    gSaveManager.Image(path).Reset();
    CreateSaveFolders(path);
    if (!platform::WriteFileAtomic(path, nullptr, 0)) ReportCannotWrite(path);
  }
  // The file is not written now; FlushNow writes every path marked here.
  MarkSavePending(path);
  gSaveManager.SetFileMissing(path, false);
  gSaveManager.SetImageValid(path, true);
  return &gSaveManager.Image(path);
}

}  // namespace

void PokeSaveVariable(int slot, int32_t id, int32_t value, const std::string& prefixOrName) {
  if (IsRefusedNumberId(id)) return;
  SaveImage* image = PokeTarget(slot, prefixOrName);
  if (image) image->variables.SetNumber(id, value, &image->changeable);
}

void PokeSaveString(int slot, int32_t id, const std::string& value, const std::string& prefixOrName) {
  if (IsRefusedStringId(id)) return;
  SaveImage* image = PokeTarget(slot, prefixOrName);
  if (image) image->variables.SetString(id, value, &image->changeable);
}

namespace {

void FlushNow() {
  // Written in ascending path order; the map is taken first, so a write that reports (and so
  // flushes again) finds nothing left to do. A write that fails stays pending: its values live
  // only in the cached image until a later flush gets them onto the disk.
  std::map<std::string, int32_t> pending;
  pending.swap(gPendingSaves);
  for (const auto& [path, flag] : pending)
    if (flag == 1 && !WriteSaveFile(false, path)) gPendingSaves[path] = 1;
  gSaveManager.TrimCleanImages();
}

}  // namespace

// Must run at start-up before the data layer calls any save operation.
void InstallSaveHooks() {
  SaveHooks hooks;
  hooks.saveGame = SaveGame;
  hooks.loadGame = LoadGame;
  hooks.peekVariable = PeekSaveVariable;
  hooks.peekString = PeekSaveString;
  hooks.pokeVariable = PokeSaveVariable;
  hooks.pokeString = PokeSaveString;
  hooks.flush = FlushNow;
  SetSaveHooks(hooks);
}

void ResetSaveManager() {
  // Pending values are written before the cache they live in is replaced.
  FlushPendingSaves();
  gSaveManager = SaveManager();
  gPendingSaves.clear();
  // A checked load that is still waiting is dropped and never applied.
  gPendingLoad.reset();
}
