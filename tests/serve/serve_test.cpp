// The loopback test host: access checks before any handler, assets with the
// security policy, the command protocol both ways, events, body limits, and
// the limits that keep one client from exhausting the host.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <istream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>

#include "json/json.hpp"
#include "platform/assets/brotli_encode.hpp"
#include "platform/serve/server.hpp"

namespace plixta::platform::serve {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// The 64-character token the host is started with, sent by commands in X-Plixta-Token.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Fields: path, content type, bytes and a compressed flag. The find_asset hook serves this for
// every path except the packed script.
const Asset kIndex{"/index.html", "text/html; charset=utf-8", "<!doctype html><p>page</p>", false};
// The plain text that packed_script stores compressed; any reply sent uncompressed must equal it.
constexpr std::string_view kScript = "window.packed = 'packed packed packed packed packed';";

// An asset stored brotli-compressed, as the packer stores the bundle's scripts.
const Asset& packed_script() {
  // The function-local statics are built once, on first use, and then shared by every test.
  static const std::string bytes = platform::assets::brotli_compress(kScript).value();
  static const Asset asset{"/assets/packed.js", "text/javascript; charset=utf-8", bytes, true};
  return asset;
}

// Status and body are copied out of the parsed response; raw is kept for header lookups.
struct Reply {
  unsigned status = 0;
  std::string body;
  http::response<http::string_body> raw;
  // Returns an empty string when the header is absent, so tests assert absence by comparing with
  // "".
  std::string header(const char* name) const {
    auto it = raw.find(name);
    return it == raw.end() ? std::string() : std::string(it->value());
  }
};

class TestHost : public ::testing::Test {
 protected:
  // Shortcut for tests that only change the body limit.
  void start(std::size_t body_limit = kDefaultBodyLimit) { start(Options{.body_limit = body_limit}); }

  // The handler counts calls and records the decoded command name. Raw echo bodies come back
  // prefixed by the X-Image-Id header value, or "?" without it; JSON bodies come back as received.
  // Any other name fails, which the host answers with 400.
  void start(Options options) {
    HostHooks hooks;
    hooks.content_security_policy = "default-src 'self'";
    hooks.find_asset = [](std::string_view path) { return path == packed_script().path ? &packed_script() : &kIndex; };
    hooks.handle_request = [this](dispatch::Request request, dispatch::Responder respond) {
      ++handled_;
      last_name_ = request.name;
      if (request.name == "echo") {
        if (auto* raw = request.raw_body()) {
          const std::string* id = request.headers.find("X-Image-Id");
          return respond(dispatch::Reply(dispatch::RawBytes{(id ? *id : "?") + ":" + raw->bytes}));
        }
        return respond(dispatch::Reply(*request.json_body()));
      }
      respond(fail("Command " + request.name + " not found"));
    };
    // Port 0 lets the system choose a free port, read back through port(); the token is fixed
    // whatever the caller set.
    options.port = 0;
    options.token = kToken;
    server_ = std::make_unique<Server>(std::move(hooks), std::move(options));
    ASSERT_TRUE(server_->start());
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  // Each call opens a fresh connection and defaults Host to the host's own address so the host
  // check passes; prepare_payload fills in Content-Length from the body.
  Reply send(http::request<http::string_body> req) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server_->port()));
    if (req.find(http::field::host) == req.end()) req.set(http::field::host, host());
    req.prepare_payload();
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    Reply reply;
    http::read(socket, buffer, reply.raw);
    reply.status = reply.raw.result_int();
    reply.body = reply.raw.body();
    return reply;
  }

  // A raw connection to the host. Reads give up after 60 s, so that a host
  // that never answers fails the test instead of hanging it.
  std::unique_ptr<tcp::socket> connect_raw(asio::io_context& ioc, int receive_buffer = 0) {
    auto socket = std::make_unique<tcp::socket>(ioc);
    socket->open(tcp::v4());
    // A small receive buffer makes a client that never reads fill up sooner.
    if (receive_buffer > 0) socket->set_option(asio::socket_base::receive_buffer_size(receive_buffer));
    const timeval limit{60, 0};
    ::setsockopt(socket->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    socket->connect(tcp::endpoint(asio::ip::address_v4::loopback(), server_->port()));
    return socket;
  }

  // Everything the host sends until it closes the connection.
  static std::string read_to_end(tcp::socket& socket) {
    std::string all;
    char chunk[4096];
    boost::system::error_code ec;
    // Reads until any error; the host closing the connection shows up as eof.
    for (;;) {
      const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
      all.append(chunk, n);
      if (ec) break;
    }
    // Anything but eof, such as the receive timeout, means the host did not close the connection.
    EXPECT_EQ(ec, asio::error::eof) << ec.message();
    return all;
  }

  static http::request<http::string_body> command(std::string name, std::string body,
                                                  std::string type = "application/json") {
    // POST to /ipc/<name> over HTTP/1.1; an empty type leaves Content-Type out entirely.
    http::request<http::string_body> req{http::verb::post, "/ipc/" + name, 11};
    if (!type.empty()) req.set(http::field::content_type, type);
    req.set("X-Plixta-Token", kToken);
    req.body() = std::move(body);
    return req;
  }

  std::unique_ptr<Server> server_;
  // Number of handler calls, which tests compare before and after to prove a request never reached
  // a handler.
  std::atomic<int> handled_{0};
  std::string last_name_;
};

