#pragma once
// The two uniform failures of an auth request, as the user reads them. The
// cause goes only to the log (target `cloud::client`).
#include <string>
#include <string_view>

namespace plixta::cloud::auth {

inline constexpr std::string_view kAuthUnreachable =
    "Could not reach the authentication server. Check your connection and try again.";
inline constexpr std::string_view kAuthUnreadable =
    "Could not read the response from the authentication server. Please try again.";

// `operation`: "token refresh", "sign-in", "sign-up", "OAuth code exchange", "password reset", "sign-out".
std::string auth_network_error(std::string_view operation, std::string_view cause);
std::string auth_parse_error(std::string_view operation, std::string_view cause);

}  // namespace plixta::cloud::auth
