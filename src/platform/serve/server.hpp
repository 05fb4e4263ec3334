#pragma once
// The loopback test host: the page's assets, its commands and the core's
// events over plain HTTP on 127.0.0.1, for browser tests and scripted checks
// without a display. It speaks exactly the command protocol of the desktop
// window and hands every request to the same `HostHooks::handle_request`.
//
//   GET  /...            embedded assets (unknown paths answer index.html), with the CSP header
//   POST /ipc/<command>  one command; JSON or raw body in, JSON or raw bytes out, errors as 400 text
//   GET  /events         server-sent events: `data: {"event":"<name>","payload":<json>}`
//
// Access: only a Host of 127.0.0.1:PORT or localhost:PORT, and only with the
// run's token, either as the cookie `plixta_token` (set by the first page
// load `/?token=TOKEN`) or as the header `X-Plixta-Token`. Anything else is
// answered 403 before any handler runs. Bodies above `body_limit` answer 413.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "platform/host.hpp"
#include "util/result.hpp"

namespace plixta::platform::serve {

inline constexpr std::size_t kDefaultBodyLimit = 256u * 1024u * 1024u;  // 256 MiB

struct Options {
  std::uint16_t port = 0;        // 0: any free port
  std::string token;             // empty: a fresh random token
  std::size_t body_limit = kDefaultBodyLimit;
};

// 32 random bytes from libsodium, as 64 hex digits.
std::string fresh_token();

class Server {
 public:
  Server(HostHooks hooks, Options options);
  ~Server();  // stops and joins
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 and starts serving on a thread of its own.
  Status start();
  // Blocks until `stop` has ended the serving thread.
  void wait();
  void stop();

  std::uint16_t port() const;
  const std::string& token() const;
  // "http://127.0.0.1:PORT/?token=TOKEN"
  std::string address() const;

  // Sends one event to every open /events stream. Thread-safe.
  void publish(std::string_view name, const json::Value& payload);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace plixta::platform::serve
