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
// Access: exactly one Host header, of 127.0.0.1:PORT or localhost:PORT; no
// Origin header, or the host's own origin; and the run's token, either as the
// cookie `plixta_token` (set by the first page load `/?token=TOKEN`, HttpOnly
// and SameSite=Strict) or as the header `X-Plixta-Token`. Anything else is
// answered 403 before any handler runs. A command's body is sent as
// `application/json` or, for the raw-body commands, `application/octet-stream`;
// any other or a missing type answers 400. Bodies above `body_limit` answer 413.
// A client that sends `Expect: 100-continue` gets its interim answer once the
// access checks have passed.
//
// Limits: at most `max_connections` open connections (one more is answered
// 503 and closed), a request's header must arrive within `header_timeout`, an
// /events stream whose unsent events exceed `event_queue_limit` bytes is
// closed, and failing accepts back off up to a second between tries.
#include <chrono>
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
  std::size_t max_connections = 128;
  std::chrono::milliseconds header_timeout = std::chrono::seconds(10);
  std::size_t event_queue_limit = 8u * 1024u * 1024u;  // unsent bytes per /events stream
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
  // The number of open /events streams, counted after every event published
  // before the call has been queued. Thread-safe; blocks until the server's
  // thread answers.
  std::size_t open_event_streams();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace plixta::platform::serve
