#pragma once
// The two account requests that need no session: creating an account (which
// signs the user in at once when the server opens a session) and asking for a
// password-reset mail. Both name a page of the public web app that the
// server's mail links back to.
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "cloud/session/session.hpp"
#include "json/json.hpp"
#include "util/result.hpp"

namespace plixta::cloud::session {

inline constexpr std::string_view kAccountExists = "An account with this email already exists";
inline constexpr std::string_view kTooManySignUps = "Too many signup attempts. Please try again later.";
inline constexpr std::string_view kSignUpFailed = "Failed to create account. Please try again.";
inline constexpr std::string_view kResetMailFailed = "Could not send the password reset email. Please try again.";

// 12 to 128 characters, no NUL, an ASCII capital, small letter and digit.
Status validate_password(std::string_view password);

struct SignedIn {
  StoredCredentials session;
};
struct ConfirmationRequired {
  std::string email;
};
using SignUpResult = std::variant<SignedIn, ConfirmationRequired>;

// {"status":"signedIn","session":{…}} or {"status":"confirmationRequired","email":…}.
json::Value sign_up_json(const SignUpResult& result);

boost::asio::awaitable<Result<SignUpResult>> sign_up(const SessionServices& services, std::string email,
                                                     std::string password);
boost::asio::awaitable<Status> reset_password(std::string email);

}  // namespace plixta::cloud::session
