/*
 * Runs a loopback HTTP server with a single-threaded io_context on its own thread. Each accepted
 * connection becomes a session coroutine that reads a header, checks Host, Origin and token, then
 * routes the request: /ipc/ commands go to hooks.handle_request, /events becomes a server-sent
 * event stream, and other GETs serve embedded assets. open_connections and subscribers are touched
 * only on that thread; publish and open_event_streams reach them by posting. start binds and
 * launches the thread, wait blocks until the loop ends, stop halts it, and the destructor stops
 * and joins.
 */
#include "platform/serve/server.hpp"

#include <sodium.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fmt/format.h>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "platform/assets/assets.hpp"
#include "platform/serve/request_target.hpp"
#include "textutil/text.hpp"

namespace plixta::platform::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
// Errors come back as the first tuple element instead of being thrown, so each await checks its
// own error code.
constexpr auto tuple_awaitable = asio::as_tuple(use_awaitable);

namespace {

constexpr std::string_view kTarget = "platform::serve";
constexpr auto kBodyTimeout = std::chrono::minutes(5);
constexpr auto kWriteTimeout = std::chrono::minutes(5);
constexpr auto kRefusalTimeout = std::chrono::seconds(2);
constexpr auto kHeartbeat = std::chrono::seconds(15);
// After a failed accept, the pause grows from 10 ms by doubling (20, 40, …) up to 1 s, and resets
// after a successful accept.
constexpr auto kFirstAcceptBackoff = std::chrono::milliseconds(10);
constexpr auto kLastAcceptBackoff = std::chrono::seconds(1);
// Bodies are read in pieces of this size at least; the buffer that holds a
// request header is far smaller, and reading a large body through it would
// cost one system call and one timer per few hundred bytes.
constexpr std::size_t kBodyReadSize = 64u * 1024u;

// One open /events stream. Touched only on the server's thread.
struct Subscriber {
  // The signal timer is the writer's wake-up: stream_events waits on it, and publish cancels it
  // when a message arrives.
  explicit Subscriber(asio::any_io_executor ex) : signal(ex) {}
  std::deque<std::string> queue;
  // Sum of the sizes in queue, compared against options.event_queue_limit.
  std::size_t queued_bytes = 0;
  bool dropped = false;
  // Lets drop shut the socket; Detach in stream_events clears it before the stream goes away.
  beast::tcp_stream* stream = nullptr;  // set while the stream's writer runs
  asio::steady_timer signal;
};

bool token_equals(std::string_view given, std::string_view token) {
  // The length check comes first because sodium_memcmp compares equal-length buffers in constant
  // time; an empty token never matches.
  return given.size() == token.size() && !token.empty() &&
         sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of one cookie in a Cookie header, or empty.
std::string_view cookie_value(std::string_view header, std::string_view name) {
  // Returns the first matching cookie: "a=1; plixta_token=abc" with name plixta_token gives "abc".
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view part = trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    auto eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
  }
  return {};
}

std::string_view media_type(std::string_view content_type) {
  // "application/json; charset=utf-8" gives "application/json".
  return trim(content_type.substr(0, content_type.find(';')));
}

// Whether an Accept-Encoding value lists `coding` as a token of its own (any
// case) with a weight above zero: "br;q=0" refuses it, and a longer name that
// merely contains it is another coding.
bool accepts_coding(std::string_view header, std::string_view coding) {
  // Each comma-separated item is checked on its own, and the last q= parameter of an item decides
  // it. "gzip, BR;q=0.5" accepts br, and "br;q=0, br" also does, because its second item is not
  // refused.
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    const auto semi = item.find(';');
    if (!text::equal_ignoring_ascii_case(trim(item.substr(0, semi)), coding)) continue;
    std::string_view params = semi == std::string_view::npos ? std::string_view{} : item.substr(semi + 1);
    bool refused = false;
    while (!params.empty()) {
      const auto next = params.find(';');
      const std::string_view param = trim(params.substr(0, next));
      params = next == std::string_view::npos ? std::string_view{} : params.substr(next + 1);
      if (param.size() < 2 || !text::equal_ignoring_ascii_case(param.substr(0, 2), "q=")) continue;
      const std::string_view weight = trim(param.substr(2));
      // A weight is a refusal only if it starts with '0' and holds nothing but zeros and dots: "0"
      // and "0.000" refuse, "0.5" accepts.
      refused = weight.starts_with('0') && weight.find_first_not_of("0.") == std::string_view::npos;
    }
    if (!refused) return true;
  }
  return false;
}

}  // namespace

