/*
 * Builds the application's fixed configuration and its content-security policy text.
 * content_security_policy joins the directive list into one string, and served_policy adds script
 * hashes to it for delivery. build_context stores the unhashed policy and the hashes side by side
 * in AppConfig.
 */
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
      // Any https picture may load as an image, so "Load external images"
      // (off by default) is the page's own gate; connect-src stays narrow.
      {"img-src", {"'self'", "asset:", "blob:", "data:", cdn, store, "https:"}},
      {"font-src", {"'self'"}},
      {"connect-src",
       {"'self'", d.web_site, d.web_app, backend_https, backend_wss, cdn, store, "ipc:", "http://ipc.localhost"}},
      {"frame-ancestors", {"'none'"}},
  };
  // Directives are joined with "; " and each source is preceded by a space, giving "default-src
  // 'self'; script-src 'self' 'wasm-unsafe-eval'; ...".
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

std::string served_policy(std::string_view policy, std::span<const std::string> script_hashes) {
  constexpr std::string_view kScripts = "script-src";
  std::string out(policy);
  // The first occurrence of the text "script-src" is taken. Without it, or with no hashes, the
  // policy is returned unchanged.
  const auto at = out.find(kScripts);
  if (at == std::string::npos || script_hashes.empty()) return out;
  auto end = out.find(';', at);
  if (end == std::string::npos) end = out.size();
  std::string extra;
  for (const std::string& hash : script_hashes) {
    extra += ' ';
    extra += hash;
  }
  // Hashes go before the ';' that closes that directive, or at the end when it is last. With hash
  // H, "script-src 'self' 'wasm-unsafe-eval'; style-src" becomes "script-src 'self'
  // 'wasm-unsafe-eval' H; style-src".
  out.insert(end, extra);
  return out;
}

AppConfig build_context(std::span<const std::string> script_hashes) {
  AppConfig c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = std::string(kIdentifier);
  c.content_security_policy = content_security_policy(c.deployment);
  c.file_read_scope = "$APPDATA/**";
  c.updater.endpoints = {PLIXTA_UPDATE_ENDPOINT};
  c.updater.pubkey = PLIXTA_UPDATE_PUBKEY;
  c.permissions = PermissionTable::main_window();
  c.script_hashes.assign(script_hashes.begin(), script_hashes.end());
  return c;
}

}  // namespace plixta::config
