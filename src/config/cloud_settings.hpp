#pragma once
// Where the cloud backend's base address and publishable key come from: the
// environment (read afresh on every use), else the defaults of the build.
// A build without defaults reports the backend as not configured.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace plixta::config {

inline constexpr std::string_view kBackendUrlVariable = "PLIXTA_SUPABASE_URL";
inline constexpr std::string_view kBackendKeyVariable = "PLIXTA_SUPABASE_ANON_KEY";

// The built-in backend address and key of this build (empty without them).
std::string_view default_backend_url();
std::string_view default_backend_key();
// The trusted host suffixes of signed image addresses (each begins with a
// dot; empty when the build names none): the object store's and the backend's.
std::string_view trusted_object_store_suffix();
std::string_view trusted_backend_suffix();

inline constexpr std::string_view kFrontendUrlVariable = "PLIXTA_FRONTEND_URL";
// The public web app's base address (auth mails link back to its pages): the
// variable's value, else the deployment's web app, without trailing "/".
std::string frontend_base_url();

// The variable's value trimmed of white space; the default when the variable
// is unset, not valid UTF-8 or empty after trimming (the default is not trimmed).
std::string read_env_or_default(std::string_view name, std::optional<std::string_view> fallback);

struct CloudConfigStatus {
  bool is_configured = false;
  std::string message;
  std::vector<std::string> missing_config;
};

// Never fails.
CloudConfigStatus check_cloud_config();
// {isConfigured, message, missingConfig?}: missingConfig left out when empty.
json::Value to_json(const CloudConfigStatus& status);

}  // namespace plixta::config