TEST_F(TestHost, RefusalsAnswer403AndReachNoHandler) {
  start();
  const std::string port = std::to_string(server_->port());
  // Empty origin and second_host mean that header is not sent at all.
  struct Case {
    const char* name;
    std::string host;
    std::string token_header;
    std::string cookie;
    std::string target;
    std::string origin = "";
    std::string second_host = "";
  } cases[] = {
      {"no token", host(), "", "", "/ipc/echo"},
      {"wrong token", host(), std::string(64, 'f'), "", "/ipc/echo"},
      {"token prefix", host(), std::string(kToken).substr(0, 63), "", "/ipc/echo"},
      {"wrong cookie", host(), "", "plixta_token=nope", "/ipc/echo"},
      {"query token on a command", host(), "", "", std::string("/ipc/echo?token=") + kToken},
      {"foreign host", "evil.example:" + port, kToken, "", "/ipc/echo"},
      {"other port", "127.0.0.1:1", kToken, "", "/ipc/echo"},
      {"host without port", "localhost", kToken, "", "/ipc/echo"},
      {"foreign host page load", "evil.example:" + port, "", "", std::string("/?token=") + kToken},
      {"events without token", host(), "", "", "/events"},
      {"page of another port", host(), "", "plixta_token=" + std::string(kToken), "/ipc/echo", "http://127.0.0.1:1"},
      {"page of another host", host(), kToken, "", "/ipc/echo", "http://evil.example:" + port},
      {"opaque origin", host(), kToken, "", "/ipc/echo", "null"},
      {"own origin over https", host(), kToken, "", "/ipc/echo", "https://127.0.0.1:" + port},
      {"foreign origin on a page load", host(), "", "", std::string("/?token=") + kToken, "http://127.0.0.1:1"},
      {"duplicate host", host(), kToken, "", "/ipc/echo", "", host()},
      {"duplicate host, second foreign", host(), kToken, "", "/ipc/echo", "", "evil.example:" + port},
  };
  // Page loads and the event stream go as GET, everything else as POST, each with a JSON body that
  // would pass the body checks.
  for (const auto& c : cases) {
    http::request<http::string_body> req{http::verb::post, c.target, 11};
    if (c.target.starts_with("/?") || c.target == "/events") req.method(http::verb::get);
    req.set(http::field::host, c.host);
    if (!c.token_header.empty()) req.set("X-Plixta-Token", c.token_header);
    if (!c.cookie.empty()) req.set(http::field::cookie, c.cookie);
    if (!c.origin.empty()) req.set(http::field::origin, c.origin);
    // insert adds a second Host header instead of replacing the first.
    if (!c.second_host.empty()) req.insert(http::field::host, c.second_host);
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    const Reply r = send(req);
    EXPECT_EQ(r.status, 403u) << c.name;
    // A refused request must not hand out the token cookie either.
    EXPECT_EQ(r.header("Set-Cookie"), "") << c.name;
  }
  EXPECT_EQ(handled_, 0);

  for (const std::string& origin : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
    auto own = command("echo", "{}");
    own.set(http::field::origin, origin);
    EXPECT_EQ(send(own).status, 200u) << origin;
  }
}

