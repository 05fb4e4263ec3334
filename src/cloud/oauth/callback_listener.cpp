/*
 * Runs the loopback server for a browser sign-in and checks what it receives. accept_loop accepts
 * connections and gives each one to serve_callback while fewer than 16 are being served, to
 * answer_busy while fewer than 64 are waiting for a busy reply, and otherwise closes it.
 * serve_callback reads one request head, judges it with examine_callback_request, writes the fixed
 * page from callback_response, and stores the first outcome in the shared ListenerState,
 * cancelling the acceptor so the loop wakes and returns that outcome. Every per-connection wait is
 * bounded by a timer that closes the socket. All of this state is unsynchronised, so everything
 * has to run on one strand.
 */
#include "cloud/oauth/callback_listener.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "logging/log.hpp"
#include "runtime/asio.hpp"
#include "textutil/text.hpp"

namespace plixta::cloud::oauth {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Budgets for each connection: 16 handlers and 64 busy replies at once, 10 s and 8 KiB for a
// request head, and then 500 ms or 64 KiB of draining after a refused request, or 1 s overall with
// a 250 ms drain after a busy reply.
constexpr std::size_t kMaxHandlers = 16;
constexpr std::size_t kMaxBusy = 64;
constexpr auto kAcceptPause = 50ms;
constexpr auto kHeadDeadline = 10s;
constexpr std::size_t kHeadReadSize = 1024;
constexpr std::size_t kMaxHeadBytes = 8192;
constexpr auto kRefusedDrainTime = 500ms;
constexpr std::size_t kDrainReadSize = 4096;
constexpr std::size_t kRefusedDrainBytes = 65536;
constexpr auto kBusyTime = 1s;
constexpr auto kBusyDrainTime = 250ms;
constexpr std::uint16_t kBusy = 503;

// ---- the request -------------------------------------------------------------------

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 lower-cases an ASCII letter, so 'A' and 'a' both give 10. Only call this
  // after is_hex has accepted the character.
  return (c | 0x20) - 'a' + 10;
}

// Form decoding: "+" is a space, a "%XX" escape its byte, a malformed escape stays as written.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) &&
               is_hex(text[i + 2])) {
      // Worked example: "a+b%41%zz" decodes to "a bA%zz". Escapes can produce bytes that are not
      // valid UTF-8, which is why the result passes through utf8_lossy.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return text::utf8_lossy(out);
}

// The first pair named `name`, decoded.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  // The query is split on "&", empty pieces are skipped, and names are decoded before they are
  // compared. The first match wins, so "state=a&state=b" gives "a".
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    if (form_decode(piece.substr(0, eq)) != name) continue;
    // A bare name with no "=" counts as present with an empty value, so "error" alone makes error
    // present.
    return eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
  }
  return std::nullopt;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (text::ascii_lower(a[i]) != text::ascii_lower(b[i])) return false;
  }
  return true;
}
// The dot segments are also recognised when percent-encoded, in any letter case, so "%2E%2e"
// counts as "..".
bool single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The path and query that an address parser makes of "http://127.0.0.1" + `target`
// (a target that begins with "/"): tabs and newlines dropped, the fragment
// cut, "\" read as "/", dot segments resolved.
struct TargetParts {
  std::string path;
  std::string query;
};
// Tab, CR and LF are removed anywhere in the target before the fragment and query are cut. For
// example, "/x/%2E%2e/callback?state=s#f" gives the path "/callback" and the query "state=s".
TargetParts split_target(std::string_view raw) {
  std::string target;
  for (const char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') target += c;
  }
  if (const std::size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  TargetParts parts;
  std::string_view path = target;
  if (const std::size_t q = target.find('?'); q != std::string::npos) {
    parts.query = target.substr(q + 1);
    path = std::string_view(target).substr(0, q);
  }
  std::vector<std::string> segments;
  std::string segment;
  auto finish = [&](bool last) {
    // A ".." segment removes the segment before it but never climbs above the root. When a dot
    // segment is last, an empty segment is kept, so "/callback/." becomes "/callback/" and no
    // longer matches "/callback".
    if (double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    segment.clear();
  };
  // Scanning starts after the leading "/", and empty segments are kept: "/" gives "/", and
  // "//callback" stays "//callback".
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == '\\') {
      finish(false);
    } else {
      segment += path[i];
    }
  }
  finish(true);
  for (const auto& s : segments) parts.path += "/" + s;
  return parts;
}

