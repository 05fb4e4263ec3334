#pragma once
// The session as the credential store keeps it, and the auth server's token
// answer that becomes one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "util/time.hpp"

namespace plixta::cloud {

// Written to the credential store: always all five, `user_email` may be empty.
struct StoredCredentials {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
  std::string expires_at;  // RFC 3339 in UTC
  std::string user_email;
};

// Read back from the credential store; absent = missing or unreadable.
// The expiry is read on its own ("expires_at").
struct KeyringSession {
  std::optional<std::string> refresh_token;
  std::optional<std::string> user_id;
  std::optional<std::string> user_email;
  std::optional<std::string> access_token;
};

struct SupabaseUser {
  std::string id;
  std::optional<std::string> email;
  std::string created_at;
  std::optional<std::string> updated_at;
};

struct SupabaseAuthResponse {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::string token_type;
  SupabaseUser user;
};

// One JSON object with white space around it. Listed keys must appear once
// with their exact JSON type (`expires_in` a signed 64-bit integer, no
// fraction or exponent); unknown keys are skipped. The error is the cause
// for the log, never shown to the user.
Result<SupabaseAuthResponse> read_auth_response(std::string_view body);
Result<SupabaseUser> read_user(std::string_view body);

// The session a token answer becomes, its expiry `expires_in` seconds after
// `read_at`; `email_fallback` where the user has no e-mail. Fails only when
// the expiry cannot be represented.
Result<StoredCredentials> session_from_answer(const SupabaseAuthResponse& answer, time::Timestamp read_at,
                                              std::string_view email_fallback);

}  // namespace plixta::cloud
