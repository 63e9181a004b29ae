/*
 * Runs one HTTP(S) request through libcurl's multi interface on the caller's thread, so the loop
 * can ask the sink about cancellation between short waits. A Transfer record is shared with the
 * write and debug callbacks. It carries the sink, whether Begin was called and refused, and
 * whether the server sent more than it announced. The sink's Begin is called once, at the first
 * body bytes or at the end for an empty body. Write is called only after it accepts. The outcome
 * is ok only when libcurl finished without error, nothing cancelled, no excess arrived and Begin
 * accepted.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace platform {
namespace {

struct Transfer {
  CURL* easy = nullptr;
  HttpSink* sink = nullptr;
  bool begun = false;
  bool beginRefused = false;
  bool excess = false;  // the server sent more than the length it announced
};

// A refusal is remembered, so later calls return false without calling the sink's Begin again.
bool BeginOnce(Transfer* t) {
  if (t->begun) return !t->beginRefused;
  t->begun = true;
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t->beginRefused = !t->sink->Begin(static_cast<int>(status), length < 0 ? -1 : static_cast<int64_t>(length));
  return !t->beginRefused;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  // Returning a count other than the bytes handed in makes libcurl abort the transfer with a write
  // error, so result will not be CURLE_OK.
  if (!BeginOnce(t)) return 0;
  if (bytes > 0 && !t->sink->Write(data, bytes)) return 0;
  return bytes;
}

// libcurl reads exactly the announced length and drops what follows, telling only its debug
// stream; a server that sends more has lied about the length.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  static constexpr char kExcess[] = "Excess found";
  // The size check keeps memcmp within the message. Returning 0 is what libcurl requires of a
  // debug callback.
  if (type == CURLINFO_TEXT && size >= sizeof kExcess - 1 && std::memcmp(data, kExcess, sizeof kExcess - 1) == 0)
    static_cast<Transfer*>(user)->excess = true;
  return 0;
}

void InitialiseOnce() {
  static std::once_flag once;
  // curl_global_init must run before any handle is made and must not run twice at once; call_once
  // gives both.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpOutcome HttpFetch(const HttpRequest& request, HttpSink* sink) {
  HttpOutcome outcome;
  InitialiseOnce();
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  // Without both handles nothing runs, and the outcome stays not ok with status -1.
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    return outcome;
  }
  Transfer t;
  t.easy = easy;
  t.sink = sink;
  curl_slist* headers = nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedBytes));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedSeconds));
  // The chain is checked; the host name is not (games name servers by address).
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &t);
  // libcurl calls the debug callback only in verbose mode, so this is what lets OnDebug see the
  // excess message.
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  switch (request.proxyMode) {
    case HttpProxyMode::System: break;  // libcurl reads the environment's proxy settings
    // An empty proxy string makes libcurl connect directly, ignoring any proxy set in the
    // environment.
    case HttpProxyMode::Direct: curl_easy_setopt(easy, CURLOPT_PROXY, ""); break;
    case HttpProxyMode::Given: curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str()); break;
  }
  headers = curl_slist_append(headers, "Accept: */*");
  if (request.post) {
    std::string type = "Content-Type: " + request.contentType;
    headers = curl_slist_append(headers, type.c_str());
    // An empty Expect header stops libcurl from waiting for a 100 Continue before it sends the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl does not copy POSTFIELDS; request.body is borrowed until the transfer ends inside
    // this call.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  // This stays ABORTED_BY_CALLBACK unless libcurl reports the transfer done. A loop that breaks on
  // an error or a cancel therefore never counts as ok.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  bool cancelled = false;
  if (curl_multi_add_handle(multi, easy) == CURLM_OK) {
    int running = 1;
    while (true) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (!running) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        break;
      }
      // A short wait keeps a cancel prompt while the server is silent.
      if (sink->Cancelled()) {
        cancelled = true;
        break;
      }
      // Waits at most 20 ms for socket activity before the next round of perform and the cancel
      // check.
      if (curl_multi_poll(multi, nullptr, 0, 20, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi, easy);
  }
  long status = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
    outcome.status = static_cast<int>(status);
  // Calling BeginOnce here makes sure the sink's Begin was called even when no body bytes arrived.
  // A refusal fails the request.
  outcome.ok = result == CURLE_OK && !cancelled && !t.excess && BeginOnce(&t);
  curl_multi_cleanup(multi);
  curl_easy_cleanup(easy);
  // The header list is freed only after the easy handle, which may use it until its cleanup.
  curl_slist_free_all(headers);
  return outcome;
}

}  // namespace platform
