#pragma once
// The backend of one cloud operation: its base address, its publishable key
// and the HTTP client, built afresh by every operation that talks to the
// backend (the environment is read again each time) and dropped at its end.
#include <string>
#include <string_view>

#include "cloud/client/http.hpp"
#include "util/result.hpp"

namespace plixta::cloud {

struct CloudClient {
  std::string url;       // base address exactly as read (no slash normalisation)
  std::string anon_key;  // the value of every `apikey` header
  http::Client http;

  std::string rest_base() const { return url + "/rest/v1"; }
  std::string auth_base() const { return url + "/auth/v1"; }
  std::string functions_base() const { return url + "/functions/v1"; }

  // A request to the backend: `apikey` and, with a token, "Authorization:
  // Bearer …", both kept to the backend's own origin across redirects.
  http::Request backend_request(std::string method, std::string address,
                                std::string_view access_token = {}) const;
  // The same with a compact JSON body (sent with its Content-Type).
  http::Request backend_json_request(std::string method, std::string address, std::string_view access_token,
                                     std::string_view json_body) const;
};

// "Supabase configuration is missing. …" when either value is empty.
Result<CloudClient> build_cloud_client(http::Options options = {});

}  // namespace plixta::cloud
