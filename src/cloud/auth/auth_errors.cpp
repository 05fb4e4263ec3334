/*
 * Logs why an auth request failed under target cloud::client and hands the caller a fixed message,
 * so the user sees the same text whatever the cause.
 */
#include "cloud/auth/auth_errors.hpp"

#include "logging/log.hpp"

namespace plixta::cloud::auth {

std::string auth_network_error(std::string_view operation, std::string_view cause) {
  log::warn("cloud::client", "The {} request did not reach the server: {}", operation, cause);
  return std::string(kAuthUnreachable);
}

std::string auth_parse_error(std::string_view operation, std::string_view cause) {
  log::warn("cloud::client", "Failed to parse {} response: {}", operation, cause);
  return std::string(kAuthUnreadable);
}

}  // namespace plixta::cloud::auth