// A value the page's sign-in may repeat: 1 to 64 ASCII letters, digits and "_".
std::string safe_code(const std::optional<std::string>& value) {
  // Any value that is absent, empty, longer than 64 characters, or has a character outside
  // [A-Za-z0-9_] becomes "unknown", so only such codes are passed on to the sign-in.
  if (!value || value->empty() || value->size() > 64) return "unknown";
  for (const char c : *value) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return "unknown";
  }
  return *value;
}

// ---- the answer ---------------------------------------------------------------------

struct Page {
  std::string_view reason, title, message;
};

// A 200 answer must carry an outcome, as examine_callback_request always gives one. Every text
// here is fixed, so nothing from the request appears on the page.
Page page_for(const CallbackAnswer& answer) {
  switch (answer.status) {
    case 200:
      if (std::holds_alternative<CallbackCode>(*answer.outcome)) {
        return {"OK", "Return to Plixta", "Sign-in is finishing in the app. You can close this tab."};
      }
      return {"OK", "Sign-in did not complete", "Return to Plixta to try again. You can close this tab."};
    case 404: return {"Not Found", "Not found", ""};
    case 405: return {"Method Not Allowed", "Not found", ""};
    case 431: return {"Request Header Fields Too Large", "Request too large", ""};
    case kBusy: return {"Service Unavailable", "Busy", "Try again."};
    default: return {"Bad Request", "Not found", ""};
  }
}

// ---- the connections ------------------------------------------------------------------

using Socket = std::shared_ptr<tcp::socket>;

void close_quietly(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.close(ignored);
}

// Closes the socket when the time is up (a read or write waiting on it then fails).
std::shared_ptr<asio::steady_timer> close_after(const Socket& socket, std::chrono::steady_clock::duration limit) {
  // The timer's handler holds a reference to the socket until it runs. Cancelling the timer makes
  // it run with operation_aborted, which leaves the socket open, so each caller keeps the timer
  // and cancels it once its wait is over.
  auto timer = std::make_shared<asio::steady_timer>(socket->get_executor(), limit);
  timer->async_wait([socket](boost::system::error_code ec) {
    if (!ec) close_quietly(*socket);
  });
  return timer;
}

asio::awaitable<void> write_and_shut(const Socket& socket, const std::string& response) {
  // Write errors are swallowed through as_tuple. The caller's timer or its own close is what
  // finishes the connection.
  co_await asio::async_write(*socket, asio::buffer(response), asio::as_tuple(asio::use_awaitable));
  boost::system::error_code ignored;
  // Shutting the send side tells the browser the response has ended, while the socket stays open
  // for reading.
  socket->shutdown(tcp::socket::shutdown_send, ignored);
}

// Reads and drops what the peer still sends, within the limits.
asio::awaitable<void> drain(const Socket& socket, std::chrono::steady_clock::duration limit, std::size_t max_bytes) {
  // Reading the rest of the request before closing keeps unread input from turning the close into
  // a reset that could cut off the page just written. The loop ends at end of stream, on an error,
  // once the byte budget is reached (one read may pass it by up to 4095 bytes), or when the timer
  // closes the socket.
  auto timer = close_after(socket, limit);
  std::array<char, kDrainReadSize> buffer{};
  std::size_t total = 0;
  while (socket->is_open() && total < max_bytes) {
    auto [ec, n] = co_await socket->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (ec || n == 0) break;
    total += n;
  }
  timer->cancel();
}

}  // namespace

// Shared by accept_loop and every connection coroutine through shared_ptr. No lock protects it, so
// all of them must run on the same strand.
struct ListenerState {
  explicit ListenerState(const asio::any_io_executor& executor) : acceptor(executor), wake(executor) {}
  tcp::acceptor acceptor;
  asio::steady_timer wake;  // the pause after a failed accept
  std::optional<OAuthCallbackOutcome> outcome;
  // The sets keep each open connection reachable so that close_all can end it. Each coroutine
  // erases its own socket when it finishes.
  std::set<Socket> handlers;
  std::set<Socket> busy;
  // Set true by accept_loop and false by CloseOnExit; once it is false, a late handler can no
  // longer store an outcome.
  bool running = false;

