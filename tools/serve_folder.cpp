// Serves the files of one folder over HTTP on 127.0.0.1, so the demo's news board (and any game's
// download commands) can be tried without a web server:  serve_folder FOLDER [PORT]  (port 18931).
// GET only; a path that leaves the folder, names a folder or a missing file gets 404.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <string>

namespace {

void SendAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, so the loop resumes from done; MSG_NOSIGNAL and the
    // ignored SIGPIPE turn a closed peer into an error return, after which the rest is dropped.
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The request path as a file below the folder; "" when it is not one.
std::string FileFor(const std::string& folder, std::string target) {
  // The query string is cut off before decoding, so a %3F in the path stays part of the name.
  target = target.substr(0, target.find('?'));
  std::string path;
  for (size_t i = 0; i < target.size(); ++i) {
    // A percent sign decodes only when two hex digits follow; "%zz" or a trailing "%4" is kept as
    // typed.
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2])));
      i += 2;
    } else {
      path.push_back(target[i]);
    }
  }
  // These checks run after decoding, so "%2e%2e" is caught as ".." and "%00" as a NUL.
  if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return "";
  // A folder path serves its index: "/" becomes FOLDER/index.htm.
  if (path.back() == '/') path += "index.htm";
  std::string file = folder + path;
  struct stat info;
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  return file;
}

void Answer(int fd, const std::string& folder) {
  std::string request;
  char buffer[4096];
  // Reads until the blank line that ends the headers, or up to 64 KiB; any body is left unread.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method, target;
  line >> method >> target;
  // Any method but GET gets the same 404 as a missing file.
  std::string file = method == "GET" ? FileFor(folder, target) : "";
  std::ifstream in(file, std::ios::binary);
  if (file.empty() || !in) {
    SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::printf("404 %s\n", target.c_str());
    return;
  }
  // The whole file is held in memory so its length can be sent first; with Connection: close each
  // connection carries one request.
  std::stringstream body;
  body << in.rdbuf();
  std::string bytes = body.str();
  SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
                  "\r\nConnection: close\r\n\r\n" + bytes);
  std::printf("200 %s (%zu bytes)\n", target.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: serve_folder FOLDER [PORT]\n");
    return 2;
  }
  std::string folder = argv[1];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  int port = argc == 3 ? std::atoi(argv[2]) : 18931;
  std::signal(SIGPIPE, SIG_IGN);
  int server = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Bound to loopback only; SO_REUSEADDR lets a restart bind the port while earlier connections
  // are still closing.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(server, 16) != 0) {
    std::perror("serve_folder");
    return 1;
  }
  std::printf("serving %s on http://127.0.0.1:%d/\n", folder.c_str(), port);
  std::fflush(stdout);
  // Connections are answered one after another; stdout is flushed after each so the log appears
  // when piped.
  for (;;) {
    int fd = accept(server, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd, folder);
    std::fflush(stdout);
    close(fd);
  }
}