// Coroutines and posted handlers hold shared_from_this, so Impl outlives a destroyed Server until
// they finish.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Impl(HostHooks h, Options o) : hooks(std::move(h)), options(std::move(o)) {}

  HostHooks hooks;
  Options options;
  std::size_t open_connections = 0;  // touched only on the server's thread
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  // The port actually bound, read back in start; options.port may be 0 and let the system choose.
  std::uint16_t port = 0;
  std::thread thread;
  // Weak pointers: each Subscriber lives as long as its stream_events coroutine, and publish skips
  // expired ones.
  std::vector<std::weak_ptr<Subscriber>> subscribers;

  std::mutex stop_mutex;
  std::condition_variable stopped_cv;
  // Set by the server thread after ioc.run returns; wait blocks until it is true.
  bool stopped = false;

  using Response = http::response<http::string_body>;

  Response plain(http::status status, unsigned version, std::string text) {
    Response res{status, version};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    res.body() = std::move(text);
    res.prepare_payload();
    return res;
  }

  bool host_allowed(std::string_view host) const {
    return host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
  }

  // One Host header naming this host, and no Origin but our own: a page of
  // another origin on this machine must not reach the commands, even when
  // the browser attaches the token cookie.
  bool addressed_to_us(const http::request_parser<http::string_body>::value_type& req) const {
    // Exactly one Host header. A request without Origin is accepted, and more than one Origin is
    // refused.
    if (req.count(http::field::host) != 1) return false;
    if (!host_allowed(req.find(http::field::host)->value())) return false;
    if (req.count(http::field::origin) == 0) return true;
    if (req.count(http::field::origin) != 1) return false;
    const std::string_view origin = req.find(http::field::origin)->value();
    return origin == fmt::format("http://127.0.0.1:{}", port) || origin == fmt::format("http://localhost:{}", port);
  }

  // Token check: the cookie, the header, or (for page loads) the query.
  bool authorised(const http::request_parser<http::string_body>::value_type& req,
                  const RequestTarget& target, bool& set_cookie) const {
    // Checks the X-Plixta-Token header first, then Cookie fields, starting at the first one found.
    set_cookie = false;
    const std::string& token = options.token;
    if (auto it = req.find("X-Plixta-Token"); it != req.end() && token_equals(it->value(), token)) return true;
    for (auto it = req.find(http::field::cookie); it != req.end() && it->name() == http::field::cookie; ++it) {
      if (token_equals(cookie_value(it->value(), "plixta_token"), token)) return true;
    }
    // A query token counts only for a GET outside /ipc/ and /events; success sets set_cookie, so
    // later requests can carry the cookie instead.
    const bool page_load = req.method() == http::verb::get && !target.path.starts_with("/ipc/") &&
                           target.path != "/events";
    if (page_load && token_equals(target.query_value("token"), token)) {
      set_cookie = true;
      return true;
    }
    return false;
  }

  Response asset_response(const http::request_parser<http::string_body>::value_type& req,
                          const RequestTarget& target) {
    // Without find_asset, or when no asset is found, the answer is 404.
    const Asset* asset = hooks.find_asset ? hooks.find_asset(target.path) : nullptr;
    if (!asset) return plain(http::status::not_found, req.version(), "Not found");
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, asset->mime);
    res.set(http::field::cache_control, "no-cache");
    res.set("X-Content-Type-Options", "nosniff");
    if (!hooks.content_security_policy.empty())
      res.set("Content-Security-Policy", hooks.content_security_policy);
    const auto coding = req.find(http::field::accept_encoding);
    // Uncompressed assets go out as stored. Brotli assets go out compressed, with Vary, when the
    // client accepts br; otherwise they are decompressed, and a decompression failure gives 500.
    if (!asset->brotli) {
      res.body() = std::string(asset->bytes);
    } else if (coding != req.end() && accepts_coding(coding->value(), "br")) {
      res.set(http::field::content_encoding, "br");
      res.set(http::field::vary, "Accept-Encoding");
      res.body() = std::string(asset->bytes);
    } else {
      auto inflated = assets::contents(*asset);
      if (!inflated) return plain(http::status::internal_server_error, req.version(), inflated.error());
      res.body() = std::move(*inflated);
    }
    res.prepare_payload();
    // prepare_payload runs first, so a HEAD answer keeps the full Content-Length while its body is
    // cleared.
    if (req.method() == http::verb::head) res.body().clear();
    return res;
  }

  // Builds the dispatch request from an /ipc/ call, or the refusal text.
  Result<dispatch::Request> command_request(http::request_parser<http::string_body>::value_type& req,
                                            const RequestTarget& target) {
    // substr(5) drops "/ipc/": "/ipc/plugin%3Alog%7Clog" gives "plugin:log|log". A bad escape or
    // an empty name is refused.
    auto name = percent_decode(std::string_view(target.path).substr(5));
    if (!name || name->empty()) return fail("Invalid command name");
    dispatch::Request request;
    request.name = std::move(*name);
    for (const auto& field : req) request.headers.add(std::string(field.name_string()), std::string(field.value()));
    std::string_view type;
    if (auto it = req.find(http::field::content_type); it != req.end()) type = media_type(it->value());
    // Media types are compared in any case: octet-stream becomes raw bytes, a missing type is
    // refused, JSON with an empty body becomes {}, and any other type is refused.
    if (text::equal_ignoring_ascii_case(type, "application/octet-stream")) {
      request.body = dispatch::RawBytes{std::move(req.body())};
    } else if (type.empty()) {
      return fail("Missing content type: commands are sent as application/json or application/octet-stream");
    } else if (text::equal_ignoring_ascii_case(type, "application/json")) {
      if (req.body().empty()) {
        request.body = json::Value(json::Object{});
      } else {
        auto parsed = json::parse(req.body());
        if (!parsed) return fail(std::move(parsed).error());
        request.body = std::move(*parsed);
      }
    } else {
      return fail(fmt::format("Unsupported content type: {}", text::cut_for_message(type)));
    }
    return request;
  }

  // Hands the request to the application and waits for its one answer,
  // which may come from any thread: the answer is stored and the waiting
  // timer is cancelled on this server's thread.
  awaitable<dispatch::Outcome> call(dispatch::Request request) {
    // The timer is set to time_point::max and never fires on its own; only a cancel wakes the
    // waiting loop.
    struct Pending {
      explicit Pending(asio::any_io_executor ex) : wake(ex, asio::steady_timer::time_point::max()) {}
      asio::steady_timer wake;
      std::optional<dispatch::Outcome> outcome;
    };
    auto pending = std::make_shared<Pending>(co_await asio::this_coro::executor);
    auto self = shared_from_this();
    // The outcome is stored on the server thread whichever thread answers, so no lock guards
    // pending.
    dispatch::Responder respond = [self, pending](dispatch::Outcome outcome) {
      asio::post(self->ioc, [pending, outcome = std::move(outcome)]() mutable {
        if (pending->outcome) return;  // a second answer is a handler's fault; keep the first
        pending->outcome = std::move(outcome);
        pending->wake.cancel();
      });
    };
    if (hooks.handle_request) {
      hooks.handle_request(std::move(request), std::move(respond));
    } else {
      // Even this failure passes through respond, so it arrives by the same post as a handler's
      // answer.
      respond(fail(fmt::format("Command {} not found", text::cut_for_message(request.name))));
    }
    while (!pending->outcome) co_await pending->wake.async_wait(tuple_awaitable);
    co_return std::move(*pending->outcome);
  }

  Response command_response(unsigned version, dispatch::Outcome outcome) {
    // A failed outcome becomes 400 with its error text; RawBytes go out as octet-stream, and any
    // other value as compact JSON.
    if (!outcome) return plain(http::status::bad_request, version, std::move(outcome).error());
    Response res{http::status::ok, version};
    res.set(http::field::cache_control, "no-store");
    if (auto* raw = std::get_if<dispatch::RawBytes>(&*outcome)) {
      res.set(http::field::content_type, "application/octet-stream");
      res.body() = std::move(raw->bytes);
    } else {
      res.set(http::field::content_type, "application/json");
      res.body() = json::write_compact(std::get<json::Value>(*outcome));
    }
    res.prepare_payload();
    return res;
  }

  awaitable<void> stream_events(beast::tcp_stream& stream, unsigned version) {
    // Registered before the header is written, so events published from now on are queued for this
    // stream.
    auto sub = std::make_shared<Subscriber>(stream.get_executor());
    sub->stream = &stream;
    subscribers.push_back(sub);
    // Clears the stream pointer on every exit path, so drop never touches a stream that has ended.
    struct Detach {
      Subscriber& sub;
      ~Detach() { sub.stream = nullptr; }
    } detach{*sub};
    http::response<http::empty_body> res{http::status::ok, version};
    res.set(http::field::content_type, "text/event-stream");
    res.set(http::field::cache_control, "no-store");
    res.chunked(true);
    http::response_serializer<http::empty_body> sr{res};
    // The stream stays open with no timeout; the heartbeat pings keep it alive.
    stream.expires_never();
    auto [ec, n] = co_await http::async_write_header(stream, sr, tuple_awaitable);
    std::string hello = ": connected\n\n";
    // Lines starting with ":" are server-sent event comments, which clients skip.
    if (!ec) std::tie(ec, n) = co_await asio::async_write(stream, http::make_chunk(asio::buffer(hello)), tuple_awaitable);
    while (!ec && !sub->dropped) {
      if (sub->queue.empty()) {
        // Waits up to 15 s. A cancel from publish ends the wait with an error and the loop sends
        // the queue; a timeout with nothing queued sends a ping.
        sub->signal.expires_after(kHeartbeat);
        auto [wait_ec] = co_await sub->signal.async_wait(tuple_awaitable);
        if (!wait_ec && sub->queue.empty()) {
          std::string ping = ": ping\n\n";
          std::tie(ec, n) = co_await asio::async_write(stream, http::make_chunk(asio::buffer(ping)), tuple_awaitable);
        }
        continue;
      }
      std::string text = std::move(sub->queue.front());
      sub->queue.pop_front();
      sub->queued_bytes -= text.size();
      std::tie(ec, n) = co_await asio::async_write(stream, http::make_chunk(asio::buffer(text)), tuple_awaitable);
    }
    // On leaving, removes this subscriber together with any expired entries.
    std::erase_if(subscribers, [&](const std::weak_ptr<Subscriber>& w) {
      auto s = w.lock();
      return !s || s == sub;
    });
  }

  awaitable<void> session(tcp::socket socket) {
    auto self = shared_from_this();
    struct Slot {
      std::size_t& open;
      ~Slot() { --open; }
    } slot{open_connections};
    beast::tcp_stream stream(std::move(socket));
    // The buffer lasts across requests on one connection, since it may already hold bytes of the
    // next one.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(options.body_limit);
      stream.expires_after(options.header_timeout);
      auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, tuple_awaitable);
      // A declared body over body_limit is refused at the header, before any body is read, and the
      // connection closes.
      if (ec == http::error::body_limit) {
        co_await write(stream, plain(http::status::payload_too_large, 11, "Request body too large"), true);
        co_return;
      }
      if (ec) co_return;
      auto& head = parser.get();
      const unsigned version = head.version();
      const RequestTarget target = RequestTarget::parse(head.target());

      bool set_cookie = false;
      // A rejected request gets 403 and is closed without its body ever being read.
      if (!addressed_to_us(head) || !authorised(head, target, set_cookie)) {
        co_await write(stream, plain(http::status::forbidden, version, "Forbidden"), true);
        co_return;
      }
      if (!parser.is_done()) {
        if (auto expect = head.find(http::field::expect);
            expect != head.end() && version >= 11 && text::equal_ignoring_ascii_case(expect->value(), "100-continue")) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          stream.expires_after(kWriteTimeout);
          std::tie(ec, n) = co_await asio::async_write(stream, asio::buffer(kContinue), tuple_awaitable);
          if (ec) co_return;
        }
        // Reserving makes each body read take at least 64 KiB at a time.
        buffer.reserve(buffer.size() + kBodyReadSize);
        stream.expires_after(kBodyTimeout);
        std::tie(ec, n) = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
        if (ec == http::error::body_limit) {
          co_await write(stream, plain(http::status::payload_too_large, version, "Request body too large"), true);
          co_return;
        }
        if (ec) co_return;
        if (buffer.size() == 0) buffer.shrink_to_fit();  // idle connections keep no body-sized buffer
      }
      auto& req = parser.get();
      const bool keep_alive = req.keep_alive();
      // No timeout while a command runs, so a slow handler does not close the connection.
      stream.expires_never();

      Response res;
      if (target.path.starts_with("/ipc/")) {
        if (req.method() != http::verb::post) {
          res = plain(http::status::method_not_allowed, version, "Commands are sent with POST");
        } else {
          auto request = command_request(req, target);
          if (!request) {
            res = plain(http::status::bad_request, version, std::move(request).error());
          } else {
            res = command_response(version, co_await call(std::move(*request)));
          }
        }
      } else if (target.path == "/events" && req.method() == http::verb::get) {
        // /events takes over the connection, and the session ends when the stream ends.
        co_await stream_events(stream, version);
        co_return;
      } else if (req.method() == http::verb::get || req.method() == http::verb::head) {
        res = asset_response(req, target);
      } else {
        res = plain(http::status::method_not_allowed, version, "Method not allowed");
      }
      // The cookie is HttpOnly and SameSite=Strict, with path "/", so every later request on this
      // host carries it.
      if (set_cookie)
        res.set(http::field::set_cookie,
                fmt::format("plixta_token={}; HttpOnly; SameSite=Strict; Path=/", options.token));
      res.keep_alive(keep_alive);
      if (!co_await write(stream, std::move(res), !keep_alive)) co_return;
      if (!keep_alive) co_return;
    }
  }

  // A connection over the cap: told so and closed, without reading from it.
  awaitable<void> refuse_busy(tcp::socket socket) {
    // Nothing is read from a connection over the cap; the write has a 2 s limit and then the
    // socket is shut.
    auto self = shared_from_this();
    beast::tcp_stream stream(std::move(socket));
    co_await write(stream, plain(http::status::service_unavailable, 11, "Too many connections"), true,
                   kRefusalTimeout);
  }

  awaitable<bool> write(beast::tcp_stream& stream, Response res, bool close,
                        std::chrono::steady_clock::duration timeout = kWriteTimeout) {
    // Closing clears keep-alive so the response says Connection: close; after a close or a failed
    // write, the send side is shut down.
    if (close) res.keep_alive(false);
    stream.expires_after(timeout);
    auto [ec, n] = co_await http::async_write(stream, res, tuple_awaitable);
    if (close || ec) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
    co_return !ec;
  }

  awaitable<void> accept_loop() {
    auto self = shared_from_this();
    std::chrono::milliseconds backoff{0};
    asio::steady_timer pause(ioc);
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
      // An aborted accept ends the loop.
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) {
        // Out of descriptors or memory: retrying at once would only spin.
        if (backoff.count() == 0) std::fprintf(stderr, "test host: accepting failed: %s\n", ec.message().c_str());
        backoff = backoff.count() == 0 ? kFirstAcceptBackoff
                                       : std::min<std::chrono::milliseconds>(backoff * 2, kLastAcceptBackoff);
        pause.expires_after(backoff);
        co_await pause.async_wait(tuple_awaitable);
        continue;
      }
      backoff = std::chrono::milliseconds(0);
      // A connection over the cap goes to refuse_busy and is not counted in open_connections.
      if (open_connections >= options.max_connections) {
        asio::co_spawn(ioc, refuse_busy(std::move(socket)), asio::detached);
        continue;
      }
      ++open_connections;
      asio::co_spawn(ioc, session(std::move(socket)), [](std::exception_ptr error) {
        // A session that throws ends only itself; the page sees its connection close.
        if (!error) return;
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "test host: a connection failed: %s\n", e.what());
        }
      });
    }
  }

  void publish(std::string text) {
    // Posted, so the subscriber list is only ever touched on the server thread; each subscriber
    // gets its own copy of text.
    asio::post(ioc, [self = shared_from_this(), text = std::move(text)] {
      for (auto& weak : self->subscribers) {
        auto sub = weak.lock();
        if (!sub) continue;
        sub->queue.push_back(text);
        sub->queued_bytes += text.size();
        // Passing the limit drops the subscriber, and the cancel then wakes its writer to find it
        // dropped.
        if (sub->queued_bytes > self->options.event_queue_limit) drop(*sub);
        sub->signal.cancel();
      }
      std::erase_if(self->subscribers, [](const std::weak_ptr<Subscriber>& w) {
        auto s = w.lock();
        return !s || s->dropped;
      });
    });
  }

  // A reader that has fallen this far behind gets no more events: its queue
  // is freed and its connection closed (a write it is blocked in ends too).
  static void drop(Subscriber& sub) {
    // Shutting the socket and cancelling the stream ends any write the writer is waiting in, and
    // its loop then stops.
    sub.dropped = true;
    sub.queue.clear();
    sub.queued_bytes = 0;
    if (sub.stream) {
      beast::error_code ignored;
      sub.stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
      sub.stream->cancel();
    }
  }
};

