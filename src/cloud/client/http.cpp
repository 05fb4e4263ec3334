/*
 * Carries out the client's requests on libcurl. send checks the address and then runs one hop at a
 * time. make_transfer turns the request and the hop into a configured easy handle inside a
 * Transfer. run_hop hands that Transfer to the single TransferThread and suspends until its done
 * callback posts the result back to the caller's executor. While curl drives a transfer, the
 * transfer thread owns it, and the header and body callbacks fill its Response, aborting when the
 * head check or the body limit refuses. send then follows any redirect itself, adjusting method,
 * body and credentials for each hop under one shared deadline.
 */
#include "cloud/client/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/asio.hpp"
#include "textutil/text.hpp"

namespace plixta::cloud::http {
namespace asio = boost::asio;
namespace {

// Non-2xx bodies are kept up to 1 MiB (1 << 20 = 1,048,576 bytes); the rest is read and dropped.
constexpr std::size_t kMaxErrorBody = 1 << 20;
// send fails on a redirect after the tenth one it followed, so at most eleven hops are made.
constexpr int kMaxRedirects = 10;

// Trims spaces and tabs at both ends, and also CR and LF at the end, since each header line
// libcurl passes still carries its "\r\n".
std::string_view trim_http(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The function-local static makes curl_global_init run once, even when several threads reach this
// call together.
void ensure_curl_global() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

using HopResult = std::expected<Response, Failure>;

// One request of one hop, owned by the transfer thread while it runs.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  // libcurl writes its detailed message here on failure; finish prefers it over the generic text
  // for the code.
  char error_buffer[CURL_ERROR_SIZE] = {};
  Response response;
  bool head_done = false;
  // Set by a callback just before it returns 0 to abort; finish reports it instead of the write
  // error curl then gives.
  std::optional<Failure> refusal;
  std::optional<std::uint64_t> max_body;
  std::function<Status(const Head&)> check_head;
  std::function<void(std::size_t)> on_body_progress;
  std::string redirect_url;
  // Called once, from finish on the transfer thread; the redirect target is empty unless the
  // answer was a 3xx with a Location.
  std::move_only_function<void(HopResult, std::string redirect)> done;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  bool success_status() const { return response.head.status >= 200 && response.head.status <= 299; }

  // Called once per header line, status lines included. A new "HTTP/" line starts a new head, so
  // the headers of an interim 1xx answer are thrown away. Returning anything but the line's size
  // makes libcurl abort the transfer.
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t.response.head.headers.clear();
      t.head_done = false;
      const auto space = line.find(' ');
      int status = 0;
      if (space != std::string_view::npos) {
        // In "HTTP/1.1 404 Not Found" the first space is at 8, so the three digits after it give
        // 404; "HTTP/2 200" gives 200 the same way; a line without a space leaves status 0.
        auto digits = line.substr(space + 1, 3);
        std::from_chars(digits.data(), digits.data() + digits.size(), status);
      }
      t.response.head.status = static_cast<std::uint16_t>(status);
      return line.size();
    }
    if (trim_http(line).empty()) {
      if (t.response.head.status < 200) return line.size();  // an interim answer; the final one follows
      t.head_done = true;
      // check_head sees only a final 2xx head, and a refusal aborts before any of the body is
      // read.
      if (t.success_status() && t.check_head) {
        if (auto checked = t.check_head(t.response.head); !checked) {
          t.refusal = Failure{FailureKind::Refused, checked.error()};
          return 0;
        }
      }
      return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    // Names are stored in lower case so Head::header can compare exactly; values are trimmed.
    t.response.head.headers.emplace_back(text::ascii_lower(trim_http(line.substr(0, colon))),
                                         std::string(trim_http(line.substr(colon + 1))));
    return line.size();
  }