  // Ends everything: the listening socket and every connection still open.
  void close_all() {
    // Closing the sockets makes their pending reads fail, which lets their coroutines finish.
    // Their later erase calls then find empty sets, which does no harm.
    boost::system::error_code ignored;
    acceptor.close(ignored);
    wake.cancel();
    for (const auto& s : handlers) close_quietly(*s);
    for (const auto& s : busy) close_quietly(*s);
    handlers.clear();
    busy.clear();
  }
};

namespace {

asio::awaitable<void> serve_callback(std::shared_ptr<ListenerState> loop, Socket socket, std::string expected_state) {
  // If the 10 s deadline closes the socket, the pending read fails and the loop ends with no
  // answer, so nothing is written.
  auto deadline = close_after(socket, kHeadDeadline);
  std::string head;
  std::optional<CallbackAnswer> answer;
  std::array<char, kHeadReadSize> buffer{};
  while (!answer) {
    auto [ec, n] = co_await socket->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (ec || n == 0) break;
    head.append(buffer.data(), n);
    // The whole accumulated head is searched each time, because the blank line may be split across
    // two reads.
    if (const std::size_t end = head.find("\r\n\r\n"); end != std::string::npos) {
      answer = examine_callback_request(text::utf8_lossy(head), expected_state);
    } else if (head.size() > kMaxHeadBytes) {
      // Reads are 1024 bytes, so a head with no blank line is refused on the ninth read, at 9216
      // bytes, since 8192 is not yet over the limit.
      answer = CallbackAnswer{431, std::nullopt};
    }
  }
  deadline->cancel();
  if (answer) {
    co_await write_and_shut(socket, callback_response(*answer));
    // Only refused requests are drained. A callback that yields an outcome is closed right after
    // its page is sent.
    if (!answer->outcome) co_await drain(socket, kRefusedDrainTime, kRefusedDrainBytes);
  }
  close_quietly(*socket);
  loop->handlers.erase(socket);
  // The outcome is stored only after the page has been written and the socket closed, so the
  // browser gets its page before the listener ends. Cancelling the acceptor and the pause timer
  // wakes accept_loop, wherever it is waiting.
  if (answer && answer->outcome && loop->running && !loop->outcome) {
    loop->outcome = std::move(answer->outcome);
    boost::system::error_code ignored;
    loop->acceptor.cancel(ignored);
    loop->wake.cancel();
  }
}

// The 1 s limit covers both the write and the drain, and the drain's own 250 ms timer usually ends
// it first, because the byte budget is unbounded.
asio::awaitable<void> answer_busy(std::shared_ptr<ListenerState> loop, Socket socket) {
  auto limit = close_after(socket, kBusyTime);
  co_await write_and_shut(socket, callback_response(CallbackAnswer{kBusy, std::nullopt}));
  if (socket->is_open()) co_await drain(socket, kBusyDrainTime, SIZE_MAX);
  limit->cancel();
  close_quietly(*socket);
  loop->busy.erase(socket);
}

// The destructor runs however accept_loop ends, whether by return, by the exception on
// cancellation, or when its frame is destroyed. It clears running before closing everything so
// that no handler stores an outcome afterwards.
struct CloseOnExit {
  std::shared_ptr<ListenerState> loop;
  ~CloseOnExit() {
    loop->running = false;
    loop->close_all();
  }
};

}  // namespace

CallbackAnswer examine_callback_request(std::string_view head, std::string_view expected_state) {
  // The request line must have at least two spaces; what follows the second space (the version) is
  // not checked.
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return {400, std::nullopt};
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return {400, std::nullopt};
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  // The target form is checked before the method, so "POST *" gives 400 while "POST /x" gives 405.
  if (target.empty() || target.front() != '/') return {400, std::nullopt};
  if (method != "GET") return {405, std::nullopt};
  const TargetParts parts = split_target(target);
  if (parts.path != "/callback") return {404, std::nullopt};
  const auto state = query_value(parts.query, "state");
  // A missing or wrong state is treated like an unknown path, with a 404 and no outcome, and this
  // check comes before the error fields, so a provider error with the wrong state is ignored.
  if (!state || *state != expected_state) return {404, std::nullopt};
  const auto error = query_value(parts.query, "error");
  const auto error_code = query_value(parts.query, "error_code");
  // Example: "GET /callback?state=s&error=access_denied HTTP/1.1" with expected state "s" gives
  // 200 with the provider error {access_denied, unknown}.
  if (error || error_code) return {200, CallbackProviderError{safe_code(error), safe_code(error_code)}};
  // An error_description with no error and no error_code still counts as a provider error, with
  // both codes set to "unknown".
  if (query_value(parts.query, "error_description")) return {200, CallbackProviderError{"unknown", "unknown"}};
  auto code = query_value(parts.query, "code");
  if (!code || code->empty()) return {400, std::nullopt};
  return {200, CallbackCode{std::move(*code)}};
}

