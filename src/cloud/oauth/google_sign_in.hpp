#pragma once
// Sign-in with Google through the system browser: PKCE (S256) against the
// backend's authorize address, the code brought back to a loopback listener,
// exchanged with the secret verifier for a session that is then handed over
// like a password sign-in. At most one such sign-in waits at a time; a newer
// one or the cancel command ends it. A session obtained for a sign-in that
// no longer wants it (cancelled, or another account than the expected one)
// is revoked on the server, never left alive.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "cloud/oauth/pending_sign_in.hpp"
#include "cloud/session/session.hpp"
#include "platform/services.hpp"
#include "util/result.hpp"

namespace plixta::cloud::oauth {

inline constexpr std::chrono::seconds kOAuthTimeout{300};

struct OAuthServices {
  session::SessionServices sessions;
  std::shared_ptr<PendingSignIn> pending;
  std::shared_ptr<platform::Opener> browser;
  // How long the browser may take to come back.
  std::chrono::milliseconds timeout = kOAuthTimeout;
};

// `count` bytes of the secure random source as base64url without padding.
Result<std::string> secure_random_bytes(std::size_t count);
// base64url (no padding) of the SHA-256 of the verifier's text.
std::string code_challenge_of(std::string_view verifier);
// The backend's authorize address with provider, redirect_to, code_challenge
// and code_challenge_method=s256; "Invalid Supabase URL: {}".
Result<std::string> build_authorize_url(std::string_view base_url, std::string_view provider,
                                        std::string_view redirect_to, std::string_view code_challenge);

// The session kept, or the failure text (coded ones begin "OAUTH_…:").
boost::asio::awaitable<Result<StoredCredentials>> sign_in_with_oauth(OAuthServices services, std::string provider,
                                                                     std::optional<std::string> expected_user_id);

}  // namespace plixta::cloud::oauth