  // On a non-2xx answer the pieces go to text capped at kMaxErrorBody. With 1,048,000 bytes held
  // and 1,000 arriving, 576 are kept and all 1,000 are reported as consumed, so the transfer goes
  // on.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t n = size * count;
    auto& body = t.response.body;
    if (!t.success_status()) {
      if (body.size() < kMaxErrorBody) body.append(data, std::min(n, kMaxErrorBody - body.size()));
      return n;
    }
    // The limit is checked before appending: with max_body 100, 90 bytes held and 20 arriving, the
    // body is refused and libcurl aborts on the short count.
    if (t.max_body && body.size() + n > *t.max_body) {
      t.refusal = Failure{FailureKind::BodyTooLarge, fmt::format("the body exceeds {} bytes", *t.max_body)};
      return 0;
    }
    body.append(data, n);
    if (t.on_body_progress) t.on_body_progress(n);
    return n;
  }

  // A recorded refusal wins over curl's code. A failure after a final head is BodyRead rather than
  // Transport. A 3xx passes on curl's resolved Location, even though following is off.
  void finish(CURLcode code) {
    if (refusal) return done(std::unexpected(std::move(*refusal)), {});
    if (code != CURLE_OK) {
      std::string message = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
      return done(std::unexpected(Failure{head_done ? FailureKind::BodyRead : FailureKind::Transport, message}), {});
    }
    char* location = nullptr;
    if (response.head.status >= 300 && response.head.status <= 399 &&
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      redirect_url = location;
    }
    done(std::move(response), std::move(redirect_url));
  }
};

// The one transfer thread: a curl multi handle that drives every request.
class TransferThread {
 public:
  static TransferThread& instance() {
    static auto* thread = new TransferThread();  // never destroyed: transfers may run at exit
    return *thread;
  }

  // Queues under the lock and then wakes the poll, so a new transfer does not wait out the
  // one-second poll.
  void start(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  TransferThread() {
    ensure_curl_global();
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
    worker_.detach();
  }

  // Each round adds the queued transfers to the multi handle and lets curl advance every transfer.
  // It then completes the finished ones and sleeps in poll until socket activity, a wakeup from
  // start, or one second passes.
  void run() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        while (!incoming_.empty()) {
          auto transfer = std::move(incoming_.front());
          incoming_.pop_front();
          CURL* easy = transfer->easy;
          // CURLOPT_PRIVATE lets the completion message lead back to its Transfer.
          curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
          if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            // A handle the multi handle refuses is finished at once and freed when the loop moves
            // on.
            transfer->finish(CURLE_FAILED_INIT);
            continue;
          }
          // From here the multi handle's entry holds the only pointer; the Transfer is adopted
          // again when curl reports it done.
          transfer.release();
        }
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
        const CURLcode code = message->data.result;
        // The easy handle leaves the multi handle before the Transfer's destructor cleans it up.
        curl_multi_remove_handle(multi_, message->easy_handle);
        std::unique_ptr<Transfer> transfer(raw);
        transfer->finish(code);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  std::thread worker_;
};

// The parts of a request that change from hop to hop as send follows redirects; timeout is what
// remains of the request's deadline.
struct Hop {
  std::string method;
  std::string url;
  bool send_credentials = true;
  bool send_body = true;
  std::chrono::milliseconds timeout{0};
};

bool has_header(const HeaderList& headers, std::string_view lower_name) {
  return std::ranges::any_of(headers, [&](const auto& h) { return text::ascii_lower(h.first) == lower_name; });
}

