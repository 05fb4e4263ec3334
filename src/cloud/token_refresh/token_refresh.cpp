/*
 * Keeps access tokens fresh through the auth server's refresh grant. get_valid_access_token
 * returns the stored token while it is JWT-shaped and more than five minutes from expiry;
 * otherwise it goes through refresh_access_token to refresh_session_coalesced. That method
 * serialises refreshes on lock_ and remembers the last successful session and the refresh tokens
 * already spent. Callers that queued behind a refresh therefore reuse its session or its failure
 * instead of spending a rotated token again. exchange makes the HTTP call, stores the new
 * credentials and sorts refusals into session-expired or no verdict. reset_refresh_state drops the
 * remembered state under the same lock.
 */
#include "cloud/token_refresh/token_refresh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cloud/auth/auth_errors.hpp"
#include "events/events.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "cloud::token_refresh";
// Codes that, in a 400, 401 or 403 refusal, end the session; any other code counts as no verdict.
constexpr std::array<std::string_view, 8> kGrantRejections{
    "invalid_grant",       "refresh_token_not_found", "refresh_token_already_used", "refresh_token_revoked",
    "session_not_found",   "session_expired",         "user_not_found",             "user_banned"};

// The error code of a refusal: "error_code" when present (whatever its
// type), else "error"; it counts only as a JSON string.
std::optional<std::string> refusal_code(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::nullopt;
  const json::Value* code = value->find("error_code");
  if (!code) code = value->find("error");
  if (!code || !code->is_string()) return std::nullopt;
  return *code->if_string();
}

// Renders the code for the log as Some("…") with JSON escaping, or None.
std::string debug_form(const std::optional<std::string>& code) {
  if (!code) return "None";
  std::string quoted;
  json::append_string(quoted, *code);
  return fmt::format("Some({})", quoted);
}

// Keeps at most four distinct tokens and drops the oldest; a duplicate is not moved. Example:
// adding e to [a,b,c,d] gives [b,c,d,e].
void add_spent(std::deque<std::string>& spent, const std::string& token) {
  if (std::ranges::find(spent, token) != spent.end()) return;
  if (spent.size() >= 4) spent.pop_front();
  spent.push_back(token);
}

}  // namespace

// Missing or unparsable expiry counts as expiring. Example: expiry at now+300s is expiring, at
// now+301s is not.
bool is_token_expiring(std::optional<std::string_view> expires_at, time::Timestamp now) {
  if (!expires_at) return true;
  auto instant = time::parse_rfc3339(*expires_at);
  if (!instant) return true;
  return *instant <= now + std::chrono::seconds(300);
}

// Counts dots only: any text with exactly two '.' passes.
bool has_jwt_shape(std::string_view token) { return std::ranges::count(token, '.') == 2; }

void emit_auth_token_changed(const std::shared_ptr<events::Channel>& events,
                             const std::optional<std::string>& access_token) {
  json::Object payload;
  payload.push_back("access_token", access_token ? json::Value(*access_token) : json::Value(nullptr));
  events::emit(events, "auth-token-changed", payload);
}

TokenRefresher::TokenRefresher(std::shared_ptr<auth::SessionStore> store, std::shared_ptr<events::Channel> events,
                               http::Options options)
    : store_(std::move(store)), events_(std::move(events)), options_(options) {}

asio::awaitable<Result<std::string>> TokenRefresher::get_valid_access_token() {
  auto session = co_await store_->read_session();
  if (!session) co_return fail(std::move(session).error());
  // Without a refresh token the caller is not authenticated, even if an access token is stored.
  if (!session->refresh_token) co_return fail(std::string(kNotAuthenticated));
  if (session->access_token) {
    const auto expires_at = store_->read_entry("expires_at");
    if (!is_token_expiring(expires_at, time::now())) {
      if (has_jwt_shape(*session->access_token)) co_return std::move(*session->access_token);
      log::warn("cloud::auth", "Stored access_token is not a valid JWT ({}), forcing token refresh",
                log::token_fingerprint(*session->access_token));
    }
  }
  co_return co_await refresh_access_token(std::move(*session->refresh_token));
}

asio::awaitable<Result<std::string>> TokenRefresher::refresh_access_token(std::string refresh_token) {
  auto client = build_cloud_client(options_);
  if (!client) co_return fail(std::move(client).error());
  auto outcome = co_await refresh_session_coalesced(*client, std::move(refresh_token));
  if (!outcome) co_return fail(std::move(outcome).error());
  // A store failure fails the call although the server issued tokens, and no token event is sent.
  if (outcome->store_error) co_return fail(std::move(*outcome->store_error));
  emit_auth_token_changed(events_, outcome->session.access_token);
  co_return std::move(outcome->session.access_token);
}

