/*
 * Builds the client and the backend requests of one operation. build_cloud_client takes the
 * address and key from the environment or from built-in defaults, and refuses with a configuration
 * message when either ends up empty. The two request builders put the key and any token in the
 * request's credentials list rather than its headers, and the JSON variant adds the body and its
 * type on top of the plain one.
 */
#include "cloud/client/cloud_client.hpp"

#include <fmt/format.h>

#include "config/cloud_settings.hpp"


namespace plixta::cloud {

http::Request CloudClient::backend_request(std::string method, std::string address,
                                           std::string_view access_token) const {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(address);
  request.credentials.emplace_back("apikey", anon_key);
  // An empty token sends the key alone.
  if (!access_token.empty()) request.credentials.emplace_back("Authorization", fmt::format("Bearer {}", access_token));
  return request;
}

http::Request CloudClient::backend_json_request(std::string method, std::string address,
                                                std::string_view access_token, std::string_view json_body) const {
  http::Request request = backend_request(std::move(method), std::move(address), access_token);
  // Only the view is kept, so json_body must outlive the request.
  request.body = json_body;
  request.headers.emplace_back("Content-Type", "application/json");
  return request;
}

Result<CloudClient> build_cloud_client(http::Options options) {
  std::string url = config::read_env_or_default(config::kBackendUrlVariable, config::default_backend_url());
  std::string key = config::read_env_or_default(config::kBackendKeyVariable, config::default_backend_key());
  if (url.empty() || key.empty()) {
    return fail(
        "Supabase configuration is missing. Please set PLIXTA_SUPABASE_URL and PLIXTA_SUPABASE_ANON_KEY environment "
        "variables.");
  }
  return CloudClient{std::move(url), std::move(key), http::Client(options)};
}

}  // namespace plixta::cloud
