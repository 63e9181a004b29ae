// A small HTTP server on 127.0.0.1 (an ephemeral port) for the download tests and benchmarks:
// one connection at a time, each request handed to the test's handler with the socket to answer on.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct Request {
  std::string method, path, contentType, body;
};

// One connection at a time; each request goes to the handler with the socket to answer on.
class TestServer {
 public:
  using Handler = std::function<void(const Request&, int fd)>;
  // Port 0 takes a free one; check ok() when asking for a fixed port.
  explicit TestServer(Handler handler, int port = 0) : handler_(std::move(handler)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ok_ = bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listen_, 8) == 0;
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TestServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  bool ok() const { return ok_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // True once the server is asked to end; handlers that stall wait for it or for `release`.
  std::atomic<bool> stop_{false};
  std::atomic<bool> release{false};

  // Waits until the client closes the connection, the test releases it or the server ends.
  bool WaitForReleaseOrHangUp(int fd) {
    while (!stop_ && !release) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char c;
        if (recv(fd, &c, 1, MSG_DONTWAIT) <= 0) return false;
      }
    }
    return release;
  }

 private:
  void Serve() {
    while (ok_ && !stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      Request request;
      if (ReadRequest(fd, &request)) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(request);
        }
        handler_(request, fd);
      }
      close(fd);
    }
  }

  static bool ReadRequest(int fd, Request* out) {
    std::string data;
    char buffer[4096];
    size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream head(data.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    first >> out->method >> out->path;
    size_t length = 0;
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string key = line.substr(0, colon), value = line.substr(colon + 1);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      for (char& c : key) c = static_cast<char>(tolower(c));
      if (key == "content-length") length = std::stoul(value);
      if (key == "content-type") out->contentType = value;
    }
    out->body = data.substr(headerEnd + 4);
    while (out->body.size() < length) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      out->body.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

inline void Send(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

inline std::string Response(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

}  // namespace testsupport
