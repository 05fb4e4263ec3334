/*
 * Carries the signed-in session through its life. sign_in posts the password grant, turns the
 * answer into stored credentials and passes them to store_session. restore_session reads the
 * stored session before cloud work, refreshes it through the shared TokenRefresher when it nears
 * expiry, and ends it locally only when the server rejects the grant. sign_out revokes the session
 * on the server when it can, then always tries the local end. Local steps take the data-location
 * gate shared and then, where folders change, the sync lock, in that order; network waits hold
 * neither. Refresh state is reset before every hand-over and sign-out, so a session remembered
 * from an earlier refresh is not handed back for the new one.
 */
#include "cloud/session/session.hpp"

#include <fmt/format.h>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/client/cloud_client.hpp"
#include "logging/log.hpp"
#include "runtime/asio.hpp"
#include "runtime/data_location_gate.hpp"
#include "sync_lock/sync_lock.hpp"
#include "user_data/user_data.hpp"

namespace plixta::cloud::session {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "cloud::auth";

// A function-local static, so every caller in the process shares one mutex, created on first use;
// store_session holds it across the reset, the store and the user switch.
runtime::AsyncMutex& hand_over_lock() {
  static runtime::AsyncMutex lock;
  return lock;
}

// "error_code" is used only when it is a string; otherwise "error" is tried. Example:
// {"error_code":42,"error":"x"} yields "x". An unparsable body, or no string under either key,
// gives nullopt.
std::optional<std::string> refusal_code(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::nullopt;
  const json::Value* code = value->find("error_code");
  if (!code || !code->is_string()) code = value->find("error");
  if (!code || !code->is_string()) return std::nullopt;
  return *code->if_string();
}

// What the user reads for a refused password grant.
std::string refusal_text(std::uint16_t status, std::string_view body) {
  // 429 and any 5xx are decided before the body is read, because a 5xx gives no verdict on the
  // credentials. Any other refusal with an unknown or missing code reads as invalid credentials,
  // e.g. a 400 with {"error_code":"invalid_grant"}.
  if (status == 429) return std::string(kTooManyAttempts);
  if (status >= 500) return std::string(kNoVerdict);
  const auto code = refusal_code(body);
  if (code == "email_not_confirmed") return std::string(kEmailNotConfirmed);
  if (code == "over_request_rate_limit" || code == "rate_limit_exceeded") return std::string(kTooManyAttempts);
  return std::string(kInvalidCredentials);
}

// The data folders stay where they are for the step that holds this: a data
// move waits for it, and it for a running move. The commands of this module
// wait on the network without it and take it only for their local steps, so a
// slow auth server never holds up a move.
asio::awaitable<runtime::SharedGate::Hold> hold_data_folders() {
  co_return co_await runtime::data_location_gate().hold_shared();
}

asio::awaitable<Status> become_current_user(const std::string& user_id) {
  // The hold lives until the coroutine returns, so switching the current user cannot interleave
  // with a data move.
  auto folders = co_await hold_data_folders();
  co_return user_data::set_current_user(user_id);
}

// Clears the stored session, then cleans up the user's folder while the user
// is still current, then forgets the user. A running sync ends first, so it
// never writes into a folder that changed under it.
asio::awaitable<Status> end_session_locally(const SessionServices& services) {
  auto folders = co_await hold_data_folders();
  auto sync = co_await sync_lock::sync_in_progress().lock();
  auto cleared = co_await services.sessions->clear_credentials();
  // A failed clear returns before the purge and before the user is forgotten, so the folder and
  // the current user stay as they were.
  if (!cleared) co_return fail(std::move(cleared).error());
  sign_out_purge(services.events);
  user_data::clear_current_user();
  // nullopt goes out as a JSON null access_token.
  emit_auth_token_changed(services.events, std::nullopt);
  co_return Status{};
}

// Skips absent and empty texts alike, so a status whose user_id is "" has no "userId" key rather
// than an empty one.
void push_present(json::Object& object, std::string_view key, const std::optional<std::string>& text) {
  if (text && !text->empty()) object.push_back(std::string(key), *text);
}

}  // namespace

