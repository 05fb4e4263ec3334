#include "loopback_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

namespace plixta::bench {

namespace {

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a peer that has closed
// into an error return instead of a SIGPIPE that would end the process. Returns false on an error
// or a zero-byte send.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Only 200 and 204 are ever passed in, so any status other than 200 gets the reason text "No
// Content". The CORS headers let the page, served from another origin, call this server.
void respond(int fd, int status, const std::string& type, const std::string& body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " No Content") +
                     "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
                     "\r\nAccess-Control-Allow-Headers: content-type\r\nConnection: keep-alive\r\n\r\n";
  send_all(fd, head.data(), head.size());
  send_all(fd, body.data(), body.size());
}

void serve_connection(int fd) {
  int one = 1;
  // Disables Nagle so that small answers such as "null" go out at once instead of waiting on the
  // client's delayed acknowledgement.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string buffer;
  char chunk[1 << 16];
  for (;;) {
    std::size_t header_end;
    while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buffer.substr(0, header_end);
    // Bytes read past the blank line stay in the buffer as the start of the body, or of the next
    // request.
    buffer.erase(0, header_end + 4);
    const std::string method = head.substr(0, head.find(' '));
    const std::size_t path_start = head.find(' ') + 1;
    const std::string target = head.substr(path_start, head.find(' ', path_start) - path_start);
    std::size_t length = 0;
    const std::string lowered = lower(head);
    // The search includes the leading CRLF so it matches a header line and never the request line.
    // 17 is the length of "\r\ncontent-length:", and stoull skips the spaces that follow. A
    // request without the header is read as having an empty body.
    if (auto at = lowered.find("\r\ncontent-length:"); at != std::string::npos) {
      length = std::stoull(lowered.substr(at + 17));
    }
    while (buffer.size() < length) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t body_size = length;
    // Drops only this request's body, so a following request already in the buffer is kept.
    buffer.erase(0, length);

    if (method == "OPTIONS") {
      respond(fd, 204, "text/plain", "");
    } else if (target.starts_with("/ping")) {
      respond(fd, 200, "application/json", "null");
    } else if (target.starts_with("/upload")) {
      respond(fd, 200, "application/json", std::to_string(body_size));
    } else if (target.starts_with("/download")) {
      // Takes the size from the text after '='. For example, "/download?size=10485760" answers
      // 10,485,760 'x' bytes.
      std::size_t size = std::stoull(target.substr(target.find('=') + 1));
      respond(fd, 200, "application/octet-stream", std::string(size, 'x'));
    } else {
      respond(fd, 200, "application/json", "null");
    }
  }
}

}  // namespace

LoopbackHttp::LoopbackHttp() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads back which one it chose.
  addr.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  std::thread([fd = listener_] {
    for (;;) {
      int client = ::accept(fd, nullptr, nullptr);
      // accept fails once the destructor shuts down the listener, which ends this thread's loop.
      if (client < 0) return;
      std::thread(serve_connection, client).detach();
    }
  }).detach();
}

LoopbackHttp::~LoopbackHttp() {
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
}

}  // namespace plixta::bench
