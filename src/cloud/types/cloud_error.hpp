#pragma once
// The one error type of the cloud client. Callers decide on retry, offline
// mode and user texts by the variant; `format_cloud_error` is the display
// text logs show and commands answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "util/result.hpp"

namespace plixta::cloud {

struct StatusBody {
  std::uint16_t status = 0;
  std::string body;
};
struct Message {
  std::string message;
};

struct PermissionDenied : StatusBody {};
struct NetworkError : Message {};
struct NotFound : StatusBody {};
struct Conflict : StatusBody {};
struct SyncVersionConflict {
  std::int64_t expected = 0;
  std::int64_t actual = 0;
};
struct BoardNotFound : Message {};
struct ParentRefused {
  bool cycle = false;
  std::string message;
};
struct PayloadTooLarge : StatusBody {};
struct RateLimited : StatusBody {};
struct ServerError : StatusBody {};
struct ClientError : StatusBody {};
struct UnknownError : Message {};

// The variants in their fixed order; the index is the variant's number.
using CloudError = std::variant<PermissionDenied, NetworkError, NotFound, Conflict, SyncVersionConflict,
                                BoardNotFound, ParentRefused, PayloadTooLarge, RateLimited, ServerError,
                                ClientError, UnknownError>;

template <class T>
using CloudResult = std::expected<T, CloudError>;

inline std::unexpected<CloudError> network_error(std::string message) {
  return std::unexpected<CloudError>(NetworkError{{std::move(message)}});
}
inline std::unexpected<CloudError> unknown_error(std::string message) {
  return std::unexpected<CloudError>(UnknownError{{std::move(message)}});
}

// For a status outside 200..299 and the answer's text (never parsed here).
CloudError cloud_error_from_status(std::uint16_t status, std::string body);
std::string format_cloud_error(const CloudError& error);

}  // namespace plixta::cloud
