/*
 * Maps an HTTP failure status and body to one CloudError variant, and renders any variant as a
 * one-line display text. The mapping checks specific codes first and then the 5xx and 4xx ranges,
 * so a listed 4xx code never lands in ClientError.
 */
#include "cloud/types/cloud_error.hpp"

#include <fmt/format.h>

namespace plixta::cloud {

CloudError cloud_error_from_status(std::uint16_t status, std::string body) {
  switch (status) {
    case 401:
    case 403: return PermissionDenied{{status, std::move(body)}};
    case 404: return NotFound{{status, std::move(body)}};
    // A timeout is filed as a network error, so its status and body survive only inside the
    // message text.
    case 408: return NetworkError{{fmt::format("Request timeout (HTTP {}): {}", status, body)}};
    case 409: return Conflict{{status, std::move(body)}};
    case 413: return PayloadTooLarge{{status, std::move(body)}};
    case 429: return RateLimited{{status, std::move(body)}};
    default: break;
  }
  // 503 gives ServerError and 418 gives ClientError; 302 or 100, being outside both ranges, fall
  // to UnknownError with the status in the message.
  if (status >= 500 && status <= 599) return ServerError{{status, std::move(body)}};
  if (status >= 400 && status <= 499) return ClientError{{status, std::move(body)}};
  return UnknownError{{fmt::format("Unexpected HTTP {}: {}", status, body)}};
}

namespace {
// std::visit needs an overload for every alternative, so a variant added to CloudError without one
// here stops compilation.
struct Display {
  std::string operator()(const PermissionDenied& e) const { return fmt::format("Permission denied (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const NetworkError& e) const { return fmt::format("Network error: {}", e.message); }
  std::string operator()(const NotFound& e) const { return fmt::format("Not found (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const Conflict& e) const { return fmt::format("Conflict (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const SyncVersionConflict& e) const {
    return fmt::format("Sync version conflict: expected={}, actual={}", e.expected, e.actual);
  }
  std::string operator()(const BoardNotFound& e) const {
    return fmt::format("Board not found or access denied in the cloud: {}", e.message);
  }
  std::string operator()(const ParentRefused& e) const {
    // The cycle flag picks which of the two labels is named in the text.
    return fmt::format("The cloud refused this board's parent ({}): {}",
                       e.cycle ? "board_parent_cycle" : "invalid_parent_board", e.message);
  }
  std::string operator()(const PayloadTooLarge& e) const { return fmt::format("Payload too large (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const RateLimited& e) const { return fmt::format("Rate limited (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const ServerError& e) const { return fmt::format("Server error (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const ClientError& e) const { return fmt::format("Client error (HTTP {}): {}", e.status, e.body); }
  std::string operator()(const UnknownError& e) const { return fmt::format("Unknown error: {}", e.message); }
};
}  // namespace

std::string format_cloud_error(const CloudError& error) { return std::visit(Display{}, error); }

}  // namespace plixta::cloud