TEST_F(TestHost, PageLoadSetsTheCookieThatLaterCallsCarry) {
  start();
  // The token arrives only in the query string of the page load.
  http::request<http::string_body> load{http::verb::get, std::string("/?token=") + kToken, 11};
  load.set(http::field::host, "localhost:" + std::to_string(server_->port()));
  const Reply page = send(load);
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.body, kIndex.bytes);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("Content-Security-Policy"), "default-src 'self'");
  // The reply sets the cookie with exactly these attributes.
  EXPECT_EQ(page.header("Set-Cookie"), std::string("plixta_token=") + kToken + "; HttpOnly; SameSite=Strict; Path=/");

  http::request<http::string_body> asset{http::verb::get, "/assets/x.js", 11};
  // The later request carries no token header, only the cookie among others; the hook serves
  // kIndex for this path, and access is what is under test.
  asset.set(http::field::cookie, std::string("theme=dark; plixta_token=") + kToken);
  const Reply r = send(asset);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.header("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(r.header("Set-Cookie"), "");
}

// A compressed asset goes out as stored only to a client that lists "br" as
// an accepted coding of its own; every other client gets the plain bytes.
TEST_F(TestHost, CompressedAssetsGoOutAsStoredOnlyWhereBrotliIsAccepted) {
  start();
  // Coding names match without regard to case; q=0 in any spelling refuses br, and names that
  // merely contain br do not count.
  const struct {
    const char* accept_encoding;  // nullptr: no header
    bool brotli;
  } cases[] = {
      {"gzip, deflate, br, zstd", true},
      {"BR", true},
      {"gzip;q=1.0, br;q=0.5", true},
      {nullptr, false},
      {"gzip, deflate", false},
      {"br;q=0", false},
      {"gzip, br ; q=0.000", false},
      {"brotli, x-br-like", false},
  };
  for (const auto& c : cases) {
    http::request<http::string_body> get{http::verb::get, std::string(packed_script().path), 11};
    get.set("X-Plixta-Token", kToken);
    if (c.accept_encoding) get.set(http::field::accept_encoding, c.accept_encoding);
    const Reply r = send(get);
    const std::string label = c.accept_encoding ? c.accept_encoding : "(none)";
    EXPECT_EQ(r.status, 200u) << label;
    EXPECT_EQ(r.header("Content-Type"), "text/javascript; charset=utf-8") << label;
    if (c.brotli) {
      EXPECT_EQ(r.header("Content-Encoding"), "br") << label;
      // Vary tells caches that the reply depends on Accept-Encoding.
      EXPECT_EQ(r.header("Vary"), "Accept-Encoding") << label;
      EXPECT_EQ(r.body, packed_script().bytes) << label;
    } else {
      EXPECT_EQ(r.header("Content-Encoding"), "") << label;
      EXPECT_EQ(r.body, kScript) << label;
    }
  }
}