// Builds one hop's easy handle. Following redirects is left to send, so each target can be
// checked, and TLS is verified with 1.2 as the lowest version.
std::unique_ptr<Transfer> make_transfer(const Request& request, const Hop& hop) {
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // libcurl reads a timeout of 0 as no limit, so the remainder is held to at least 1 ms.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, hop.timeout.count())));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());

  // libcurl silently sends a request again when a reused connection closes
  // before answering. That is harmless for reads but not for a POST or
  // PATCH (a refresh token would be spent twice), so those get a connection
  // of their own.
  if (hop.method == "POST" || hop.method == "PATCH") curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);

  // A hop turned into a GET by a redirect drops the body even when the request has one.
  const bool with_body = hop.send_body && request.body.has_value();
  if (hop.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (with_body || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH") {
    // libcurl does not copy POSTFIELDS, so the viewed body must last until the hop ends; an empty
    // body still gets "" so that a zero-length body is sent.
    const std::string_view body = with_body ? *request.body : std::string_view();
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    // PUT and PATCH reuse the POST body setup with only the method word changed.
    if (hop.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }

  auto add = [&](std::string line) { t->header_list = curl_slist_append(t->header_list, line.c_str()); };
  for (const auto& [name, value] : request.headers) {
    // Content-Type is dropped when no body goes out, as after a 303.
    if (!with_body && text::ascii_lower(name) == "content-type") continue;
    add(name + ": " + value);
  }
  // Credentials follow the ordinary headers, and only while every hop so far has kept the first
  // address's origin.
  if (hop.send_credentials) {
    for (const auto& [name, value] : request.credentials) add(name + ": " + value);
  }
  // libcurl's own additions that the request did not ask for.
  if (!with_body || !has_header(request.headers, "content-type")) add("Content-Type:");
  add("Expect:");
  add("Accept:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);

  t->max_body = request.max_body;
  t->check_head = request.check_head;
  t->on_body_progress = request.on_body_progress;
  return t;
}

// done runs on the transfer thread, so it posts the result to the handler's executor (or to the
// runtime's I/O executor when the handler has none), and the awaiting coroutine resumes there.
asio::awaitable<std::pair<HopResult, std::string>> run_hop(const Request& request, const Hop& hop) {
  auto transfer = make_transfer(request, hop);
  asio::use_awaitable_t<> token;
  return asio::async_initiate<asio::use_awaitable_t<>, void(std::pair<HopResult, std::string>)>(
      [transfer = std::move(transfer)](auto handler) mutable {
        auto executor = asio::get_associated_executor(handler, runtime::io_executor());
        transfer->done = [handler = std::move(handler), executor](HopResult result, std::string redirect) mutable {
          asio::post(executor, [handler = std::move(handler), result = std::move(result),
                                redirect = std::move(redirect)]() mutable {
            std::move(handler)(std::pair<HopResult, std::string>(std::move(result), std::move(redirect)));
          });
        };
        TransferThread::instance().start(std::move(transfer));
      },
      token);
}

bool same_origin(const Url& a, const Url& b) { return a.scheme == b.scheme && a.host == b.host && a.port == b.port; }

}  // namespace

// A linear search that returns the first match; the name must already be lower case, and the
// pointer lives only as long as this head.
const std::string* Head::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return &value;
  }
  return nullptr;
}