std::string fresh_token() {
  // Makes 32 random bytes and hex-encodes them as 64 characters; the 65-byte buffer also holds
  // sodium_bin2hex's terminator.
  if (sodium_init() < 0) std::abort();  // no secure random source: nothing safe to hand out
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string(hex, sizeof bytes * 2);
}

Server::Server(HostHooks hooks, Options options) {
  // An empty token is replaced by a fresh random one.
  if (options.token.empty()) options.token = fresh_token();
  impl_ = std::make_shared<Impl>(std::move(hooks), std::move(options));
}

Server::~Server() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

Status Server::start() {
  Impl& s = *impl_;
  boost::system::error_code ec;
  // Listens on IPv4 loopback only. Port 0 lets the system choose, and the real port is read back
  // after listen.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), s.options.port);
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(fmt::format("Failed to listen on 127.0.0.1:{}: {}", s.options.port, ec.message()));
  s.port = s.acceptor.local_endpoint().port();
  // The accept loop is queued before the thread starts running the io_context.
  asio::co_spawn(s.ioc, s.accept_loop(), asio::detached);
  // The thread holds its own Impl pointer. Once run returns, it sets stopped and notifies wait.
  s.thread = std::thread([impl = impl_] {
    impl->ioc.run();
    std::lock_guard lock(impl->stop_mutex);
    impl->stopped = true;
    impl->stopped_cv.notify_all();
  });
  return {};
}