TEST_F(TestHost, CommandsRoundTripJsonRawBytesAndErrors) {
  start();
  // The echoed JSON comes back with the same text, 1.0 included.
  Reply r = send(command("echo", R"({"boardId":"b1","n":1.0})"));
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.body, R"({"boardId":"b1","n":1.0})");

  auto raw = command("echo", std::string("\x00\x01\xff", 3), "application/octet-stream");
  // The lowercase header name is still found by the handler's X-Image-Id lookup.
  raw.set("x-image-id", "img-1");
  r = send(raw);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  // 9 bytes: the 6 of "img-1:" plus the 3 raw bytes, the NUL included.
  EXPECT_EQ(r.body, std::string("img-1:\x00\x01\xff", 9));

  // The percent-encoded name is decoded before dispatch; the handler's failure becomes 400 with
  // its message as plain text.
  r = send(command("plugin%3Alog%7Clog", "{}"));
  EXPECT_EQ(last_name_, "plugin:log|log") << "names arrive percent-decoded";
  EXPECT_EQ(r.status, 400u);
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, "Command plugin:log|log not found");

  const int before = handled_;
  // A form or a plain-text body is what a page of another origin can send
  // without asking first; a command without a type is refused as well.
  for (const auto& [body, type] : {std::pair{std::string("{\"a\":"), std::string("application/json")},
                                   std::pair{std::string("a=1"), std::string("text/plain")},
                                   std::pair{std::string("{}"), std::string("text/plain")},
                                   std::pair{std::string("a=1"), std::string("application/x-www-form-urlencoded")},
                                   std::pair{std::string(""), std::string("")},
                                   std::pair{std::string("{}"), std::string("")}}) {
    // Each is refused with a non-empty explanation before the handler runs.
    r = send(command("echo", body, type));
    EXPECT_EQ(r.status, 400u) << body;
    EXPECT_FALSE(r.body.empty()) << body;
  }
  EXPECT_EQ(handled_, before) << "malformed bodies reach no handler";

  // 3 MiB plus 17 bytes, under the default limit; the i*7%251 pattern means any lost or reordered
  // chunk changes the content.
  std::string large(3u * 1024u * 1024u + 17u, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  r = send(command("echo", large, "application/octet-stream"));
  EXPECT_EQ(r.status, 200u);
  EXPECT_TRUE(r.body == "?:" + large) << "a large raw body arrives whole and in order";

  http::request<http::string_body> get{http::verb::get, "/ipc/echo", 11};
  get.set("X-Plixta-Token", kToken);
  // A command path answers GET with 405.
  EXPECT_EQ(send(get).status, 405u);
}

TEST_F(TestHost, OversizedBodiesAreRefusedBeforeAnyHandler) {
  start(1024);
  // The limit is inclusive: 1024 bytes pass, 1025 are refused.
  EXPECT_EQ(send(command("echo", std::string(1024, 'x'), "application/octet-stream")).status, 200u);
  const int before = handled_;
  const Reply r = send(command("echo", std::string(1025, 'x'), "application/octet-stream"));
  EXPECT_EQ(r.status, 413u);
  EXPECT_EQ(handled_, before);
}

TEST_F(TestHost, EventsReachEveryOpenStream) {
  start();
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server_->port()));
  const std::string request = "GET /events HTTP/1.1\r\nHost: " + host() + "\r\nX-Plixta-Token: " + kToken + "\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  asio::streambuf in;
  asio::read_until(socket, in, ": connected");  // the stream is registered once this arrives
  server_->publish("sync-progress", json::Object{{"phase", "pull"}, {"current", 1}});
  // "}}" closes the data line of this event, whose payload object sits inside the event object.
  asio::read_until(socket, in, "}}");
  std::string text{std::istreambuf_iterator<char>(&in), {}};
  EXPECT_NE(text.find("text/event-stream"), std::string::npos);
  EXPECT_NE(text.find(R"(data: {"event":"sync-progress","payload":{"phase":"pull","current":1}})"),
            std::string::npos)
      << text;
}