// Only a value made of digits throughout counts: "12abc" and "-1" give no length.
std::optional<std::uint64_t> Head::content_length() const {
  const std::string* value = header("content-length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

// "data:…", "mailto:…": a scheme followed by no authority, which the URL
// standard reads as an address without a host.
static std::optional<Url> opaque_address(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  if (text.substr(colon + 1).starts_with("/")) return std::nullopt;
  return Url{plixta::text::ascii_lower(text.substr(0, colon)), "", "", false, std::string(text)};
}

Result<Url> parse_url(std::string_view text) {
  ensure_curl_global();
  if (auto opaque = opaque_address(text)) return *opaque;
  CURLU* handle = curl_url();
  const std::string owned(text);
  // Any scheme is accepted here, so callers decide which they will use; the handle is cleaned up
  // on both paths.
  const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(handle);
    return fail(curl_url_strerror(rc));
  }
  auto part = [&](CURLUPart which, unsigned flags = 0) -> std::string {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
  };
  Url url;
  url.scheme = text::ascii_lower(part(CURLUPART_SCHEME));
  url.host = text::ascii_lower(part(CURLUPART_HOST));
  // Without an explicit port, the scheme's default is filled in, 443 for https.
  url.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  url.has_userinfo = !part(CURLUPART_USER).empty() || !part(CURLUPART_PASSWORD).empty();
  url.text = part(CURLUPART_URL);
  curl_url_cleanup(handle);
  return url;
}

// "a b/c" becomes "a+b%2Fc"; each byte of a multi-byte UTF-8 character is escaped on its own.
std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

Client::Client(Options options) : options_(options) { ensure_curl_global(); }

asio::awaitable<std::expected<Response, Failure>> Client::send(Request request) const {
  auto first = parse_url(request.url);
  if (!first) co_return std::unexpected(Failure{FailureKind::Transport, fmt::format("invalid address: {}", first.error())});
  if (first->scheme != "http" && first->scheme != "https") {
    co_return std::unexpected(Failure{FailureKind::Transport, fmt::format("unsupported scheme {}", first->scheme)});
  }
  // One deadline covers every hop: if the first hop takes 12 of 30 seconds, the next gets the
  // remaining 18, and a hop with no time left fails as a time-out without being sent.
  const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
  Hop hop{request.method, request.url, true, true, options_.timeout};
  for (int redirects = 0;; ++redirects) {
    hop.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (hop.timeout.count() <= 0) {
      co_return std::unexpected(Failure{FailureKind::Transport,
                                        fmt::format("Operation timed out after {} milliseconds", options_.timeout.count())});
    }
    auto [result, redirect] = co_await run_hop(request, hop);
    // A failure, or an answer with no redirect target (including a 3xx without a Location), ends
    // the request.
    if (!result || redirect.empty()) co_return std::move(result);
    if (redirects == kMaxRedirects) {
      co_return std::unexpected(Failure{FailureKind::Transport, fmt::format("Maximum ({}) redirects followed", kMaxRedirects)});
    }
    auto next = parse_url(redirect);
    if (!next || (next->scheme != "http" && next->scheme != "https")) {
      co_return std::unexpected(Failure{FailureKind::Transport, fmt::format("redirect to an unusable address")});
    }
    if (request.check_hop) {
      if (auto checked = request.check_hop(*next); !checked) {
        co_return std::unexpected(Failure{FailureKind::Refused, checked.error()});
      }
    }
    const std::uint16_t status = result->head.status;
    // A 303 always becomes a GET without a body, while a 301 or 302 does so only after a POST; 307
    // and 308 keep the method and the body.
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.send_body = false;
    }
    hop.url = next->text;
    // Credentials, once dropped, stay dropped, even if a later hop returns to the first origin.
    hop.send_credentials = hop.send_credentials && same_origin(*first, *next);
  }
}

// Runs send on a private io_context; the hop result is posted to that context's executor, so run
// returns only after the answer. An exception from send is rethrown out of run.
std::expected<Response, Failure> Client::send_blocking(Request request) const {
  asio::io_context context;
  std::optional<std::expected<Response, Failure>> out;
  asio::co_spawn(context, send(std::move(request)), [&](std::exception_ptr e, std::expected<Response, Failure> r) {
    if (e) std::rethrow_exception(e);
    out = std::move(r);
  });
  context.run();
  return std::move(*out);
}

std::string status_with_reason(std::uint16_t status) {
  std::string_view reason;
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 204: reason = "No Content"; break;
    case 206: reason = "Partial Content"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 402: reason = "Payment Required"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 411: reason = "Length Required"; break;
    case 412: reason = "Precondition Failed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 422: reason = "Unprocessable Entity"; break;
    case 428: reason = "Precondition Required"; break;
    case 429: reason = "Too Many Requests"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    // Codes outside the table keep their number: 418 gives "418 <unknown status code>".
    default: return fmt::format("{} <unknown status code>", status);
  }
  return fmt::format("{} {}", status, reason);
}

}  // namespace plixta::cloud::http
