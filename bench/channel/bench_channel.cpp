// Throughput of the loopback test host beside a bare HTTP server in the same
// process: round trips of a small JSON command, and a 10 MB raw body sent and
// answered. The bare server does no routing, token check or dispatch, so the
// gap between each pair is what the test host itself costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <string>
#include <thread>

#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "platform/serve/server.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace plixta;

constexpr std::size_t kRawSize = 10u * 1000u * 1000u;
const std::string kSmallBody = R"({"boardId":"3f2b8c1e-0000-4000-8000-000000000001"})";
const std::string kSmallAnswer = R"({"supported":true,"reason":null})";
// Beast reads into a flat buffer only as much as the buffer holds free (at
// least 512 bytes): the client and the bare server reserve room so that the
// figures measure the servers, not reads of a few hundred bytes.
constexpr std::size_t kReadBufferSize = 64u * 1024u;

// The test host with a dispatcher over two commands, as the application wires it.
struct TestHost {
  dispatch::CommandTable table;
  std::unique_ptr<dispatch::Dispatcher> dispatcher;
  std::unique_ptr<platform::serve::Server> server;
  TestHost() {
    table.add(dispatch::ui_thread_command("small", [](const dispatch::Request&) -> dispatch::Outcome {
      return dispatch::Reply(json::parse(kSmallAnswer).value());
    }));
    table.add(dispatch::blocking_command("raw", [](const dispatch::Request& r) -> dispatch::Outcome {
      return dispatch::Reply(dispatch::RawBytes{r.raw_body() ? r.raw_body()->bytes : std::string()});
    }));
    dispatcher = std::make_unique<dispatch::Dispatcher>(table);
    platform::HostHooks hooks;
    hooks.handle_request = [this](dispatch::Request req, dispatch::Responder respond) {
      dispatcher->dispatch_or_reject(std::move(req), std::move(respond));
    };
    server = std::make_unique<platform::serve::Server>(std::move(hooks), platform::serve::Options{});
    if (!server->start()) std::abort();
  }
};

// A bare blocking HTTP server: answers every request with the small JSON, or
// echoes an octet-stream body.
struct BareServer {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  std::thread thread;
  BareServer() {
    thread = std::thread([this] {
      for (;;) {
        tcp::socket socket(ioc);
        boost::system::error_code ec;
        acceptor.accept(socket, ec);
        if (ec) return;
        std::thread([s = std::move(socket)]() mutable {
          beast::flat_buffer buffer;
          buffer.reserve(kReadBufferSize);
          for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(64u * 1024u * 1024u);
            boost::system::error_code e;
            http::read(s, buffer, parser, e);
            if (e) return;
            auto& req = parser.get();
            http::response<http::string_body> res{http::status::ok, req.version()};
            const bool raw = req[http::field::content_type] == "application/octet-stream";
            res.set(http::field::content_type, raw ? "application/octet-stream" : "application/json");
            res.body() = raw ? std::move(req.body()) : kSmallAnswer;
            res.prepare_payload();
            http::write(s, res, e);
            if (e) return;
          }
        }).detach();
      }
    });
  }
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

struct Client {
  asio::io_context ioc;
  tcp::socket socket{ioc};
  beast::flat_buffer buffer;
  std::string host;
  std::string token;
  Client(std::uint16_t port, std::string t) : host("127.0.0.1:" + std::to_string(port)), token(std::move(t)) {
    buffer.reserve(kReadBufferSize);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }
  std::size_t post(const std::string& target, const std::string& body, const char* type) {
    http::request<http::string_body> req{http::verb::post, target, 11};
    req.set(http::field::host, host);
    req.set(http::field::content_type, type);
    if (!token.empty()) req.set("X-Plixta-Token", token);
    req.body() = body;
    req.prepare_payload();
    http::write(socket, req);
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u * 1024u * 1024u);
    http::read(socket, buffer, parser);
    if (parser.get().result() != http::status::ok) std::abort();
    return parser.get().body().size();
  }
};

// Both servers live until the process ends (their threads are never joined).
TestHost& test_host() {
  static TestHost* host = new TestHost;
  return *host;
}
BareServer& bare_server() {
  static BareServer* server = new BareServer;
  return *server;
}

void BM_TestHost_SmallJson(benchmark::State& state) {
  Client client(test_host().server->port(), test_host().server->token());
  for (auto _ : state) benchmark::DoNotOptimize(client.post("/ipc/small", kSmallBody, "application/json"));
  state.SetItemsProcessed(state.iterations());
}
void BM_BareBeast_SmallJson(benchmark::State& state) {
  Client client(bare_server().port(), "");
  for (auto _ : state) benchmark::DoNotOptimize(client.post("/ipc/small", kSmallBody, "application/json"));
  state.SetItemsProcessed(state.iterations());
}
void BM_TestHost_Raw10MB(benchmark::State& state) {
  Client client(test_host().server->port(), test_host().server->token());
  const std::string body(kRawSize, '\x5a');
  for (auto _ : state) benchmark::DoNotOptimize(client.post("/ipc/raw", body, "application/octet-stream"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRawSize));
}
void BM_BareBeast_Raw10MB(benchmark::State& state) {
  Client client(bare_server().port(), "");
  const std::string body(kRawSize, '\x5a');
  for (auto _ : state) benchmark::DoNotOptimize(client.post("/ipc/raw", body, "application/octet-stream"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRawSize));
}

BENCHMARK(BM_TestHost_SmallJson)->UseRealTime();
BENCHMARK(BM_BareBeast_SmallJson)->UseRealTime();
BENCHMARK(BM_TestHost_Raw10MB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBeast_Raw10MB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
