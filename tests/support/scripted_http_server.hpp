/*
 * Runs a loopback HTTP/1.1 server for tests: the constructor binds a free port and starts an
 * accept thread, which starts one serve thread per connection. Each serve thread parses requests
 * off its socket, appends them to the shared request log under the mutex, and writes whatever the
 * test's handler returns, looping so several requests can share one connection. The mutex guards
 * the stopped flag, the open socket list, the thread list and the log, and the condition variable
 * wakes connections held by a hanging reply. stop, also run by the destructor, closes the
 * listener, shuts every open socket and joins all threads.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for cloud-client tests: it records
// every request and answers each with what the test's handler returns, or
// drops the connection, or holds it open without answering until the server
// stops. One thread per connection; keep-alive is honoured.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plixta::testing {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // Returns a pointer into this request's header list for the first header whose stored name
  // equals name exactly, or null when none does; names are stored lower-cased, so name must be
  // given in lower case, and the pointer lives only as long as this request.
  const std::string* header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return &v;
    return nullptr;
  }
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool drop = false;  // close the connection without answering
  bool hang = false;  // never answer
  bool chunked = false;  // send the body chunked, without a Content-Length
  std::optional<std::uint64_t> declared_length;  // a Content-Length other than the body's; the connection then closes
  // Sets only a JSON Content-Type header; the flags keep their defaults, so the reply goes out
  // normally with a Content-Length.
  static Reply json(int status, std::string body) {
    return Reply{status, {{"Content-Type", "application/json"}}, std::move(body)};
  }
};

class ScriptedHttpServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;

  explicit ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname below reads back, so tests
    // running side by side do not collide.
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 128);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The accept thread starts last, once port_ is known and the socket is listening.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~ScriptedHttpServer() { stop(); }

  // Only the first call gets past the stopped_ check. Waking hanging replies lets their threads
  // close their sockets; shutting the listener makes the blocked accept fail so the accept loop
  // returns and can be joined. Only after that join can no new connection thread appear, so the
  // thread list is moved out under the lock and joined outside it, because serve threads take the
  // same lock in finish.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      // Shutting each open connection makes a pending recv in its thread return zero, so a thread
      // waiting for the next request leaves through finish.
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      threads = std::move(connections_);
    }
    for (auto& t : threads) t.join();
  }

  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Counts logged requests whose target starts with target_prefix, e.g. "/v1" matches
  // "/v1/boards?x=1"; an empty prefix counts every request.
  std::size_t count(std::string_view target_prefix) const {
    std::lock_guard lock(mutex_);
    return std::ranges::count_if(seen_, [&](const SeenRequest& r) { return r.target.starts_with(target_prefix); });
  }

 private:
  // A failed accept, as after stop shuts the listener, ends the loop. A connection accepted while
  // stop runs is closed at once under the lock, so no thread is added once stopped_ is set.
  void accept_loop() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      if (stopped_) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Appends what one recv returns, up to 64 KiB; false means end of stream or an error, which
  // callers treat as the end of the connection.
  static bool read_more(int fd, std::string& buffer) {
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in the test process; a
  // failed send drops the rest of the data.
  static void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Handles the requests of one connection in order; bytes left in buffer after a request stay
  // there, so a next request that arrived early is parsed on the next pass.
  void serve(int fd) {
    std::string buffer;
    for (;;) {
      std::size_t end;
      // Reads until the blank line that ends the head; a connection closing first, including an
      // idle keep-alive one, ends here.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!read_more(fd, buffer)) return finish(fd);
      }
      SeenRequest request;
      std::string_view head(buffer.data(), end);
      const auto line_end = head.find("\r\n");
      std::string_view line = head.substr(0, line_end);
      // For "GET /a?b=1 HTTP/1.1", s1 is 3 and s2 is 10, so the target is the 6 characters from
      // index 4, "/a?b=1".
      const auto s1 = line.find(' '), s2 = line.rfind(' ');
      request.method = std::string(line.substr(0, s1));
      request.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
      std::size_t content_length = 0;
      std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
      while (!rest.empty()) {
        auto e = rest.find("\r\n");
        std::string_view h = rest.substr(0, e);
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
        auto colon = h.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(h.substr(0, colon));
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only leading spaces are stripped from the value; trailing ones are kept.
        std::string_view value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // A request without Content-Length is taken to have no body.
        if (name == "content-length") content_length = std::stoull(std::string(value));
        request.headers.emplace_back(std::move(name), std::string(value));
      }
      // Drops the head and the four bytes of the blank line, leaving the body at the front.
      buffer.erase(0, end + 4);
      // Reads until the whole body is buffered; any bytes beyond it stay for the next request.
      while (buffer.size() < content_length) {
        if (!read_more(fd, buffer)) return finish(fd);
      }
      request.body = buffer.substr(0, content_length);
      buffer.erase(0, content_length);
      {
        std::lock_guard lock(mutex_);
        // The request is logged before the handler runs, so it shows in requests() and count()
        // even when the reply drops or hangs.
        seen_.push_back(request);
      }
      Reply reply = handler_(request);
      if (reply.drop) return finish(fd);
      if (reply.hang) {
        std::unique_lock lock(mutex_);
        // A hanging reply parks the thread until stop sets stopped_ and notifies; its socket is
        // then closed by finish.
        wake_.wait(lock, [&] { return stopped_; });
        lock.unlock();
        return finish(fd);
      }
      // The reason phrase is always "X"; only the status code carries meaning.
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
      for (const auto& [n, v] : reply.headers) out += n + ": " + v + "\r\n";
      if (reply.chunked) {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        char size[32];
        // The chunk size is written in hex, e.g. a 26-byte body gives "1a"; an empty body sends
        // only the closing zero-length chunk.
        std::snprintf(size, sizeof size, "%zx\r\n", reply.body.size());
        if (!reply.body.empty()) out += size + reply.body + "\r\n";
        out += "0\r\n\r\n";
      } else {
        out += "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) + "\r\n\r\n" +
               reply.body;
      }
      send_all(fd, out);
      // With a declared length the connection is closed after the reply instead of being read for
      // another request.
      if (reply.declared_length) return finish(fd);
    }
  }

  // Removes fd from the open list before closing it, under the lock, so stop never shuts down a
  // descriptor number the system has already handed out again.
  void finish(int fd) {
    std::lock_guard lock(mutex_);
    std::erase(open_, fd);
    ::close(fd);
  }

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::vector<SeenRequest> seen_;
};

}  // namespace plixta::testing