void Server::wait() {
  Impl& s = *impl_;
  std::unique_lock lock(s.stop_mutex);
  // Waits for the loop to end, then joins the thread if no one else has.
  s.stopped_cv.wait(lock, [&] { return s.stopped; });
  lock.unlock();
  if (s.thread.joinable()) s.thread.join();
}

void Server::stop() {
  // Only stops the io_context; suspended coroutines are not resumed.
  impl_->ioc.stop();
}

std::uint16_t Server::port() const { return impl_->port; }
const std::string& Server::token() const { return impl_->options.token; }

std::string Server::address() const {
  return fmt::format("http://127.0.0.1:{}/?token={}", impl_->port, impl_->options.token);
}

std::size_t Server::open_event_streams() {
  std::promise<std::size_t> answer;
  auto counted = answer.get_future();
  // The count is taken on the server thread while the caller blocks on the future, so the caller
  // must be another thread. Dropped subscribers are not counted.
  asio::post(impl_->ioc, [impl = impl_, &answer] {
    std::size_t open = 0;
    for (auto& weak : impl->subscribers)
      if (auto sub = weak.lock(); sub && !sub->dropped) ++open;
    answer.set_value(open);
  });
  return counted.get();
}

void Server::publish(std::string_view name, const json::Value& payload) {
  json::Object message;
  message.push_back("event", json::Value(name));
  message.push_back("payload", payload);
  // Frames the message as one server-sent event: "data: " and then {"event":name,"payload":…}
  // followed by a blank line.
  impl_->publish("data: " + json::write_compact(json::Value(std::move(message))) + "\n\n");
}

}  // namespace plixta::platform::serve
