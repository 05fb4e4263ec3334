#pragma once
// The boundary between the application and the two transports that carry the
// page's requests: the desktop window (GTK + WebKitGTK, platform/desktop) and
// the loopback test host (platform/serve). Both hand every request to the same
// `handle_request`, so they share every line of the dispatcher and handlers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.hpp"
#include "platform/services.hpp"

namespace plixta::platform {

// One embedded asset of the UI bundle, as served.
struct Asset {
  std::string_view path;         // "/index.html", "/assets/index-xyz.js"
  std::string_view mime;         // "text/html; charset=utf-8"
  std::string_view bytes;        // stored bytes
  bool brotli = false;           // bytes are brotli-compressed
};

struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;  // logical pixels
  double scale = 1.0;
  bool primary = false;
};

struct WindowBounds {
  int x = 0, y = 0, width = 0, height = 0;  // outer position and size, logical pixels
};

enum class WindowEvent { Resized, Moved, CloseRequested, Exit };

// The main window as the setup step and the window-event handler see it.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;  // "main"
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<WindowBounds> bounds() const = 0;
  virtual bool is_maximized() const = 0;
  virtual void set_bounds(const WindowBounds& bounds) = 0;
  virtual void maximize() = 0;
  virtual void center() = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void set_always_on_top(bool on) = 0;
};

// What the application hands to a transport.
struct HostHooks {
  // Program commands and "plugin:" calls; `respond` is called exactly once, from any thread.
  std::function<void(dispatch::Request request, dispatch::Responder respond)> handle_request;
  // The embedded UI bundle; unknown paths answer index.html.
  std::function<const Asset*(std::string_view path)> find_asset;
  // The content-security policy sent with every asset.
  std::string content_security_policy;
  // Runs on the event loop's first turn, after the hidden window exists (desktop only).
  std::function<void(Window& window)> setup;
  // Window events (desktop only).
  std::function<void(WindowEvent event, Window& window)> on_window_event;
  // The core's events: the transport connects its sink while it can deliver
  // them (the window also sends its file drags here).
  std::shared_ptr<events::Channel> events;
  // Paths dropped on the window join it (desktop only).
  std::shared_ptr<shell::FileReadScope> file_read_scope;
};

}  // namespace plixta::platform