Status validate_email(std::string_view email) {
  if (email.empty()) return fail("Email cannot be empty");
  if (email.size() > 254) return fail(fmt::format("Email exceeds maximum length of {} characters", 254));
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0) return fail("Invalid email format");
  const std::string_view domain = email.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string_view::npos || domain.front() == '.' || email.back() == '.') {
    return fail("Invalid email format");
  }
  return {};
}

// A transport failure means no answer head came; any other failure is reported as an unreadable
// answer.
std::string auth_request_failure(std::string_view label, const http::Failure& failure) {
  if (failure.kind == http::FailureKind::Transport) return auth::auth_network_error(label, failure.message);
  return auth::auth_parse_error(label, failure.message);
}

json::Value session_json(const StoredCredentials& session) {
  json::Object object;
  object.push_back("userId", session.user_id);
  object.push_back("expiresAt", session.expires_at);
  object.push_back("email", session.user_email);
  return json::Value(std::move(object));
}

// "isAuthenticated" and "needsRefresh" are always written; "userId" and "email" only when present
// and non-empty.
json::Value status_json(const AuthStatus& status) {
  json::Object object;
  object.push_back("isAuthenticated", status.is_authenticated);
  push_present(object, "userId", status.user_id);
  push_present(object, "email", status.email);
  object.push_back("needsRefresh", status.needs_refresh);
  return json::Value(std::move(object));
}

asio::awaitable<Status> store_session(const SessionServices& services, const StoredCredentials& session) {
  // Waits for a running data move, so the user's folder is that of the new location.
  auto folders = co_await hold_data_folders();
  auto guard = co_await hand_over_lock().lock();
  // reset_refresh_state takes the refresher's own lock, so a refresh in flight finishes before its
  // remembered session is dropped.
  co_await services.tokens->reset_refresh_state();
  auto stored = co_await services.sessions->store_credentials(session);
  if (!stored) co_return fail(std::move(stored).error());
  // Credentials are stored before the user is switched. If the switch fails, they stay stored but
  // no token event is sent.
  auto current = user_data::set_current_user(session.user_id);
  if (!current) co_return fail(fmt::format("Failed to set user context: {}", current.error()));
  emit_auth_token_changed(services.events, session.access_token);
  co_return Status{};
}

asio::awaitable<Result<StoredCredentials>> sign_in(const SessionServices& services, std::string email,
                                                   std::string password) {
  // Validation runs before a client is built, so a malformed address never reaches the network.
  if (auto valid = validate_email(email); !valid) co_return fail(std::move(valid).error());
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  log::debug(kTarget, "sign_in: calling Supabase...");
  std::string body;
  {
    json::Object request;
    request.push_back("email", email);
    request.push_back("password", password);
    body = json::write_compact(json::Value(std::move(request)));
  }
  // The password grant carries no access token; email and password travel only in the JSON body.
  auto request = client->backend_json_request("POST", client->auth_base() + "/token?grant_type=password", {}, body);
  auto answer = co_await client->http.send(std::move(request));
  if (!answer) co_return fail(auth_request_failure("sign-in", answer.error()));
  const std::uint16_t status = answer->head.status;
  // Any non-2xx becomes a user text through refusal_text. The log line names neither the user nor
  // the status.
  if (status < 200 || status > 299) {
    log::warn("cloud::client", "Auth failed for user attempt");
    co_return fail(refusal_text(status, answer->body));
  }
  auto parsed = read_auth_response(answer->body);
  if (!parsed) co_return fail(auth::auth_parse_error("sign-in", parsed.error()));
  auto session = session_from_answer(*parsed, time::now(), email);
  if (!session) co_return fail(auth::auth_parse_error("sign-in", session.error()));
  log::debug(kTarget, "sign_in: Supabase returned successfully, storing credentials...");
  // The sign-in fails if the hand-over fails, even though the server has already issued a session.
  auto handed = co_await store_session(services, *session);
  if (!handed) co_return fail(std::move(handed).error());
  log::info(kTarget, "User signed in: {}", session->user_id);
  co_return std::move(*session);
}

