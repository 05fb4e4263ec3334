#pragma once
// The signed-in session's life in the core: the password sign-in, the
// hand-over of a fresh session (credential store, current user, the page's
// token), the restore before cloud work and the sign-out.
//
// These wait on the auth server without holding the data location steady and
// take runtime::data_location_gate themselves, shared, only for their local
// steps (the hand-over, switching or forgetting the current user, the sign-out
// clean-up). So a data move never waits for a slow server, and a session
// handed over during a move lands in the new location. Their commands
// therefore run with DataFolders::NotHeld; a task that already holds the gate
// must not call them (a move waiting for it alone would hold the second hold
// back for ever).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "cloud/auth/session_store.hpp"
#include "cloud/client/cloud_client.hpp"
#include "cloud/token_refresh/token_refresh.hpp"
#include "cloud/types/auth_types.hpp"
#include "json/json.hpp"
#include "util/result.hpp"

namespace plixta::cloud::session {

inline constexpr std::string_view kInvalidCredentials = "Invalid email or password";
inline constexpr std::string_view kTooManyAttempts = "Too many attempts. Please try again in a few minutes.";
inline constexpr std::string_view kEmailNotConfirmed = "Please check your email to confirm your account";

struct SessionServices {
  std::shared_ptr<auth::SessionStore> sessions;
  std::shared_ptr<TokenRefresher> tokens;
  std::shared_ptr<events::Channel> events;  // `auth-token-changed`, `team-boards-purged`
};

struct AuthStatus {
  bool is_authenticated = false;
  std::optional<std::string> user_id;
  std::optional<std::string> email;
  bool needs_refresh = false;
};

Status validate_email(std::string_view email);

// The user's text for an auth request that got no usable answer: unreachable
// when no answer head came, unreadable otherwise (the cause is logged).
std::string auth_request_failure(std::string_view label, const http::Failure& failure);

// {"userId","expiresAt","email"}: the tokens never leave the core.
json::Value session_json(const StoredCredentials& session);
json::Value status_json(const AuthStatus& status);

// Serialised: two overlapping hand-overs never mix their entries. Waits for a
// running data move first.
boost::asio::awaitable<Status> store_session(const SessionServices& services, const StoredCredentials& session);

boost::asio::awaitable<Result<StoredCredentials>> sign_in(const SessionServices& services, std::string email,
                                                          std::string password);
boost::asio::awaitable<Result<AuthStatus>> restore_session(const SessionServices& services);
// Revokes the session of `access_token` on the server; fails only when no
// answer came (a refusal is logged and counts as done).
boost::asio::awaitable<Status> server_sign_out(const CloudClient& client, std::string_view access_token);
// Fails only when the stored session could not be cleared.
boost::asio::awaitable<Status> sign_out(const SessionServices& services);

// Removes boards of other accounts from the current user's folder; logs its
// problems and reports the purged boards on `events`.
void sign_out_purge(const std::shared_ptr<events::Channel>& events);

}  // namespace plixta::cloud::session