asio::awaitable<Result<RefreshOutcome>> TokenRefresher::refresh_session_coalesced(const CloudClient& client,
                                                                                 std::string refresh_token) {
  // Read before waiting on the lock, so any attempt finished while this caller waited has a higher
  // number. Example: entry 3; another caller's attempt 4 fails with the same token; this caller
  // returns that failure without calling the server.
  const std::uint64_t entry_attempts = attempts_.load(std::memory_order_acquire);
  auto guard = co_await lock_.lock();
  std::string token = std::move(refresh_token);
  if (last_refresh_) {
    if (!is_token_expiring(last_refresh_->session.expires_at, time::now())) {
      log::info(kTarget, "Reusing the session an overlapping refresh obtained");
      co_return RefreshOutcome{last_refresh_->session, std::nullopt};
    }
    const auto& spent = last_refresh_->spent_refresh_tokens;
    // A token already spent, or one whose successor was never stored, is replaced by the
    // remembered session's refresh token.
    if (last_refresh_->unpersisted_refresh_token == token || std::ranges::find(spent, token) != spent.end()) {
      log::info(kTarget,
                "The stored refresh token is spent and the session that replaced it has expired; refreshing from "
                "that session instead");
      token = last_refresh_->session.refresh_token;
    }
  }
  if (last_failure_ && last_failure_->attempt > entry_attempts && last_failure_->refresh_token == token) {
    log::info(kTarget, "Answering from the failure of the attempt this caller waited for");
    co_return fail(last_failure_->message);
  }
  // The number is taken before the exchange and published after it, whether the exchange succeeds
  // or fails.
  const std::uint64_t attempt = attempts_.load(std::memory_order_acquire) + 1;
  auto outcome = co_await exchange(client, token);
  attempts_.store(attempt, std::memory_order_release);
  if (!outcome) {
    last_failure_ = FailedRefresh{token, outcome.error(), attempt};
    co_return outcome;
  }
  last_failure_.reset();
  record_success(*outcome, token);
  co_return outcome;
}

// The first success records token_used as spent, and also as unpersisted when storing failed.
// Later, a stored success moves any pending unpersisted token into spent. An unstored one records
// token_used only if none is pending. token_used is always added to spent and the session is
// replaced.
void TokenRefresher::record_success(const RefreshOutcome& outcome, const std::string& token_used) {
  const bool stored = !outcome.store_error;
  if (!last_refresh_) {
    last_refresh_ = LastRefresh{{token_used}, outcome.session, stored ? std::nullopt : std::optional(token_used)};
    return;
  }
  if (stored && last_refresh_->unpersisted_refresh_token) {
    add_spent(last_refresh_->spent_refresh_tokens, *last_refresh_->unpersisted_refresh_token);
    last_refresh_->unpersisted_refresh_token.reset();
  } else if (!stored && !last_refresh_->unpersisted_refresh_token) {
    last_refresh_->unpersisted_refresh_token = token_used;
  }
  add_spent(last_refresh_->spent_refresh_tokens, token_used);
  last_refresh_->session = outcome.session;
}

asio::awaitable<Result<RefreshOutcome>> TokenRefresher::exchange(const CloudClient& client, const std::string& token) {
  std::string body;
  {
    json::Object request;
    request.push_back("refresh_token", token);
    body = json::write_compact(request);
  }
  auto request = client.backend_json_request("POST", client.auth_base() + "/token?grant_type=refresh_token", {}, body);
  auto answer = co_await client.http.send(std::move(request));
  if (!answer) {
    if (answer.error().kind == http::FailureKind::Transport) {
      co_return fail(auth::auth_network_error("token refresh", answer.error().message));
    }
    co_return fail(auth::auth_parse_error("token refresh", answer.error().message));
  }
  const std::uint16_t status = answer->head.status;
  if (status >= 200 && status <= 299) {
    auto parsed = read_auth_response(answer->body);
    if (!parsed) co_return fail(auth::auth_parse_error("token refresh", parsed.error()));
    // The refresh answer is read with an empty email; restore_session falls back to the stored
    // one.
    auto session = session_from_answer(*parsed, time::now(), "");
    if (!session) co_return fail(auth::auth_parse_error("token refresh", session.error()));
    auto stored = co_await store_->store_credentials(*session);
    // A store failure rides in store_error rather than failing the exchange, so the caller still
    // learns the new session.
    co_return RefreshOutcome{std::move(*session), stored ? std::nullopt : std::optional(stored.error())};
  }
  // Only a 400, 401 or 403 with a known rejection code ends the session. Other codes there, and
  // other statuses such as 429 or 500, give no verdict.
  if (status == 400 || status == 401 || status == 403) {
    const auto code = refusal_code(answer->body);
    if (code && std::ranges::find(kGrantRejections, *code) != kGrantRejections.end()) {
      log::info("cloud::client", "Token refresh rejected by the server ({})", *code);
      co_return fail(std::string(kSessionExpired));
    }
    log::warn("cloud::client",
              "Token refresh returned {} with error code {}, which is not a known grant rejection; treating as no "
              "verdict",
              http::status_with_reason(status), debug_form(code));
    co_return fail(std::string(kNoVerdict));
  }
  log::warn("cloud::client", "Token refresh returned {}; treating as no verdict on the grant",
            http::status_with_reason(status));
  co_return fail(std::string(kNoVerdict));
}

asio::awaitable<void> TokenRefresher::reset_refresh_state() {
  // Taking lock_ makes the reset wait for a refresh in flight.
  auto guard = co_await lock_.lock();
  last_refresh_.reset();
  last_failure_.reset();
}

}  // namespace plixta::cloud
