#pragma once
// The fixed application configuration: one immutable value built once at
// start-up and then only read. Nothing at run time changes it.
#include <cstdint>
#include <string>
#include <string_view>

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

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  Deployment deployment;
  std::string content_security_policy;
  std::string update_endpoint;   // the signed update manifest
  std::string file_read_scope;   // "$APPDATA/**": the data root and everything below it
  PermissionTable permissions;
};

// The page's content-security policy, directives in their fixed order.
std::string content_security_policy(const Deployment& deployment);

// Builds the whole value; run once, on the start-up thread with the large stack.
AppConfig build_context();

}  // namespace plixta::config
