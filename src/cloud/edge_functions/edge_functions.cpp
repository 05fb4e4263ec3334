/*
 * Checks a page-requested backend function call against fixed lists of names and methods and a
 * body size limit, and only then fetches a token and sends the request. A 2xx answer's body is
 * returned unchanged. For any other answer, a short user-facing text is chosen from the body's
 * JSON "code" field, or else from the status, while the full body goes only to the debug log.
 */
#include "cloud/edge_functions/edge_functions.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "cloud/client/cloud_client.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "textutil/text.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;
namespace {

// Names must match exactly, letter case included; the method alone is upper-cased before it is
// compared.
constexpr std::array<std::string_view, 3> kAllowedFunctions{"delete-my-data", "export-my-data", "cancel-deletion"};
constexpr std::array<std::string_view, 2> kAllowedMethods{"GET", "POST"};

// Nothing is returned when the body is not JSON or has no string "code"; a JSON body whose top
// level is not an object depends on what find does there.
std::optional<std::string> error_code(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::nullopt;
  const json::Value* code = value->find("code");
  if (!code || !code->is_string()) return std::nullopt;
  return *code->if_string();
}

std::string failure_text(std::string_view function, std::uint16_t status, std::string_view body) {
  // The body's code wins over the status: a 401 whose body has code INVALID_PASSWORD yields
  // "Incorrect password.", not the expired-authentication text. With no known code, a 500 from
  // export-my-data yields "Edge function 'export-my-data' failed (500)".
  const auto code = error_code(body);
  if (code == "INVALID_PASSWORD") return "Incorrect password.";
  if (code == "REAUTH_REQUIRED") return "REAUTH_REQUIRED: Please sign in again to confirm.";
  switch (status) {
    case 401: return "Authentication expired. Please sign in again.";
    case 409: return "A deletion request already exists.";
    case 429: return "Rate limit exceeded. Please try again later.";
    default: return fmt::format("Edge function '{}' failed ({})", function, status);
  }
}

}  // namespace

Result<std::string> check_edge_function_call(const EdgeFunctionCall& call) {
  if (std::ranges::find(kAllowedFunctions, call.function_name) == kAllowedFunctions.end()) {
    return fail(fmt::format("Function '{}' is not allowed. Allowed functions: {}", call.function_name,
                            fmt::join(kAllowedFunctions, ", ")));
  }
  // For example, "post" becomes "POST" and passes, and that upper-case form is what the caller
  // gets back and sends.
  const std::string method = text::ascii_upper(call.method);
  if (std::ranges::find(kAllowedMethods, method) == kAllowedMethods.end()) {
    return fail(fmt::format("Method '{}' is not allowed. Allowed methods: {}", method, fmt::join(kAllowedMethods, ", ")));
  }
  // The limit is inclusive: a body of exactly 1,048,576 bytes passes and one more byte fails.
  if (call.body && call.body->size() > kMaxEdgeFunctionBodyBytes) {
    return fail(fmt::format("Request body too large ({} bytes). Maximum: {} bytes", call.body->size(),
                            kMaxEdgeFunctionBodyBytes));
  }
  return method;
}

asio::awaitable<Result<std::string>> invoke_edge_function(TokenRefresher& tokens, EdgeFunctionCall call) {
  // Validation runs before the token fetch, so a call that is not allowed never refreshes a token
  // or touches the network.
  auto method = check_edge_function_call(call);
  if (!method) co_return fail(std::move(method).error());
  auto token = co_await tokens.get_valid_access_token();
  if (!token) co_return fail(std::move(token).error());
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  const std::string address = fmt::format("{}/{}", client->functions_base(), call.function_name);
  // A JSON request is built only for POST with a body. A GET's body is dropped, and a POST without
  // a body goes out as a bare request.
  http::Request request = *method == "POST" && call.body
                              ? client->backend_json_request(*method, address, *token, *call.body)
                              : client->backend_request(*method, address, *token);
  auto answer = co_await client->http.send(std::move(request));
  if (!answer) {
    // Transport failures are worded by kind: a failure while reading the body says so, and
    // everything else is reported as a network error.
    if (answer.error().kind == http::FailureKind::BodyRead) {
      co_return fail(fmt::format("Failed to read response: {}", answer.error().message));
    }
    co_return fail(fmt::format("Network error: {}", answer.error().message));
  }
  const auto status = answer->head.status;
  if (status >= 200 && status <= 299) co_return std::move(answer->body);
  log::debug("cloud::edge_functions", "Edge function '{}' failed with status {}: {}", call.function_name,
             http::status_with_reason(status), answer->body);
  co_return fail(failure_text(call.function_name, status, answer->body));
}

}  // namespace plixta::cloud
