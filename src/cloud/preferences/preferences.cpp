/*
 * Reads and replaces the preferences column of the user's user_profiles row through the backend's
 * REST interface. Both calls check the user id first, because it is formatted unescaped into the
 * "eq." filter. Each then gets an access token from the TokenRefresher and builds a client per
 * call. Setting validates and serialises the value before any network work; reading gives null
 * when no row or column comes back.
 */
#include "cloud/preferences/preferences.hpp"

#include <fmt/format.h>

#include "cloud/client/cloud_client.hpp"
#include "json/json.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;

bool is_valid_profile_id(std::string_view user_id) {
  // Empty ids and ids over 128 bytes are refused; the allowed characters cannot break out of the
  // query parameter.
  if (user_id.empty() || user_id.size() > 128) return false;
  for (unsigned char c : user_id) {
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

Result<std::string> validate_preferences(const json::Value& preferences) {
  if (!preferences.is_object()) return fail("Preferences must be a JSON object");
  // The limit applies to the compact text that is actually sent: 8192 bytes passes, 8193 fails.
  std::string text = json::write_compact(preferences);
  if (text.size() > kMaxPreferencesBytes) return fail("Preferences are too large");
  return text;
}

asio::awaitable<Result<json::Value>> get_account_preferences(TokenRefresher& tokens, std::string user_id) {
  if (!is_valid_profile_id(user_id)) co_return fail("Invalid user ID format");
  auto token = co_await tokens.get_valid_access_token();
  if (!token) co_return fail(std::move(token).error());
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  auto request = client->backend_request(
      "GET", fmt::format("{}/user_profiles?id=eq.{}&select=preferences", client->rest_base(), user_id), *token);
  auto answer = co_await client->http.send(std::move(request));
  if (!answer) co_return fail("Network error while reading preferences");
  const auto status = answer->head.status;
  if (status < 200 || status > 299) co_return fail(fmt::format("Failed to read preferences ({})", http::status_with_reason(status)));
  auto rows = json::parse(answer->body);
  if (!rows || !rows->is_array()) co_return fail("Could not read the preferences response");
  const json::Array& array = *rows->if_array();
  // No row visible to this token is reported as null, not as an error.
  if (array.empty()) co_return json::Value(nullptr);
  const json::Value* value = array.front().find("preferences");
  co_return value ? *value : json::Value(nullptr);
}

asio::awaitable<Status> set_account_preferences(TokenRefresher& tokens, std::string user_id, json::Value preferences) {
  if (!is_valid_profile_id(user_id)) co_return fail("Invalid user ID format");
  auto text = validate_preferences(preferences);
  if (!text) co_return fail(std::move(text).error());
  auto token = co_await tokens.get_valid_access_token();
  if (!token) co_return fail(std::move(token).error());
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  // The validated text is embedded as is, giving {"preferences":<text>}; the doubled braces are
  // fmt escapes.
  const std::string body = fmt::format(R"({{"preferences":{}}})", *text);
  auto request = client->backend_json_request(
      "PATCH", fmt::format("{}/user_profiles?id=eq.{}&select=id", client->rest_base(), user_id), *token, body);
  // return=representation makes the backend answer with the updated rows, here only their ids, so
  // a PATCH that matched nothing can be detected below.
  request.headers.emplace_back("Prefer", "return=representation");
  auto answer = co_await client->http.send(std::move(request));
  if (!answer) co_return fail("Network error while saving preferences");
  const auto status = answer->head.status;
  if (status < 200 || status > 299) co_return fail(fmt::format("Failed to save preferences ({})", http::status_with_reason(status)));
  auto rows = json::parse(answer->body);
  if (!rows || !rows->is_array()) co_return fail("Could not read the save response");
  // A 2xx with an empty array means the filter matched no row this token may update.
  if (rows->if_array()->empty()) co_return fail("No profile was updated");
  co_return Status{};
}

}  // namespace plixta::cloud
