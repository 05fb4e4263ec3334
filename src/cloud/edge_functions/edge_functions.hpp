#pragma once
// The backend functions the account screen needs, called for the page with
// the user's token, within fixed bounds: three function names, two methods,
// a body of at most 1 MiB. A failed answer's body reaches only the debug log.
#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "cloud/token_refresh/token_refresh.hpp"
#include "util/result.hpp"

namespace plixta::cloud {

inline constexpr std::size_t kMaxEdgeFunctionBodyBytes = 1'048'576;

struct EdgeFunctionCall {
  std::string function_name;
  std::string method;  // any letter case
  std::optional<std::string> body;
};

// The checks that run before anything is sent; answers the upper-case method.
Result<std::string> check_edge_function_call(const EdgeFunctionCall& call);
// The function's answer body on 2xx; otherwise a short text for the user.
boost::asio::awaitable<Result<std::string>> invoke_edge_function(TokenRefresher& tokens, EdgeFunctionCall call);

}  // namespace plixta::cloud
