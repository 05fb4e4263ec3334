#pragma once
// The user's access token for every cloud call: the stored one while it is
// good, else one refresh that every concurrent caller shares. One refresh
// lock per process (fair, held across the request and the credential-store
// write), so one refresh token is never exchanged twice by this process and
// the rotated refresh token is stored before anyone uses the new access token.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "cloud/auth/session_store.hpp"
#include "cloud/client/cloud_client.hpp"
#include "cloud/types/auth_types.hpp"
#include "events/events.hpp"
#include "runtime/asio.hpp"
#include "util/time.hpp"

namespace plixta::cloud {

inline constexpr std::string_view kSessionExpired = "Session expired. Please sign in again.";
inline constexpr std::string_view kNotAuthenticated = "Not authenticated. Please sign in.";
inline constexpr std::string_view kNoVerdict =
    "The authentication server could not complete the request. Please try again.";

struct RefreshOutcome {
  StoredCredentials session;
  std::optional<std::string> store_error;  // the new session could not be stored
};

// Absent, unparseable, or at or before `now` + 300 s.
bool is_token_expiring(std::optional<std::string_view> expires_at, time::Timestamp now);
// Exactly two dots.
bool has_jwt_shape(std::string_view token);
// `auth-token-changed` with {"access_token": token or null}, on `events`.
void emit_auth_token_changed(const std::shared_ptr<events::Channel>& events,
                             const std::optional<std::string>& access_token);

class TokenRefresher {
 public:
  // A stored refresh is announced on `events`.
  TokenRefresher(std::shared_ptr<auth::SessionStore> store, std::shared_ptr<events::Channel> events,
                 http::Options options = {});

  // The access token for "Authorization: Bearer …", or a text for the user.
  // Never signs out, never clears the store.
  boost::asio::awaitable<Result<std::string>> get_valid_access_token();
  // The refresh path of the above; emits the event on a stored success.
  boost::asio::awaitable<Result<std::string>> refresh_access_token(std::string refresh_token);
  // "Session expired. Please sign in again." means, and only it means, that the server rejected the grant.
  boost::asio::awaitable<Result<RefreshOutcome>> refresh_session_coalesced(const CloudClient& client,
                                                                          std::string refresh_token);
  // Waits behind a running attempt, then empties the records.
  boost::asio::awaitable<void> reset_refresh_state();

  std::uint64_t attempts() const { return attempts_.load(std::memory_order_acquire); }

 private:
  struct LastRefresh {
    std::deque<std::string> spent_refresh_tokens;  // at most 4, oldest first, no duplicates
    StoredCredentials session;
    std::optional<std::string> unpersisted_refresh_token;
  };
  struct FailedRefresh {
    std::string refresh_token;
    std::string message;
    std::uint64_t attempt = 0;
  };

  boost::asio::awaitable<Result<RefreshOutcome>> exchange(const CloudClient& client, const std::string& token);
  void record_success(const RefreshOutcome& outcome, const std::string& token_used);

  std::shared_ptr<auth::SessionStore> store_;
  std::shared_ptr<events::Channel> events_;
  http::Options options_;
  runtime::AsyncMutex lock_;
  std::optional<LastRefresh> last_refresh_;  // guarded by lock_
  std::optional<FailedRefresh> last_failure_;  // guarded by lock_
  std::atomic<std::uint64_t> attempts_{0};
};

}  // namespace plixta::cloud
