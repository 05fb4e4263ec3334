/*
 * Resolves the backend address, backend key and frontend address from environment variables with
 * build-time defaults, and reports which of the two backend settings are missing. Each call reads
 * the environment again, so no value is cached between calls.
 */
#include "config/cloud_settings.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "config/app_config.hpp"
#include "textutil/text.hpp"

#ifndef PLIXTA_DEFAULT_BACKEND_URL
// Without a build definition the default is the empty string, which check_cloud_config reports as
// not set.
#define PLIXTA_DEFAULT_BACKEND_URL ""
#endif
#ifndef PLIXTA_DEFAULT_BACKEND_KEY
#define PLIXTA_DEFAULT_BACKEND_KEY ""
#endif
#ifndef PLIXTA_OBJECT_STORE_HOST_SUFFIX
#define PLIXTA_OBJECT_STORE_HOST_SUFFIX ""
#endif
#ifndef PLIXTA_BACKEND_HOST_SUFFIX
#define PLIXTA_BACKEND_HOST_SUFFIX ""
#endif

namespace plixta::config {

std::string_view default_backend_url() { return PLIXTA_DEFAULT_BACKEND_URL; }
std::string_view default_backend_key() { return PLIXTA_DEFAULT_BACKEND_KEY; }
std::string_view trusted_object_store_suffix() { return PLIXTA_OBJECT_STORE_HOST_SUFFIX; }
std::string_view trusted_backend_suffix() { return PLIXTA_BACKEND_HOST_SUFFIX; }

std::string read_env_or_default(std::string_view name, std::optional<std::string_view> fallback) {
  const char* raw = std::getenv(std::string(name).c_str());
  // A null result from getenv and text that is not valid UTF-8 both count as empty and fall back
  // to the default.
  std::string value = raw && text::is_valid_utf8(raw) ? std::string(text::trim(raw)) : std::string();
  if (value.empty()) return std::string(fallback.value_or(""));
  return value;
}

std::string frontend_base_url() {
  std::string url = read_env_or_default(kFrontendUrlVariable, Deployment{}.web_app);
  while (url.ends_with('/')) url.pop_back();
  return url;
}

CloudConfigStatus check_cloud_config() {
  const std::string url = read_env_or_default(kBackendUrlVariable, default_backend_url());
  const std::string key = read_env_or_default(kBackendKeyVariable, default_backend_key());
  CloudConfigStatus status;
  // Each empty setting adds its own line, so with both missing there are two entries and
  // is_configured is false.
  if (url.empty()) status.missing_config.push_back(fmt::format("{} environment variable not set", kBackendUrlVariable));
  if (key.empty()) status.missing_config.push_back(fmt::format("{} environment variable not set", kBackendKeyVariable));
  status.is_configured = status.missing_config.empty();
  status.message = status.is_configured ? "Cloud sync is configured and ready"
                                        : "Cloud sync is not configured. Set environment variables to enable.";
  return status;
}

json::Value to_json(const CloudConfigStatus& status) {
  json::Object o;
  o.push_back("isConfigured", status.is_configured);
  o.push_back("message", status.message);
  if (!status.missing_config.empty()) {
    json::Array missing;
    for (const auto& m : status.missing_config) missing.emplace_back(m);
    o.push_back("missingConfig", std::move(missing));
  }
  return o;
}

}  // namespace plixta::config