asio::awaitable<Result<AuthStatus>> restore_session(const SessionServices& services) {
  auto stored = co_await services.sessions->read_session();
  if (!stored) co_return fail(std::move(stored).error());
  // With no refresh token, or an absent or empty user id, the user counts as signed out. The
  // folder is purged and the current user forgotten, but the stored credentials are not cleared
  // and no token event is sent. The inner block releases the gate and the sync lock before
  // returning.
  if (!stored->refresh_token || !stored->user_id || stored->user_id->empty()) {
    {
      auto folders = co_await hold_data_folders();
      auto sync = co_await sync_lock::sync_in_progress().lock();
      sign_out_purge(services.events);
      user_data::clear_current_user();
    }
    co_return AuthStatus{};
  }
  // A failed user switch is only logged; the status still reports the user as signed in.
  if (auto set = co_await become_current_user(*stored->user_id); !set) {
    log::warn(kTarget, "Failed to restore user context: {}", set.error());
  }
  const auto expires_at = services.sessions->read_entry("expires_at");
  // A missing or unparsable expiry counts as expiring, as does one within 300 seconds, so both
  // take the refresh path.
  if (!is_token_expiring(expires_at, time::now())) {
    co_return AuthStatus{true, stored->user_id, stored->user_email, false};
  }
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  auto refreshed = co_await services.tokens->refresh_session_coalesced(*client, *stored->refresh_token);
  if (refreshed) {
    // store_error means the server issued a session that could not be stored; that fails the
    // restore.
    if (refreshed->store_error) co_return fail(std::move(*refreshed->store_error));
    const StoredCredentials& fresh = refreshed->session;
    log::info(kTarget, "Refreshed auth token for user {}", fresh.user_id);
    if (auto set = co_await become_current_user(fresh.user_id); !set) {
      log::warn(kTarget, "Failed to set user context after refresh: {}", set.error());
    }
    emit_auth_token_changed(services.events, fresh.access_token);
    // The refresh answer may lack the e-mail; the stored one still names the user.
    auto email = fresh.user_email.empty() ? stored->user_email : std::optional(fresh.user_email);
    co_return AuthStatus{true, fresh.user_id, std::move(email), false};
  }
  // Only a known grant rejection (kSessionExpired) ends the session. The refresh state is reset
  // first, so a later refresh cannot reuse the rejected session.
  if (refreshed.error() == kSessionExpired) {
    log::warn(kTarget, "Token refresh rejected by the server; signing out: {}", refreshed.error());
    co_await services.tokens->reset_refresh_state();
    if (auto ended = co_await end_session_locally(services); !ended) co_return fail(std::move(ended).error());
    co_return AuthStatus{};
  }
  log::warn(kTarget,
            "Token refresh failed without a verdict from the server ({}); keeping the session and retrying on the next "
            "cloud request",
            refreshed.error());
  // Any other failure keeps the stored identity and flags needsRefresh.
  co_return AuthStatus{true, stored->user_id, stored->user_email, true};
}

asio::awaitable<Status> server_sign_out(const CloudClient& client, std::string_view access_token) {
  auto answer = co_await client.http.send(client.backend_request("POST", client.auth_base() + "/logout", access_token));
  // Any failed send, transport or unreadable, is reported as a network error here.
  if (!answer) co_return fail(auth::auth_network_error("sign-out", answer.error().message));
  if (answer->head.status < 200 || answer->head.status > 299) {
    log::warn("cloud::client", "Server sign out failed, proceeding with local sign out");
  }
  co_return Status{};
}

asio::awaitable<Status> sign_out(const SessionServices& services) {
  auto stored = co_await services.sessions->read_session();
  // A read failure, a missing access token or a client that cannot be built skips the server call.
  // The server call's result is discarded, so the local end always runs.
  if (stored && stored->access_token) {
    if (auto client = build_cloud_client()) (void)co_await server_sign_out(*client, *stored->access_token);
  }
  co_await services.tokens->reset_refresh_state();
  if (auto ended = co_await end_session_locally(services); !ended) co_return fail(std::move(ended).error());
  log::info(kTarget, "User signed out");
  co_return Status{};
}

}  // namespace plixta::cloud::session
