#pragma once
// The fixed application configuration: one immutable value built once at
// start-up and then only read. Nothing at run time changes it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.hpp"

namespace plixta::config {

inline constexpr std::string_view kProductName = "Plixta";
inline constexpr std::string_view kVersion = "0.8.11";
inline constexpr std::string_view kIdentifier = "com.plixta.desktop";

// The one window; created hidden, placed and shown by the setup step.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = std::string(kProductName);
  int width = 800;   // inner size, logical pixels
  int height = 600;
  bool visible = false;
  bool resizable = true;
  bool drag_drop_enabled = true;
};

// Origins the page may reach besides its own; settings of the deployment.
struct Deployment {
  std::string web_site = "https://plixta.app";
  std::string web_app = "https://app.plixta.app";
  std::string backend_domain = "supabase.co";
  std::string object_store_domain = "wasabisys.com";
  std::string image_cdn_domain = "plixta-cdn.app";
};

// The update plugin's settings, fixed by the build: where the signed manifest
// is published and the minisign public key (base64 of the key file's text)
// that every downloaded package must verify against. A build without a key
// has no updater.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode = "passive";
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  Deployment deployment;
  std::string content_security_policy;    // as configured
  std::vector<std::string> script_hashes; // of the embedded scripts, sorted
  UpdaterConfig updater;
  std::string file_read_scope;   // "$APPDATA/**": the data root and everything below it
  PermissionTable permissions;
};

// The page's content-security policy, directives in their fixed order.
std::string content_security_policy(const Deployment& deployment);

// The policy sent with the page: `policy` with `script-src` extended by the hashes.
std::string served_policy(std::string_view policy, std::span<const std::string> script_hashes);

// Builds the whole value; run once, on the start-up thread with the large stack.
// Start-up hands in the script hashes of the embedded bundle.
AppConfig build_context(std::span<const std::string> script_hashes = {});

}  // namespace plixta::config
