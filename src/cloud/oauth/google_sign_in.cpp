/*
 * Runs a browser sign-in with PKCE. sign_in_with_oauth checks the provider and builds the cloud
 * client. It starts a loopback CallbackListener on a fresh strand, makes a random verifier and
 * state, and builds the authorize address carrying the verifier's challenge. run_oauth_flow then
 * runs on that strand: it claims the PendingSignIn slot, opens the browser, and races a cancel,
 * the listener's callback and a deadline. A returned code is exchanged by a separately spawned
 * task that a cancel can abandon. A session obtained after a cancel, with unreadable expiry, or
 * for the wrong account is revoked; only a session passing every check is stored and returned.
 */
#include "cloud/oauth/google_sign_in.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/client/cloud_client.hpp"
#include "cloud/oauth/callback_listener.hpp"
#include "logging/log.hpp"
#include "runtime/asio.hpp"

namespace plixta::cloud::oauth {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr std::string_view kTarget = "cloud::oauth";
constexpr std::string_view kProvider = "google";
constexpr std::string_view kCancelled = "OAUTH_CANCELLED";
constexpr std::string_view kTimeout = "OAUTH_TIMEOUT";
constexpr std::string_view kProviderError = "OAUTH_PROVIDER_ERROR";
constexpr std::string_view kMismatch = "OAUTH_ACCOUNT_MISMATCH";

std::string cancelled() { return fmt::format("{}: sign-in was cancelled", kCancelled); }

bool sodium_ready() {
  // A function-local static, so sodium_init runs once and later calls reuse its result;
  // sodium_init returns 0 on first success and 1 when already initialised, so ">= 0" accepts both
  // and only -1 means failure.
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

std::string base64url(const unsigned char* bytes, std::size_t size) {
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length includes a terminating NUL, so the buffer is one byte longer than the text:
  // 32 input bytes give 43 characters plus the NUL, 44 in all; the resize below trims at that NUL.
  std::string out(sodium_base64_encoded_len(size, variant), '\0');
  ::sodium_bin2base64(out.data(), out.size(), bytes, size, variant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

using Clock = std::chrono::steady_clock;

// Waits on an absolute deadline; when another branch of the race wins, the awaitable operator
// cancels this wait.
asio::awaitable<void> sleep_until(Clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

// Completes once the cell is set. Runs on the flow's strand; the wake-up is
// posted there too, so it can never slip in before the wait begins.
asio::awaitable<void> wait_for_cancel(std::shared_ptr<CancelCell> cell) {
  const auto executor = co_await asio::this_coro::executor;
  // Set to the far future, so the wait can only end through cancel(), by set() or by the race.
  auto wake = std::make_shared<asio::steady_timer>(executor, Clock::time_point::max());
  // set() may run on any thread; posting the cancel to this executor serialises it with the wait
  // below, and a cell that is already set runs the callback at once, still through the post.
  cell->on_set([executor, wake] { asio::post(executor, [wake] { wake->cancel(); }); });
  while (!cell->is_set()) {
    // as_tuple keeps the operation_aborted that cancel() produces from throwing, so the is_set
    // check below decides the outcome.
    co_await wake->async_wait(asio::as_tuple(asio::use_awaitable));
    if (!cell->is_set()) {
      // Woken by the race ending without a cancel.
      throw boost::system::system_error(asio::error::operation_aborted);
    }
  }
}

using Answer = std::expected<http::Response, http::Failure>;

// The code exchange, run as a task of its own so that a cancel can abandon
// it without waiting for the server. A session the server still hands out
// after that is revoked at once.
struct Exchange {
  // done never expires by itself; it serves as a signal that the exchange task cancels once answer
  // is filled.
  explicit Exchange(const asio::any_io_executor& executor) : done(executor, Clock::time_point::max()) {}
  asio::steady_timer done;
  std::optional<Answer> answer;
  // Set by the waiter when a cancel wins; read by the task on the same strand after its request
  // returns.
  bool abandoned = false;
};

// Spawns a detached sign-out on the io executor and does not wait for it. The lambda holds its own
// copy of the client and the token, so it outlives the caller; why stays a view, and the callers
// here pass string literals. A failed sign-out is only logged.
void revoke_quietly(const CloudClient& client, std::string access_token, std::string_view why) {
  asio::co_spawn(
      runtime::io_executor(),
      [client, token = std::move(access_token), why]() -> asio::awaitable<void> {
        if (!co_await session::server_sign_out(client, token)) log::warn(kTarget, "Could not revoke the session {}", why);
      },
      runtime::log_failure(std::string(kTarget)));
}

// Yields nullopt when the cancel wins the race, otherwise the HTTP answer, which may itself be a
// transport failure for the caller to sort out.
asio::awaitable<std::optional<Answer>> exchange_unless_cancelled(const CloudClient& client, std::string code,
                                                                 const std::string& verifier,
                                                                 std::shared_ptr<CancelCell> cell) {
  const auto executor = co_await asio::this_coro::executor;
  auto exchange = std::make_shared<Exchange>(executor);
  json::Object body;
  body.push_back("auth_code", std::move(code));
  body.push_back("code_verifier", verifier);
  // The body is serialised before the spawn and captured by value with the client and the shared
  // Exchange, so the task owns everything it needs after this coroutine returns.
  auto task = [client, exchange, text = json::write_compact(json::Value(std::move(body)))]() -> asio::awaitable<void> {
    auto request = client.backend_json_request("POST", client.auth_base() + "/token?grant_type=pkce", {}, text);
    Answer answer = co_await client.http.send(std::move(request));
    // The task and this waiter share the strand executor, so abandoned is set and read without a
    // race; once abandoned, the answer no longer has a reader.
    if (exchange->abandoned) {
      // Only a 2xx answer whose tokens can be read yields a live session worth revoking.
      if (answer && answer->head.status >= 200 && answer->head.status <= 299) {
        if (auto tokens = read_auth_response(answer->body)) {
          revoke_quietly(client, tokens->access_token, "of a cancelled sign-in");
        }
      }
      co_return;
    }
    exchange->answer = std::move(answer);
    // answer is stored before the cancel, so the finished loop sees it filled when it wakes.
    exchange->done.cancel();
  };
  asio::co_spawn(executor, std::move(task), runtime::log_failure(std::string(kTarget)));
  // Loops because the timer's wait ends only through done.cancel(); as_tuple keeps that abort from
  // throwing.
  auto finished = [exchange]() -> asio::awaitable<void> {
    while (!exchange->answer) co_await exchange->done.async_wait(asio::as_tuple(asio::use_awaitable));
  };
  // Index 0 means the cancel came first; index 1 means the exchange answered.
  auto first = co_await (wait_for_cancel(cell) || finished());
  if (first.index() == 0) {
    // From here the still-running task revokes any session the server hands out.
    exchange->abandoned = true;
    co_return std::nullopt;
  }
  co_return std::move(exchange->answer);
}

// Clears the slot at the end of the flow, unless a newer sign-in owns it.
struct EndWait {
  PendingSignIn& pending;
  std::uint64_t number;
  ~EndWait() { pending.end_wait(number); }
};

// Everything the flow needs, moved into run_oauth_flow so the listener and the secrets live in its
// frame for the whole run. state is matched by the listener's accept_loop, verifier is sent only
// with the code, and expected_user_id is set only for a re-authentication.
struct Flow {
  OAuthServices services;
  CloudClient client;
  CallbackListener listener;
  std::string state;
  std::string authorize_url;
  std::string verifier;
  std::optional<std::string> expected_user_id;
};

// Adapts the opener's callback API to an awaitable through runtime::answer_of: the opener receives
// a Done to call when the open finishes.
asio::awaitable<Status> open_browser(platform::Opener& browser, std::string url) {
  return runtime::answer_of<Status>([&browser, url = std::move(url)](platform::Done done) mutable {
    browser.open_url(std::move(url), std::move(done));
  });
}

// Runs on the listener's strand.
asio::awaitable<Result<StoredCredentials>> run_oauth_flow(Flow flow) {
  // Taking the slot first cancels any earlier pending sign-in before this one opens the browser.
  Waiting waiting = flow.services.pending->begin_wait();
  EndWait end_wait{*flow.services.pending, waiting.number};
  const std::shared_ptr<CancelCell> cell = waiting.cell;

  if (!flow.services.browser) co_return fail("Failed to open the browser: no opener is available");
  if (auto opened = co_await open_browser(*flow.services.browser, flow.authorize_url); !opened) {
    co_return fail(fmt::format("Failed to open the browser: {}", opened.error()));
  }
  log::info(kTarget, "OAuth sign-in started (provider={}); waiting for browser", kProvider);

  // The deadline counts from after the browser opened, so time spent opening it is not charged;
  // the default is 300 s.
  const auto deadline = Clock::now() + flow.services.timeout;
  // The listener closes as soon as this wait ends, whichever branch won.
  auto waited = co_await (wait_for_cancel(cell) || flow.listener.accept_loop(flow.state) || sleep_until(deadline));
  // Branch indices follow the order of the race: 0 cancel, 1 callback, 2 deadline.
  if (waited.index() == 0) co_return fail(cancelled());
  if (waited.index() == 2) {
    // timeout is in milliseconds and duration_cast truncates: 300000 ms reads "300s", 1500 ms
    // reads "1s".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(flow.services.timeout).count();
    co_return fail(fmt::format("{}: no sign-in callback within {}s", kTimeout, seconds));
  }
  const OAuthCallbackOutcome& outcome = std::get<1>(waited);
  // The refusal is reported as "OAUTH_PROVIDER_ERROR:<error>:<code>"; sign_in_with_oauth
  // recognises that prefix to log it as a warning.
  if (const auto* refused = std::get_if<CallbackProviderError>(&outcome)) {
    co_return fail(fmt::format("{}:{}:{}", kProviderError, refused->error, refused->error_code));
  }

  // With a provider error ruled out, the outcome is read as a CallbackCode; the cell is passed on
  // so a cancel during the exchange still ends the wait.
  auto answer = co_await exchange_unless_cancelled(flow.client, std::get<CallbackCode>(outcome).code, flow.verifier, cell);
  // Three layers are unwrapped in turn: the optional (cancelled), the expected (transport
  // failure), then the HTTP status.
  if (!answer) co_return fail(cancelled());
  if (!*answer) co_return fail(session::auth_request_failure("OAuth code exchange", answer->error()));
  const std::uint16_t status = (*answer)->head.status;
  if (status < 200 || status > 299) {
    // Only the status is logged; the user gets a generic message.
    log::warn("cloud::client", "OAuth code exchange failed with status {}", status);
    co_return fail("Could not complete sign-in. Please try again.");
  }
  auto tokens = read_auth_response((*answer)->body);
  if (!tokens) co_return fail(auth::auth_parse_error("OAuth code exchange", tokens.error()));
  auto session = session_from_answer(*tokens, time::now(), "");
  if (!session) {
    // Tokens were issued but no session could be built from them, so the access token is revoked
    // in the background before failing.
    revoke_quietly(flow.client, tokens->access_token, "whose expiry could not be read");
    co_return fail(auth::auth_parse_error("OAuth code exchange", session.error()));
  }

  // A cancel may arrive after the exchange returned. Here the revoke is awaited rather than
  // spawned, and the flow still fails as cancelled.
  if (cell->is_set()) {
    // A live session nobody will use: end it on the server too.
    if (!co_await session::server_sign_out(flow.client, session->access_token)) {
      log::warn(kTarget, "Could not revoke the session of a cancelled sign-in");
    }
    co_return fail(cancelled());
  }
  // Only a re-authentication carries an expected id; a different user id revokes the new session
  // and fails with the OAUTH_ACCOUNT_MISMATCH code.
  if (flow.expected_user_id && *flow.expected_user_id != session->user_id) {
    if (!co_await session::server_sign_out(flow.client, session->access_token)) {
      log::warn(kTarget, "Could not revoke the session from a mismatched re-authentication");
    }
    co_return fail(fmt::format("{}: signed in as a different account", kMismatch));
  }
  // The session is stored only after the cancel and account checks pass; a storage failure returns
  // its own text.
  auto stored = co_await session::store_session(flow.services.sessions, *session);
  if (!stored) co_return fail(std::move(stored).error());
  co_return std::move(*session);
}

}  // namespace

// count bytes become ceil(4·count/3) characters without padding: 32 bytes give 43, 16 give 22.
// When libsodium cannot initialise, this fails before any random bytes are drawn.
Result<std::string> secure_random_bytes(std::size_t count) {
  if (!sodium_ready()) return fail("Failed to generate secure random bytes");
  std::vector<unsigned char> bytes(count);
  ::randombytes_buf(bytes.data(), bytes.size());
  return base64url(bytes.data(), bytes.size());
}

// The S256 challenge is taken over the verifier's base64url text, not the raw random bytes; the
// 32-byte digest encodes to 43 characters.
std::string code_challenge_of(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  ::crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64url(digest, sizeof digest);
}

Result<std::string> build_authorize_url(std::string_view base_url, std::string_view provider,
                                        std::string_view redirect_to, std::string_view code_challenge) {
  // Trailing slashes are stripped so a base ending in "/" or "//" still gives a single slash
  // before "auth/v1/authorize".
  std::string base(base_url);
  while (base.ends_with('/')) base.pop_back();
  auto parsed = http::parse_url(base + "/auth/v1/authorize");
  if (!parsed) return fail(fmt::format("Invalid Supabase URL: {}", parsed.error()));
  // Each value is form-encoded, so the "?" and "=" of the redirect's own state query stay inside
  // the redirect_to value.
  return fmt::format("{}?provider={}&redirect_to={}&code_challenge={}&code_challenge_method=s256", parsed->text,
                     http::form_encode(provider), http::form_encode(redirect_to), http::form_encode(code_challenge));
}

asio::awaitable<Result<StoredCredentials>> sign_in_with_oauth(OAuthServices services, std::string provider,
                                                              std::optional<std::string> expected_user_id) {
  // Only the provider named by kProvider is accepted.
  if (provider != kProvider) co_return fail("Unsupported sign-in provider");
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  // A fresh strand per sign-in. The listener and run_oauth_flow both run on it, which keeps the
  // Exchange and wake-timer state on one strand.
  const asio::any_io_executor strand = asio::make_strand(runtime::io_executor());
  auto listener = CallbackListener::start(strand);
  if (!listener) co_return fail(std::move(listener).error());
  auto verifier = secure_random_bytes(32);
  if (!verifier) co_return fail(std::move(verifier).error());
  auto state = secure_random_bytes(16);
  if (!state) co_return fail(std::move(state).error());
  // The redirect targets the loopback listener's port and carries the random state that
  // accept_loop checks against.
  const std::string redirect = fmt::format("http://127.0.0.1:{}{}?state={}", listener->port(), "/callback", *state);
  // The authorize address carries only the challenge; the verifier itself leaves this process only
  // in the code exchange body.
  auto authorize = build_authorize_url(client->url, kProvider, redirect, code_challenge_of(*verifier));
  if (!authorize) co_return fail(std::move(authorize).error());

  Flow flow{std::move(services), *client, std::move(*listener), std::move(*state), std::move(*authorize),
            std::move(*verifier), std::move(expected_user_id)};
  // The flow is moved into a coroutine spawned on the strand, and the call waits for its result.
  auto result = co_await asio::co_spawn(strand, run_oauth_flow(std::move(flow)), asio::use_awaitable);
  if (result) {
    log::info(kTarget, "User signed in with {}: {}", kProvider, result->user_id);
  } else if (result.error().starts_with(kProviderError)) {
    log::warn(kTarget, "OAuth sign-in failed at provider (provider={}): {}", kProvider, result.error());
  } else {
    log::info(kTarget, "OAuth sign-in did not complete (provider={}): {}", kProvider, result.error());
  }
  co_return result;
}

}  // namespace plixta::cloud::oauth
