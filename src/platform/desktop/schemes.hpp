#pragma once
// The two URI schemes of the web view: plixta: serves the embedded page,
// ipc: carries the page's commands to the application's request handler.
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/host.hpp"

namespace plixta::platform::desktop {

inline constexpr const char* kPageOrigin = "plixta://localhost";
inline constexpr const char* kPageUrl = "plixta://localhost/";

// Registers both schemes on `context` as secure and CORS-enabled. `view` is
// the only web view whose requests are served. `gate` runs its argument once
// commands may be dispatched (after the setup step has returned).
void register_schemes(WebKitWebContext* context, WebKitWebView* view, const HostHooks& hooks,
                      std::function<void(std::function<void()>)> gate);

}  // namespace plixta::platform::desktop