TEST_F(TestHost, ExpectContinueGetsItsInterimAnswerAfterTheChecks) {
  start(1024);
  asio::io_context ioc;
  const std::string head = "POST /ipc/echo HTTP/1.1\r\nHost: " + host() +
                           "\r\nContent-Type: application/octet-stream\r\nExpect: 100-continue\r\n";

  auto socket = connect_raw(ioc);
  // With a valid token and a 4-byte length, the host answers 100 Continue before any body is sent.
  asio::write(*socket, asio::buffer(head + "X-Plixta-Token: " + kToken + "\r\nContent-Length: 4\r\n\r\n"));
  asio::streambuf in;
  asio::read_until(*socket, in, "\r\n\r\n");
  std::string interim{std::istreambuf_iterator<char>(&in), {}};
  EXPECT_TRUE(interim.starts_with("HTTP/1.1 100 Continue\r\n")) << interim;
  asio::write(*socket, asio::buffer(std::string("abcd")));
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> answer;
  // Only after the interim answer does the body go out, and the final reply follows.
  http::read(*socket, buffer, answer);
  EXPECT_EQ(answer.result_int(), 200u);
  EXPECT_EQ(answer.body(), "?:abcd");

  // Refusals come instead of the interim answer, and no body is waited for.
  struct Case {
    const char* name;
    std::string rest;
    const char* status;
  } cases[] = {
      {"no token", "Content-Length: 4\r\n\r\n", "HTTP/1.1 403"},
      {"too large", std::string("X-Plixta-Token: ") + kToken + "\r\nContent-Length: 1025\r\n\r\n", "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    auto refused = connect_raw(ioc);
    asio::write(*refused, asio::buffer(head + c.rest));
    const std::string all = read_to_end(*refused);
    EXPECT_TRUE(all.starts_with(c.status)) << c.name << ": " << all;
    EXPECT_EQ(all.find("100 Continue"), std::string::npos) << c.name;
  }
  // Only the accepted request reached the handler.
  EXPECT_EQ(handled_, 1);
}

TEST_F(TestHost, AnEventsReaderThatFallsBehindIsDropped) {
  // Each stream may hold at most 64 KiB of queued events before the host gives up on it.
  start(Options{.event_queue_limit = 64u * 1024u});
  asio::io_context ioc;
  auto stalled = connect_raw(ioc, 4096);
  auto reading = connect_raw(ioc);
  const std::string request = "GET /events HTTP/1.1\r\nHost: " + host() + "\r\nX-Plixta-Token: " + kToken + "\r\n\r\n";
  asio::streambuf stalled_in, reading_in;
  // Both streams are registered once ": connected" arrives on each.
  for (auto [socket, in] : {std::pair{stalled.get(), &stalled_in}, std::pair{reading.get(), &reading_in}}) {
    asio::write(*socket, asio::buffer(request));
    asio::read_until(*socket, *in, ": connected");
  }
  ASSERT_EQ(server_->open_event_streams(), 2u);

  // Far more than the socket buffers and the queue limit hold together, so
  // the reader that never reads must fall behind, while the other keeps up.
  const json::Value payload(std::string(16u * 1024u, 'x'));
  constexpr int kEvents = 2000;
  int read_events = 0;
  for (int i = 0; i < kEvents; ++i) {
    server_->publish("big", payload);
    // The reading client takes one whole event per publish and discards it, so it never falls
    // behind.
    asio::read_until(*reading, reading_in, "\n\n");
    reading_in.consume(reading_in.size());
    ++read_events;
  }
  EXPECT_EQ(server_->open_event_streams(), 1u) << "the stalled stream is gone, the reading one stays";

  std::string received{std::istreambuf_iterator<char>(&stalled_in), {}};
  received += read_to_end(*stalled);
  // Fewer bytes than all events together means the host cut the stalled stream.
  EXPECT_LT(received.size(), std::size_t(kEvents) * 16u * 1024u) << "the host closed the stream instead of queueing";
  EXPECT_EQ(read_events, kEvents);
}

TEST_F(TestHost, ConnectionsOverTheCapAreTurnedAway) {
  // The long header timeout keeps the two idle connections open, so only the cap can turn the
  // third away.
  start(Options{.max_connections = 2, .header_timeout = std::chrono::minutes(10)});
  asio::io_context ioc;
  // Two connections that send nothing hold both places.
  auto first = connect_raw(ioc);
  auto second = connect_raw(ioc);
  auto third = connect_raw(ioc);
  // The third connection gets a 503 and is then closed.
  const std::string refused = read_to_end(*third);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused;
  EXPECT_NE(refused.find("Too many connections"), std::string::npos) << refused;
  EXPECT_EQ(handled_, 0);
}

TEST_F(TestHost, AHeaderThatDoesNotArriveInTimeClosesTheConnection) {
  start(Options{.header_timeout = std::chrono::milliseconds(200)});
  asio::io_context ioc;
  auto slow = connect_raw(ioc);
  // The header lacks its closing blank line, so the 200 ms timeout fires.
  asio::write(*slow, asio::buffer("POST /ipc/echo HTTP/1.1\r\nHost: " + host() + "\r\n"));
  // The host closes without sending any bytes.
  EXPECT_EQ(read_to_end(*slow), "") << "the host closes without an answer";
  EXPECT_EQ(handled_, 0);
}

}  // namespace
}  // namespace plixta::platform::serve
