#pragma once
// The one HTTP client of the cloud code, on libcurl. TLS is always verified
// against the system's CA store, only http and https are spoken, the proxy
// environment applies, and every request has one total time limit.
//
// Transfers run on one process-wide transfer thread; a caller awaits its
// answer without holding a thread. Redirects are followed here (at most 10),
// so that every hop can be checked and credentials never leave their origin:
// `credentials` headers go only to hops of the first address's origin.
//
//   auto answer = co_await client.send(std::move(request));
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "util/result.hpp"

namespace plixta::cloud::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// An absolute http(s) address as the URL parser reads it.
struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty when the address has none
  std::string port;    // as given, or the scheme's default
  bool has_userinfo = false;
  std::string text;    // the normalised address
};
// Parses an absolute address; a refusal is the parser's text.
Result<Url> parse_url(std::string_view text);

// The answer's head: final status and headers (names in lower case).
struct Head {
  std::uint16_t status = 0;
  HeaderList headers;
  const std::string* header(std::string_view lower_name) const;
  // A Content-Length that parses as a number.
  std::optional<std::uint64_t> content_length() const;
};

struct Response {
  Head head;
  std::string body;
};

enum class FailureKind {
  Transport,  // no answer head (connection, TLS, time limit, too many redirects)
  Refused,    // a check of the request refused a hop or the head (message is the check's)
  BodyTooLarge,
  BodyRead,   // the head arrived, the body broke off
};
struct Failure {
  FailureKind kind = FailureKind::Transport;
  std::string message;
};

struct Request {
  std::string method = "GET";
  std::string url;
  HeaderList headers;      // sent on every hop, in order
  HeaderList credentials;  // sent after `headers`, only to the first address's origin
  // The body, not copied: it must outlive the request. Sent when present.
  std::optional<std::string_view> body;
  // Successful bodies above this many bytes end with BodyTooLarge.
  std::optional<std::uint64_t> max_body;
  // Called with every redirect target before it is requested.
  std::function<Status(const Url& hop)> check_hop;
  // Called with a 2xx head before its body is read.
  std::function<Status(const Head& head)> check_head;
  // Called with the size of every piece of a 2xx body as it arrives (on the
  // transfer thread: keep it short).
  std::function<void(std::size_t bytes)> on_body_progress;
};

struct Options {
  std::chrono::milliseconds timeout{30'000};  // total per request: connect, send, whole answer
};

class Client {
 public:
  explicit Client(Options options = {});

  // One request; never retried. Non-2xx answers are answers, not failures
  // (their bodies are read as text, at most 1 MiB of it).
  boost::asio::awaitable<std::expected<Response, Failure>> send(Request request) const;

  // The same for blocking callers (never on a runtime worker).
  std::expected<Response, Failure> send_blocking(Request request) const;

 private:
  Options options_;
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a
// space becomes "+", every other byte %XX.
std::string form_encode(std::string_view text);

// The standard reason phrase ("404 Not Found"; "<unknown status code>" after the number otherwise).
std::string status_with_reason(std::uint16_t status);

}  // namespace plixta::cloud::http
