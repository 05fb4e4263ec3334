// The loopback callback listener: what each request head earns, and the
// accept loop driven by raw HTTP over plain sockets.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "cloud/oauth/callback_listener.hpp"
#include "runtime/asio.hpp"

namespace plixta::cloud::oauth {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::string_view kState = "expected-state_1";

// Flattens an answer into one comparable string: the status alone when there is no outcome,
// otherwise "<status> code <code>" or "<status> error <error>/<error_code>". For example {200,
// CallbackCode{"c1"}} gives "200 code c1".
std::string describe(const CallbackAnswer& answer) {
  std::string out = std::to_string(answer.status);
  if (!answer.outcome) return out;
  if (const auto* code = std::get_if<CallbackCode>(&*answer.outcome)) return out + " code " + code->code;
  // With an outcome present that is not a code, the variant can only hold the provider error here,
  // so std::get does not throw.
  const auto& error = std::get<CallbackProviderError>(*answer.outcome);
  return out + " error " + error.error + "/" + error.error_code;
}

TEST(CallbackRequest, EachHeadEarnsItsAnswer) {
  const std::string s = std::string(kState);
  // 65 and 64 characters straddle the length limit the cases expect: a 64-character error field is
  // kept, a 65-character one becomes "unknown".
  const std::string long_error(65, 'e');
  const std::string max_error(64, 'e');
  struct Case {
    std::string line;
    std::string expected;
  };
  // Each case is a bare request line with its expected describe() text. The cases pin the order of
  // checks: a malformed line (no leading slash, no version, empty target) gives 400 even for POST,
  // a wrong method gives 405, a wrong path or state gives 404, and only then a missing or empty
  // code gives 400. A decoded value containing a space, such as "bad code", also falls back to
  // "unknown".
  const std::vector<Case> cases{
      {"GET /callback?state=" + s + "&code=abc%2F%2B+x HTTP/1.1", "200 code abc/+ x"},
      {"GET /callback?code=c1&state=" + s + " HTTP/1.1", "200 code c1"},
      {"GET /callback?state=" + s + "&error=access_denied&error_code=bad%20code HTTP/1.1",
       "200 error access_denied/unknown"},
      {"GET /callback?state=" + s + "&error=access_denied HTTP/1.1", "200 error access_denied/unknown"},
      {"GET /callback?state=" + s + "&error=" + long_error + "&error_code=" + max_error + " HTTP/1.1",
       "200 error unknown/" + max_error},
      {"GET /callback?state=" + s + "&error_description=Nope HTTP/1.1", "200 error unknown/unknown"},
      // An error wins over a code.
      {"GET /callback?state=" + s + "&code=c1&error=server_error HTTP/1.1", "200 error server_error/unknown"},
      {"GET /callback?state=" + s + "&code= HTTP/1.1", "400"},
      {"GET /callback?state=" + s + " HTTP/1.1", "400"},
      {"GET /callback?state=stale&code=c1 HTTP/1.1", "404"},
      {"GET /callback?code=c1 HTTP/1.1", "404"},
      // Only the first "state" counts.
      {"GET /callback?state=stale&state=" + s + "&code=c1 HTTP/1.1", "404"},
      {"GET /callback?state=" + s + "&state=stale&code=c1 HTTP/1.1", "200 code c1"},
      {"GET /callback/?state=" + s + "&code=c1 HTTP/1.1", "404"},
      {"GET /Callback?state=" + s + "&code=c1 HTTP/1.1", "404"},
      {"GET /favicon.ico HTTP/1.1", "404"},
      // The path as an address parser reads it: dot segments resolved, a fragment dropped.
      {"GET /x/../callback?state=" + s + "&code=c1 HTTP/1.1", "200 code c1"},
      {"GET /callback?state=" + s + "&code=c1#frag HTTP/1.1", "200 code c1"},
      {"POST /callback?state=" + s + "&code=c1 HTTP/1.1", "405"},
      {"get /callback?state=" + s + "&code=c1 HTTP/1.1", "405"},
      {"POST callback HTTP/1.1", "400"},
      {"GET callback?state=" + s + "&code=c1 HTTP/1.1", "400"},
      {"GET /callback?state=" + s + "&code=c1", "400"},
      {"GET  HTTP/1.1", "400"},
      {"", "400"},
  };
  for (const Case& c : cases) {
    // Each line gets a Host header and the blank line that ends a head, so only the request line
    // varies between cases.
    EXPECT_EQ(describe(examine_callback_request(c.line + "\r\nHost: 127.0.0.1\r\n\r\n", kState)), c.expected)
        << c.line;
  }
}

TEST(CallbackRequest, AnswersCarryTheirPageAndLength) {
  // A 200 answer carrying a code, checked for its status line, headers and page.
  const std::string ok = callback_response({200, CallbackCode{"c"}});
  EXPECT_TRUE(ok.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ")) << ok;
  // Content-Length must equal the bytes after the blank line; body_at is the index just past
  // "\r\n\r\n".
  const std::size_t body_at = ok.find("\r\n\r\n") + 4;
  EXPECT_NE(ok.find("Content-Length: " + std::to_string(ok.size() - body_at) + "\r\n"), std::string::npos);
  EXPECT_NE(ok.find("\r\nConnection: close\r\n"), std::string::npos);
  EXPECT_TRUE(ok.substr(body_at).starts_with("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"));
  EXPECT_NE(ok.find("<main><h1>Return to Plixta</h1><p>Sign-in is finishing in the app. You can close this tab.</p>"
                    "</main></body></html>"),
            std::string::npos);
  // A status with no outcome; the 405 page reuses the "Not found" title and heading with an empty
  // paragraph.
  const std::string refused = callback_response({405, std::nullopt});
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 405 Method Not Allowed\r\n"));
  EXPECT_NE(refused.find("<title>Not found</title>"), std::string::npos);
  EXPECT_NE(refused.find("<h1>Not found</h1><p></p>"), std::string::npos);
  // 431 is what an overlong request head earns in the loop test below.
  EXPECT_TRUE(callback_response({431, std::nullopt}).starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n"));
}

// A running accept loop on a strand of the runtime, and plain client sockets.
class ListenerLoop : public ::testing::Test {
 protected:
  // Starts the listener, stores it, then spawns accept_loop on the same strand; the future
  // resolves only when the loop hands back an outcome. A failed start stops the test before the
  // spawn.
  void SetUp() override {
    auto started = CallbackListener::start(strand);
    ASSERT_TRUE(started) << started.error();
    listener.emplace(std::move(*started));
    outcome = asio::co_spawn(strand, listener->accept_loop(std::string(kState)), asio::use_future);
  }

  // Blocking connect on client_io, which is never run: synchronous socket calls need no running
  // context.
  tcp::socket connect() {
    tcp::socket socket(client_io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), listener->port()));
    return socket;
  }
  // Sends `request` and reads until the server closes.
  std::string exchange(std::string_view request) {
    tcp::socket socket = connect();
    asio::write(socket, asio::buffer(request));
    return read_to_end(socket);
  }
  // Reads until the server closes; the error code, end of file included, is dropped, so the result
  // is whatever arrived, and an empty string means the connection was closed without an answer.
  static std::string read_to_end(tcp::socket& socket) {
    std::string answer;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    return answer;
  }
  static std::string get(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  }
  // Polls the loop's future with a zero wait, so it never blocks.
  bool finished() { return outcome.wait_for(0s) == std::future_status::ready; }

  asio::io_context client_io;
  asio::any_io_executor strand = asio::make_strand(runtime::io_executor());
  std::optional<CallbackListener> listener;
  std::future<OAuthCallbackOutcome> outcome;
};

TEST_F(ListenerLoop, RefusedRequestsKeepItWaitingUntilTheRightCallback) {
  // Each refused request gets its own answer and is closed, while the loop keeps waiting for the
  // right callback.
  EXPECT_TRUE(exchange(get("/favicon.ico")).starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_TRUE(exchange(get("/callback?state=old&code=c0")).starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_TRUE(exchange("POST /callback HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc").starts_with("HTTP/1.1 405 "));
  // A 9000-byte request line with no end of head earns 431 instead of being read further.
  EXPECT_TRUE(exchange("GET /callback?" + std::string(9000, 'a')).starts_with("HTTP/1.1 431 "));
  EXPECT_FALSE(finished());

  // "the%20code" reaches the outcome decoded as "the code".
  const std::string page = exchange(get("/callback?state=" + std::string(kState) + "&code=the%20code"));
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  EXPECT_NE(page.find("<h1>Return to Plixta</h1>"), std::string::npos);
  const auto got = outcome.get();
  ASSERT_TRUE(std::holds_alternative<CallbackCode>(got));
  EXPECT_EQ(std::get<CallbackCode>(got).code, "the code");

  // Done: the port takes no more connections.
  tcp::socket late(client_io);
  boost::system::error_code ec;
  // The error_code overload turns a refused connection into a value to check instead of an
  // exception.
  late.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), listener->port()), ec);
  EXPECT_TRUE(ec) << "the listener still accepts";
}

