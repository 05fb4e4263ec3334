// The loopback test host: access checks before any handler, assets with the
// security policy, the command protocol both ways, events, and body limits.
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

#include "json/json.hpp"
#include "platform/serve/server.hpp"

namespace plixta::platform::serve {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

const Asset kIndex{"/index.html", "text/html; charset=utf-8", "<!doctype html><p>page</p>", false};

struct Reply {
  unsigned status = 0;
  std::string body;
  http::response<http::string_body> raw;
  std::string header(const char* name) const {
    auto it = raw.find(name);
    return it == raw.end() ? std::string() : std::string(it->value());
  }
};

class TestHost : public ::testing::Test {
 protected:
  void start(std::size_t body_limit = kDefaultBodyLimit) {
    HostHooks hooks;
    hooks.content_security_policy = "default-src 'self'";
    hooks.find_asset = [](std::string_view) { return &kIndex; };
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
    server_ = std::make_unique<Server>(std::move(hooks), Options{.port = 0, .token = kToken, .body_limit = body_limit});
    ASSERT_TRUE(server_->start());
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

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

  static http::request<http::string_body> command(std::string name, std::string body,
                                                  std::string type = "application/json") {
    http::request<http::string_body> req{http::verb::post, "/ipc/" + name, 11};
    req.set(http::field::content_type, type);
    req.set("X-Plixta-Token", kToken);
    req.body() = std::move(body);
    return req;
  }

  std::unique_ptr<Server> server_;
  std::atomic<int> handled_{0};
  std::string last_name_;
};

TEST_F(TestHost, RefusalsAnswer403AndReachNoHandler) {
  start();
  const std::string port = std::to_string(server_->port());
  struct Case {
    const char* name;
    std::string host;
    std::string token_header;
    std::string cookie;
    std::string target;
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
  };
  for (const auto& c : cases) {
    http::request<http::string_body> req{http::verb::post, c.target, 11};
    if (c.target.starts_with("/?") || c.target == "/events") req.method(http::verb::get);
    req.set(http::field::host, c.host);
    if (!c.token_header.empty()) req.set("X-Plixta-Token", c.token_header);
    if (!c.cookie.empty()) req.set(http::field::cookie, c.cookie);
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    const Reply r = send(req);
    EXPECT_EQ(r.status, 403u) << c.name;
    EXPECT_EQ(r.header("Set-Cookie"), "") << c.name;
  }
  EXPECT_EQ(handled_, 0);
}

TEST_F(TestHost, PageLoadSetsTheCookieThatLaterCallsCarry) {
  start();
  http::request<http::string_body> load{http::verb::get, std::string("/?token=") + kToken, 11};
  load.set(http::field::host, "localhost:" + std::to_string(server_->port()));
  const Reply page = send(load);
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.body, kIndex.bytes);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(page.header("Set-Cookie"), std::string("plixta_token=") + kToken + "; HttpOnly; SameSite=Strict; Path=/");

  http::request<http::string_body> asset{http::verb::get, "/assets/x.js", 11};
  asset.set(http::field::cookie, std::string("theme=dark; plixta_token=") + kToken);
  const Reply r = send(asset);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.header("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(r.header("Set-Cookie"), "");
}

TEST_F(TestHost, CommandsRoundTripJsonRawBytesAndErrors) {
  start();
  Reply r = send(command("echo", R"({"boardId":"b1","n":1.0})"));
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.body, R"({"boardId":"b1","n":1.0})");

  auto raw = command("echo", std::string("\x00\x01\xff", 3), "application/octet-stream");
  raw.set("x-image-id", "img-1");
  r = send(raw);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(r.body, std::string("img-1:\x00\x01\xff", 9));

  r = send(command("plugin%3Alog%7Clog", "{}"));
  EXPECT_EQ(last_name_, "plugin:log|log") << "names arrive percent-decoded";
  EXPECT_EQ(r.status, 400u);
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, "Command plugin:log|log not found");

  const int before = handled_;
  for (const auto& [body, type] : {std::pair{std::string("{\"a\":"), std::string("application/json")},
                                   std::pair{std::string("a=1"), std::string("text/plain")}}) {
    r = send(command("echo", body, type));
    EXPECT_EQ(r.status, 400u) << body;
    EXPECT_FALSE(r.body.empty()) << body;
  }
  EXPECT_EQ(handled_, before) << "malformed bodies reach no handler";

  http::request<http::string_body> get{http::verb::get, "/ipc/echo", 11};
  get.set("X-Plixta-Token", kToken);
  EXPECT_EQ(send(get).status, 405u);
}

TEST_F(TestHost, OversizedBodiesAreRefusedBeforeAnyHandler) {
  start(1024);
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
  asio::read_until(socket, in, "}}");
  std::string text{std::istreambuf_iterator<char>(&in), {}};
  EXPECT_NE(text.find("text/event-stream"), std::string::npos);
  EXPECT_NE(text.find(R"(data: {"event":"sync-progress","payload":{"phase":"pull","current":1}})"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace plixta::platform::serve
