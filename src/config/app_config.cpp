#include "config/app_config.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace plixta::config {

std::string content_security_policy(const Deployment& d) {
  const std::string backend_https = fmt::format("https://*.{}", d.backend_domain);
  const std::string backend_wss = fmt::format("wss://*.{}", d.backend_domain);
  const std::string cdn = fmt::format("https://*.{}", d.image_cdn_domain);
  const std::string store = fmt::format("https://*.{}", d.object_store_domain);
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> directives = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "asset:", "blob:", "data:", cdn, store}},
      {"font-src", {"'self'"}},
      {"connect-src",
       {"'self'", d.web_site, d.web_app, backend_https, backend_wss, cdn, store, "ipc:", "http://ipc.localhost"}},
      {"frame-ancestors", {"'none'"}},
  };
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

AppConfig build_context() {
  AppConfig c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = std::string(kIdentifier);
  c.content_security_policy = content_security_policy(c.deployment);
  c.update_endpoint = c.deployment.web_site + "/releases/latest.json";
  c.file_read_scope = "$APPDATA/**";
  c.permissions = PermissionTable::main_window();
  return c;
}

}  // namespace plixta::config
