// Command 260: fetch a file or a text over HTTP(S), or open an address in the browser.
#include "data/basic_data.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/internet_command.h"
#include "platform/system_services.h"
#include "present/text/message_parser.h"
#include "present/text/text_conversions.h"
#include "services/download_state.h"
#include "services/path_utils.h"
#include "services/text_utils.h"

namespace {

// A stored target of -4 sends the address to the desktop opener instead of starting a download.
constexpr int kBrowserTarget = -4;
// Stored targets 1600000..1699999 are remapped only inside a common event. For example, common
// event 3 with target 1600012 gives 15000000 + 300 + 12 = 15000312.
constexpr int kOldCommonSelfFirst = 1600000;
constexpr int kOldCommonSelfLast = 1699999;
constexpr int kCommonSelfBase = 15000000;

// Every browser-target command opens through this pointer, so a test opener set here sees each
// address.
bool (*gShellOpen)(const std::string& address) = &platform::ShellOpen;


// rfind with start position 0 can only match at index 0, so this tests a prefix without scanning
// the whole text.
bool BeginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void SetInternetShellOpenForTests(bool (*open)(const std::string& address)) {
  gShellOpen = open ? open : &platform::ShellOpen;
}

// Always returns true, so the script moves on even when the command fails; failures only raise an
// error overlay.
bool EventInterpreter::CmdInternet() {
  const EventCommand& c = *currentCommand;
  const int flags = c.Arg(1);
  const int storedTarget = c.Arg(2);
  // The options word is read only when a fourth argument exists, so older commands act as if every
  // option bit were clear.
  const int options = c.ArgCount() >= 4 ? c.Arg(3) : 0;
  const bool utf8Game = gBasicData.IsUtf8() != 0;
  MessageParseArgs parse;
  parse.mapEventId = mapEventId;
  parse.commonEventId = commonEventId;
  parse.mapId = startMapId;
  parse.valuesOnly = true;

  DownloadRequest request;
  request.url = ParseMessageCodes(parse, c.String(0));
  request.folderText = ConvertCodesToEscapes(ParseMessageCodes(parse, c.String(1)));
  // Flag bit 2 lets the download report through blockingWait; flag bit 1 keeps the result in
  // memory.
  request.waitFlag = (flags & 2) ? &blockingWait : nullptr;
  request.memoryOnly = (flags & 1) != 0;
  request.target = storedTarget;
  // The old common-self numbers name the running common event's slots; elsewhere they stay.
  if (commonEventId >= 0 && storedTarget >= kOldCommonSelfFirst && storedTarget <= kOldCommonSelfLast)
    request.target = kCommonSelfBase + commonEventId * 100 + storedTarget % 100;
  // The address is converted to the legacy encoding unless option 2 is set and the game is UTF-8.
  if (!((options & 2) && utf8Game)) request.url = ConvertUtf8ToLegacy(LegacyLocaleOrSystem(), request.url);
  request.convertText = !((options & 256) && utf8Game);
  if (options & 4) {
    size_t query = request.url.find('?');
    // Only the text after the first '?' is encoded, and the '?' itself is kept. For example, "a?b
    // c" becomes "a?" plus the encoded "b c".
    if (query != std::string::npos) request.url = request.url.substr(0, query + 1) + EncodeUrl(request.url.substr(query + 1));
  }
  // POST needs both option 16 and a third string. Option 32 keeps the body UTF-8 in a UTF-8 game,
  // and option 64 URL-encodes the body.
  if ((options & 16) && c.StringCount() >= 3) {
    request.usePost = true;
    request.postText = ConvertCodesToEscapes(ParseMessageCodes(parse, c.String(2)));
    if (!((options & 32) && utf8Game)) request.postText = ConvertUtf8ToLegacy(LegacyLocaleOrSystem(), request.postText);
    if (options & 64) request.postText = EncodeUrl(request.postText);
  }

  // This returns before the folder check, so the folder text and body never matter for a browser
  // open.
  if (storedTarget == kBrowserTarget) {
    if (BeginsWith(request.url, "http://") || BeginsWith(request.url, "https://"))
      gShellOpen(request.url);
    else
      ShowErrorOverlay(true,
                       LookupMessage("【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"),
                       request.url, DescribeProcessingPoint());
    return true;
  }
  if (!DownloadFolderFromText(request.folderText)) {
    ShowErrorOverlay(true, LookupMessage("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                     request.folderText, DescribeProcessingPoint());
    return true;
  }
  // When the request is refused, the error names the unparsed first string, not the expanded
  // address.
  if (!RequestDownload(request))
    ShowErrorOverlay(true, LookupMessage("前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
                     c.String(0), "");
  return true;
}