TEST_F(ListenerLoop, SilentClientsAreBounded) {
  std::vector<tcp::socket> silent;
  // Sixteen connected sockets that never send anything.
  for (int i = 0; i < 16; ++i) silent.push_back(connect());
  // Connections are taken in order, so the seventeenth finds every handler busy.
  const std::string busy = exchange(get("/favicon.ico"));
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy;
  EXPECT_NE(busy.find("<h1>Busy</h1><p>Try again.</p>"), std::string::npos);
  EXPECT_FALSE(finished());

  // Handlers are freed only once the server notices the closes, so the callback is retried up to
  // 500 times, 10 ms apart, until it gets a 200.
  for (auto& s : silent) s.close();
  std::string page;
  for (int attempt = 0; attempt < 500 && !page.starts_with("HTTP/1.1 200"); ++attempt) {
    page = exchange(get("/callback?state=" + std::string(kState) + "&code=c1"));
    if (!page.starts_with("HTTP/1.1 200")) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page;
  EXPECT_EQ(std::get<CallbackCode>(outcome.get()).code, "c1");
}

TEST_F(ListenerLoop, SeveralCallbacksAtOnceGiveOneOutcomeAndCloseTheRest) {
  std::vector<tcp::socket> silent;
  // Two idle connections that must end up closed unanswered.
  for (int i = 0; i < 2; ++i) silent.push_back(connect());
  std::vector<std::future<std::string>> callbacks;
  // Three callbacks race, each on its own thread and io_context, with codes c0, c1 and c2.
  for (int i = 0; i < 3; ++i) {
    callbacks.push_back(std::async(std::launch::async, [this, i] {
      asio::io_context io;
      tcp::socket socket(io);
      boost::system::error_code ec;
      // Once one callback won, the port is closed and later ones are refused.
      socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), listener->port()), ec);
      if (!ec) asio::write(socket, asio::buffer(get("/callback?state=" + std::string(kState) + "&code=c" + std::to_string(i))), ec);
      // A failed connect or write yields an empty string, the same as a connection closed without
      // an answer.
      return ec ? std::string() : read_to_end(socket);
    }));
  }
  // Blocks until the loop returns the winning callback's code.
  const std::string code = std::get<CallbackCode>(outcome.get()).code;
  int pages = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string answer = callbacks[i].get();
    // A callback served before the loop ended got its page; the others were closed unanswered.
    if (!answer.empty()) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer;
      ++pages;
    }
    // The callback whose code won must have been answered.
    if (code == "c" + std::to_string(i)) {
      EXPECT_FALSE(answer.empty());
    }
  }
  EXPECT_GE(pages, 1);
  // Idle connections are closed with no bytes sent once the loop ends.
  for (auto& s : silent) EXPECT_EQ(read_to_end(s), "");
}

}  // namespace
}  // namespace plixta::cloud::oauth
