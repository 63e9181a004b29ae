// One HTTP(S) request over libcurl, its body handed to a sink as it arrives. Runs on the caller's
// thread; another thread may stop it through the sink's `Cancelled`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class HttpProxyMode { System, Direct, Given };

struct HttpRequest {
  std::string url;  // http:// or https:// only
  bool post = false;
  std::string contentType;  // POST only
  std::string body;         // POST only
  std::string userAgent;
  HttpProxyMode proxyMode = HttpProxyMode::System;
  std::string proxy;  // "host:port" for HttpProxyMode::Given
  // A server that does not accept the connection within this time, or sends fewer than
  // `lowSpeedBytes` per second for `lowSpeedSeconds`, ends the request as failed.
  int connectTimeoutSeconds = 15;
  int lowSpeedBytes = 1;
  int lowSpeedSeconds = 30;
};

class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // Once, before any body byte, after the last redirect: the status and the announced length
  // (-1: none). False ends the request as failed.
  virtual bool Begin(int status, int64_t contentLength) = 0;
  // A piece of the body; false ends the request as failed.
  virtual bool Write(const void* data, size_t size) = 0;
  // Polled often (also while the server is silent); true ends the request as failed.
  virtual bool Cancelled() = 0;
};

struct HttpOutcome {
  bool ok = false;  // the whole body arrived and the sink accepted it
  int status = -1;  // the final HTTP status, -1 when none was read
};

// Follows at most 10 redirects, http and https only. https checks the certificate chain but not
// the host name. A body longer or shorter than its announced length fails.
HttpOutcome HttpFetch(const HttpRequest& request, HttpSink* sink);

}  // namespace platform