std::string callback_response(const CallbackAnswer& answer) {
  const Page page = page_for(answer);
  // Doubled braces are literal CSS braces for fmt. The title fills both the title element and the
  // heading through {0}.
  const std::string body = fmt::format(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>{0}</title><style>body{{font-family:system-ui,sans-serif;"
      "display:flex;min-height:100vh;margin:0;align-items:center;justify-content:center;text-align:center;"
      "padding:1rem}}h1{{font-size:1.25rem}}p{{color:#555}}</style></head><body><main><h1>{0}</h1><p>{1}</p></main>"
      "</body></html>",
      page.title, page.message);
  // Content-Length is the body's size in bytes. The response is built whole so that write_and_shut
  // can send it in a single write.
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nCache-Control: "
      "no-store\r\nReferrer-Policy: no-referrer\r\nContent-Security-Policy: default-src 'none'; style-src "
      "'unsafe-inline'\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n{}",
      answer.status, page.reason, body.size(), body);
}

Result<CallbackListener> CallbackListener::start(const asio::any_io_executor& executor) {
  auto state = std::make_shared<ListenerState>(executor);
  boost::system::error_code ec;
  // Port 0 lets the system choose the port, and the bound endpoint is read back so that port() can
  // report it.
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(loopback.protocol(), ec);
  if (!ec) state->acceptor.bind(loopback, ec);
  if (!ec) state->acceptor.listen(128, ec);
  tcp::endpoint bound;
  if (!ec) bound = state->acceptor.local_endpoint(ec);
  // Each step runs only if the ones before it succeeded, so the message names the first failure.
  if (ec) return fail(fmt::format("Failed to start the local sign-in listener: {}", ec.message()));
  CallbackListener listener;
  listener.state_ = std::move(state);
  listener.port_ = bound.port();
  return listener;
}

asio::awaitable<OAuthCallbackOutcome> CallbackListener::accept_loop(std::string expected_state) {
  // Holds its own reference to the state, so the state outlives this coroutine's suspensions even
  // if the listener object is moved.
  auto loop = state_;
  loop->running = true;
  CloseOnExit closer{loop};
  const auto executor = loop->acceptor.get_executor();
  for (;;) {
    auto [ec, connection] = co_await loop->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    // The outcome is checked before the error because serve_callback cancels the accept, and that
    // wake-up completes with operation_aborted. Checking the error first would throw instead of
    // returning the result.
    if (loop->outcome) co_return std::move(*loop->outcome);
    // An abort with no outcome means the caller cancelled the operation. The exception unwinds
    // through CloseOnExit, which closes everything.
    if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
    if (ec) {
      log::warn("cloud::oauth", "OAuth loopback accept failed, continuing: {}", ec.message());
      // After any other accept error, the loop pauses 50 ms on the wake timer and then rechecks,
      // because an outcome stored meanwhile cancels that timer.
      loop->wake.expires_after(kAcceptPause);
      co_await loop->wake.async_wait(asio::as_tuple(asio::use_awaitable));
      if (loop->outcome) co_return std::move(*loop->outcome);
      continue;
    }
    auto socket = std::make_shared<tcp::socket>(std::move(connection));
    // Each connection gets its own copy of the expected state. Once both the handler and busy
    // limits are full, a new connection is closed without a reply.
    if (loop->handlers.size() < kMaxHandlers) {
      loop->handlers.insert(socket);
      asio::co_spawn(executor, serve_callback(loop, socket, expected_state), asio::detached);
    } else if (loop->busy.size() < kMaxBusy) {
      loop->busy.insert(socket);
      asio::co_spawn(executor, answer_busy(loop, socket), asio::detached);
    } else {
      close_quietly(*socket);
    }
  }
}

}  // namespace plixta::cloud::oauth
